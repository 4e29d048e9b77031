// A game view for tests: installs itself for its lifetime (the null view again
// afterwards), records the name of every step the controllers call, in order,
// and may draw or not, take typed text, answer keys, or throw from one named
// step. The load steps may come from the game-load thread: the record has its
// own lock.
#pragma once

#include "Game/Game.h"
#include "Game/GameView.h"
#include "Interface/UI/GameInputReceiver.h"
#include "Interface/UI/KeyBindings.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class CRecordingGameView final : public IGameView {
public:
	explicit CRecordingGameView(bool draws = true) : draws(draws) { IGameView::SetInstance(this); }
	~CRecordingGameView() override { IGameView::SetInstance(nullptr); }
	CRecordingGameView(const CRecordingGameView&) = delete;
	CRecordingGameView& operator=(const CRecordingGameView&) = delete;

	/// The steps called so far.
	std::vector<std::string> Calls() const
	{
		const std::scoped_lock lock(mutex);
		return calls;
	}
	void Clear()
	{
		const std::scoped_lock lock(mutex);
		calls.clear();
	}
	/// The calls that are among `names`, in their order.
	std::vector<std::string> CallsAmong(const std::vector<std::string>& names) const
	{
		std::vector<std::string> seen;
		for (const std::string& call : Calls()) {
			if (std::find(names.begin(), names.end(), call) != names.end())
				seen.push_back(call);
		}
		return seen;
	}
	size_t Count(const std::string& name) const
	{
		const std::vector<std::string> all = Calls();
		return static_cast<size_t>(std::count(all.begin(), all.end(), name));
	}

	bool draws;
	/// The step of this name throws std::runtime_error (after it was recorded).
	std::string throwIn;
	/// Whether TextInput takes a text; null: never.
	std::function<bool(const std::string&)> takesText;
	/// The words the console's completion knows now.
	std::vector<std::string> words;
	/// Whether the documents take every key; and what the Lua menu answers a chat line.
	bool documentsTakeKeys = false;
	std::optional<bool> menuTakesChat;
	std::vector<std::string> menuChatLines;
	/// The screen texts of the last waiting screen drawn.
	std::vector<SScreenText> waitingLines;
	/// The game's widget texts when the last screen was drawn.
	std::vector<CGame::SWidgetText> widgetTexts;

	bool Draws() const override { return draws; }
	bool DrawWaitingScreen(const std::vector<SScreenText>& lines) override
	{
		Record("DrawWaitingScreen");
		waitingLines = lines;
		return draws;
	}
	void SetThreadedLoad(bool threaded) override { Record(threaded ? "SetThreadedLoad(1)" : "SetThreadedLoad(0)"); }
	void PushInputEvents() override { Record("PushInputEvents"); }
	bool DrawLoadScreen(bool present) override
	{
		Record(present ? "DrawLoadScreen(present)" : "DrawLoadScreen");
		return draws;
	}
	void GameActivated() override { Record("GameActivated"); }
	void GameCreated() override { Record("GameCreated"); }
	IMapDrawing* LoadMapRendering() override
	{
		Record("LoadMapRendering");
		return nullptr;
	}
	void LoadIcons() override { Record("LoadIcons"); }
	void PreLoadRendering() override { Record("PreLoadRendering"); }
	void LoadInMapDraw() override { Record("LoadInMapDraw"); }
	void PostLoadRendering() override { Record("PostLoadRendering"); }
	void LoadInterface(bool newGame) override { Record(newGame ? "LoadInterface(new)" : "LoadInterface(saved)"); }
	void LoadLuaUI() override { Record("LoadLuaUI"); }
	void StartCountdown(unsigned int) override { Record("StartCountdown"); }
	void GameSetupDone() override { Record("GameSetupDone"); }
	void GameOver(const std::vector<unsigned char>&) override { Record("GameOver"); }
	void SimFrame() override { Record("SimFrame"); }
	void CollectGarbage() override { Record("CollectGarbage"); }
	void UpdateInterface(bool newOrForced) override
	{
		Record(newOrForced ? "UpdateInterface(new)" : "UpdateInterface");
	}
	void UpdateDrawing(bool newSimFrame) override { Record(newSimFrame ? "UpdateDrawing(new)" : "UpdateDrawing"); }
	void BeginFrame() override { Record("BeginFrame"); }
	void DrawGenesis() override { Record("DrawGenesis"); }
	void DrawWorld() override { Record("DrawWorld"); }
	void DrawScreen(const CGame& game) override
	{
		Record("DrawScreen");
		widgetTexts = game.InterfaceWidgetTexts();
	}
	void EndFrame() override { Record("EndFrame"); }
	void ResizeView() override { Record("ResizeView"); }
	bool DocumentsKeyPressed(int, int, bool) override
	{
		Record("DocumentsKeyPressed");
		return documentsTakeKeys;
	}
	bool DocumentsKeyReleased(int, int) override
	{
		Record("DocumentsKeyReleased");
		return documentsTakeKeys;
	}
	bool TextInput(const std::string& text) override
	{
		Record("TextInput");
		return takesText && takesText(text);
	}
	bool ConsoleAction(const Action&) override
	{
		Record("ConsoleAction");
		return false;
	}
	std::optional<bool> MenuChatAction(const std::string& line) override
	{
		Record("MenuChatAction");
		menuChatLines.push_back(line);
		return menuTakesChat;
	}
	void AddWord(const std::string& word) override
	{
		Record("AddWord");
		words.push_back(word);
	}
	void RemoveWord(const std::string& word) override
	{
		Record("RemoveWord");
		words.erase(std::remove(words.begin(), words.end(), word), words.end());
	}
	void KillDocuments() override { Record("KillDocuments"); }
	void KillLuaUI() override { Record("KillLuaUI"); }
	void KillLuaGL() override { Record("KillLuaGL"); }
	void KillMisc() override { Record("KillMisc"); }
	void KillRendering() override { Record("KillRendering"); }
	void KillInterface() override { Record("KillInterface"); }

	// Not recorded: the user interface's handle and the load screen's Lua, which this view
	// does not run, and the keys, the receivers and the bindings, which answer as in the
	// windowed program.
	void LoadKeyBindings() override {}
	void LoadIntro() override {}
	void FreeIntro() override {}
	void IntroLoadProgress(const std::string&, bool) override {}
	void IntroKeyPressed(int, int, bool) override {}
	void IntroKeyReleased(int, int) override {}
	void IntroResized() override {}
	void UpdateTeams() override {}
	void RunQueuedAction() override {}
	std::optional<bool> UIChatMessage(const std::string&) override { return std::nullopt; }
	void ShockFront(const float3&, float, float) override {}
	void Cob2LuaBatch(const LuaHashString&, const std::vector<CCobDeferredCallin>&) override {}
	std::vector<std::string> ConsoleCommands() const override { return {}; }
	std::optional<bool> MenuChatMessage(const std::string&, int) override { return std::nullopt; }
	void EnableLuaMenu(bool) override {}
	void DisableLuaMenu() override {}
	void BindGameKeys(IGameInputHost* host) override
	{
		gameKeys = (host != nullptr) ? std::make_unique<CGameInputReceiver>(*host) : nullptr;
	}
	bool GameKeyPressed(int keyCode, int scanCode, bool isRepeat) override
	{
		return gameKeys != nullptr && gameKeys->KeyPressed(keyCode, scanCode, isRepeat);
	}
	bool GameKeyReleased(int keyCode, int scanCode) override
	{
		return gameKeys != nullptr && gameKeys->KeyReleased(keyCode, scanCode);
	}
	const std::vector<Action>& GameKeyActions() const override
	{
		return (gameKeys != nullptr) ? gameKeys->GetLastActionList() : noActions;
	}
	const CInputReceiver* FrontReceiver() const override
	{
		const auto& receivers = CInputReceiver::GetReceivers();
		return receivers.empty() ? nullptr : receivers.front();
	}
	std::vector<std::string> Hotkeys(const std::string& action) const override
	{
		return keyBindings.GetHotkeys(action);
	}
	std::optional<float> StepGuiOpacity(float step) override
	{
		CInputReceiver::guiAlpha = std::clamp(CInputReceiver::guiAlpha + step, 0.0f, 1.0f);
		return CInputReceiver::guiAlpha;
	}
	IAIHostView& AIHostView() override { return shownToAIs; }
	void ReleaseEmulatedInput() override {}
	void KillKeyBindings() override {}

	/// What the view shows this machine's AIs, as a test sets it.
	struct SShownToAIs : IAIHostView {
		bool DebugDrawing() const override { return debugDrawing; }
		std::optional<float3> MouseMapPos() const override { return mouse; }
		bool SphereInView(const float3& pos, float radius) const override { return pos.x + radius < inViewBelowX; }
		int DebugDraw(int team, const SAIDebugDrawRecord& record) override
		{
			drawnTeams.push_back(team);
			return record.texHandle + 1;
		}
		bool DebugDrawEnabled() const override { return drawerOn; }

		bool debugDrawing = false;
		std::optional<float3> mouse;
		float inViewBelowX = 0.0f;
		bool drawerOn = false;
		std::vector<int> drawnTeams;
	} shownToAIs;

private:
	void Record(const std::string& call)
	{
		{
			const std::scoped_lock lock(mutex);
			calls.push_back(call);
		}
		if (!throwIn.empty() && call.rfind(throwIn, 0) == 0)
			throw std::runtime_error("the test view refuses " + call);
	}

	mutable std::mutex mutex;
	std::vector<std::string> calls;
	std::unique_ptr<CGameInputReceiver> gameKeys;
	const std::vector<Action> noActions{};
};
