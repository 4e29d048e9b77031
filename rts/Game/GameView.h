// What the game asks of drawing, sound's listener, input and the interface:
// one typed seam the program fills when it starts (the windowed program with
// its drawing and interface library, the headless one with the null view,
// which does nothing). The controllers call it in their written order: the
// pre-game's and the load screen's screens, the game's load and teardown
// steps, the unsynced update, the drawn frame and the input routing. The
// load steps may run on the game-load thread; everything else on the main
// thread. The view is installed while no game loads. Unsynced.
#pragma once

#include "ExternalAI/AIHostView.h"
#include "Net/Protocol/Action.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class CGame;
class CInputReceiver;
class IGameInputHost;
class IMapDrawing;
class LuaHashString;
struct CCobDeferredCallin;
struct float3;

/// One line of text a screen shows: fractions of the screen, multiples of the font size.
struct SScreenText {
	std::string text;
	float x;
	float y;
	float size;
	bool centred;
};

class IGameView {
public:
	virtual ~IGameView() = default;

	/// The installed view, else the null one; never null.
	static IGameView* GetInstance();
	/// Installs `view` (null: the null view again); the caller keeps ownership.
	static void SetInstance(IGameView* view) { instance.store(view); }

	/// Whether frames are drawn and someone watches them. The headless program's view
	/// answers false: nothing is drawn, and a game over (or the last frame of a replay it
	/// serves) ends the program, since no end-game box waits for a player.
	virtual bool Draws() const = 0;

	// Before the game: the pre-game's waiting screen and the load screen.
	/// The waiting screen's lines in drawing order; false when nothing was drawn.
	virtual bool DrawWaitingScreen(const std::vector<SScreenText>& lines) = 0;
	/// The load goes on its own thread (true) or back to the main thread: the view's own
	/// locks follow the load lock.
	virtual void SetThreadedLoad(bool threaded) = 0;
	/// A load on the main thread lets the window's events through now and then.
	virtual void PushInputEvents() = 0;
	/// One frame of the loading screen; `present`: the load runs on the main thread, so
	/// the screen presents its own frame. False when nothing was drawn.
	virtual bool DrawLoadScreen(bool present) = 0;
	/// The loaded game became the active controller.
	virtual void GameActivated() = 0;

	// The game's load, in its order (the load thread or the main thread).
	/// The game object exists: the interface's per-game settings.
	virtual void GameCreated() = 0;
	/// Before the map is read: the water's and the map's renderers. Gives the drawing the
	/// map is handed when it is read; null: nothing draws it.
	virtual IMapDrawing* LoadMapRendering() = 0;
	/// After the definitions, under the load lock: the units' radar icons.
	virtual void LoadIcons() = 0;
	/// Under the load lock, after the simulation's pre-load.
	virtual void PreLoadRendering() = 0;
	/// After the map's features: the map drawings' model and their drawer.
	virtual void LoadInMapDraw() = 0;
	virtual void PostLoadRendering() = 0;
	/// Under the load lock; `newGame` false for a saved game (no start-position overlay).
	virtual void LoadInterface(bool newGame) = 0;
	/// Under the load lock: the user interface's Lua handle.
	virtual void LoadLuaUI() = 0;
	/// The input interface's load: the key bindings, the defaults and then the user's file.
	virtual void LoadKeyBindings() = 0;

	// The game's start and end.
	/// The server counts down to the start, `milliseconds` long.
	virtual void StartCountdown(unsigned int milliseconds) = 0;
	/// The start-position overlay goes: the game started or a saved game was read.
	virtual void GameSetupDone() = 0;
	/// The game ended with these ally teams winning (none: undecided).
	virtual void GameOver(const std::vector<unsigned char>& winningAllyTeams) = 0;

	// The running game.
	/// Once a simulation frame, among the frame's unsynced steps: the unit groups.
	virtual void SimFrame() = 0;
	/// The timed collection job: the input receivers' garbage.
	virtual void CollectGarbage() = 0;
	/// The unsynced update before the event bus's: `newOrForced` on a new simulation frame
	/// or a forced update (about 30 a second).
	virtual void UpdateInterface(bool newOrForced) = 0;
	/// The unsynced update after the event bus's: the camera and what follows it; on a new
	/// simulation frame also the buildings' ghosts and the team highlight.
	virtual void UpdateDrawing(bool newSimFrame) = 0;

	// One drawn frame, in this order, when the view draws; the game times it and paces
	// an inactive window (which may end the frame after DrawGenesis).
	/// Before the frame's timer: the interface documents' update, the frame's GL state.
	virtual void BeginFrame() = 0;
	/// Lua's first drawing call-in of the frame.
	virtual void DrawGenesis() = 0;
	virtual void DrawWorld() = 0;
	/// The screen: icons, Lua's screen call-ins, the receivers, the chat input line and,
	/// unless the interface is hidden, the game's widget texts.
	virtual void DrawScreen(const CGame& game) = 0;
	/// After the frame (and its capture): the GL state and time stamp of a frame's end.
	virtual void EndFrame() = 0;
	/// The window's size changed.
	virtual void ResizeView() = 0;

	// The load screen's Lua, from the load screen's start to its end.
	/// Before the game-load thread starts, under the load lock.
	virtual void LoadIntro() = 0;
	virtual void FreeIntro() = 0;
	/// A load message, in the load's order; `replaceLast`: it replaces the message before.
	virtual void IntroLoadProgress(const std::string& text, bool replaceLast) = 0;
	virtual void IntroKeyPressed(int keyCode, int scanCode, bool isRepeat) = 0;
	virtual void IntroKeyReleased(int keyCode, int scanCode) = 0;
	virtual void IntroResized() = 0;

	// The user interface's Lua handle while the game runs (none in a program without it).
	/// The teams it may read and control, after the local player's team, spectating or the
	/// god mode changed.
	virtual void UpdateTeams() = 0;
	/// Once a drawn frame, outside every call-in: the reload or disable it asked for.
	virtual void RunQueuedAction() = 0;
	/// A line as chat to it: whether it took the line, nothing without it.
	virtual std::optional<bool> UIChatMessage(const std::string& line) = 0;
	/// A weapon's explosion, after everything it changed.
	virtual void ShockFront(const float3& pos, float power, float areaOfEffect) = 0;
	/// A frame's deferred unit-script calls of one name, after the rules' unsynced half.
	virtual void Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins) = 0;

	// Input and the console.
	/// Whether the interface's documents took a key (then only the key chains see it).
	virtual bool DocumentsKeyPressed(int keyCode, int scanCode, bool isRepeat) = 0;
	virtual bool DocumentsKeyReleased(int keyCode, int scanCode) = 0;
	/// Whether the interface's documents took the typed text (then nothing else sees it).
	virtual bool TextInput(const std::string& utf8Text) = 0;
	/// An action no executor of the game took, for the console's own executors: whether
	/// one of them took it (then the key's further actions are not tried).
	virtual bool ConsoleAction(const Action& action) = 0;
	/// The command words of the console's own executors, for the word completion.
	virtual std::vector<std::string> ConsoleCommands() const = 0;
	/// The Lua menu is offered an action's line as a chat line too (LuaUI is asked first):
	/// whether it took the line, nothing when no Lua menu runs.
	virtual std::optional<bool> MenuChatAction(const std::string& line) = 0;
	/// A chat line to the Lua menu from that player: whether it took the line, nothing
	/// when no Lua menu runs.
	virtual std::optional<bool> MenuChatMessage(const std::string& line, int playerNum) = 0;
	/// The Lua menu reloaded (`enableCommand`: by the player's command) or switched off.
	virtual void EnableLuaMenu(bool enableCommand) = 0;
	virtual void DisableLuaMenu() = 0;
	/// The console's word completion learns and forgets names of players and AIs.
	virtual void AddWord(const std::string& word) = 0;
	virtual void RemoveWord(const std::string& word) = 0;
	/// The game's key receiver over `host` (the game's own answers), from the game's making
	/// to its end (null again). It extends the key chains, looks up the bound actions and
	/// offers the key to the layers above them.
	virtual void BindGameKeys(IGameInputHost* host) = 0;
	/// Whether a bound action (or the Lua chat fallback) took the key.
	virtual bool GameKeyPressed(int keyCode, int scanCode, bool isRepeat) = 0;
	virtual bool GameKeyReleased(int keyCode, int scanCode) = 0;
	/// The actions of the last key or button event.
	virtual const std::vector<Action>& GameKeyActions() const = 0;
	/// The receiver that gets input first, null without one: the commands that open a
	/// dialog ask whether it is that dialog already.
	virtual const CInputReceiver* FrontReceiver() const = 0;
	/// The keys bound to an action, in binding order.
	virtual std::vector<std::string> Hotkeys(const std::string& action) const = 0;
	/// The interface's opacity moved by `step` (clamped to [0, 1]); nothing without one.
	virtual std::optional<float> StepGuiOpacity(float step) = 0;
	/// What this machine's AIs may ask of the view; it lives as long as the view.
	virtual IAIHostView& AIHostView() = 0;

	// The game's teardown, in its order.
	/// First: the interface's documents.
	virtual void KillDocuments() = 0;
	virtual void KillLuaUI() = 0;
	/// After the rules' and Gaia's handles: the Lua GL objects.
	virtual void KillLuaGL() = 0;
	/// The end-game box.
	virtual void KillMisc() = 0;
	virtual void KillRendering() = 0;
	/// First the input Lua emulates (nobody is left to hear its releases), then the
	/// interface, then the key bindings.
	virtual void ReleaseEmulatedInput() = 0;
	virtual void KillInterface() = 0;
	virtual void KillKeyBindings() = 0;

private:
	static inline std::atomic<IGameView*> instance{nullptr};
};

/// The headless program's view: draws nothing, nobody watches, every step does nothing;
/// it has no user interface, no load screen's Lua and no key bindings.
class CNullGameView : public IGameView {
public:
	bool Draws() const override { return false; }
	bool DrawWaitingScreen(const std::vector<SScreenText>&) override { return false; }
	void SetThreadedLoad(bool) override {}
	void PushInputEvents() override {}
	bool DrawLoadScreen(bool) override { return false; }
	void GameActivated() override {}
	void GameCreated() override {}
	IMapDrawing* LoadMapRendering() override { return nullptr; }
	void LoadIcons() override {}
	void PreLoadRendering() override {}
	void LoadInMapDraw() override {}
	void PostLoadRendering() override {}
	void LoadInterface(bool) override {}
	void LoadLuaUI() override {}
	void LoadKeyBindings() override {}
	void StartCountdown(unsigned int) override {}
	void GameSetupDone() override {}
	void GameOver(const std::vector<unsigned char>&) override {}
	void SimFrame() override {}
	void CollectGarbage() override {}
	void UpdateInterface(bool) override {}
	void UpdateDrawing(bool) override {}
	void BeginFrame() override {}
	void DrawGenesis() override {}
	void DrawWorld() override {}
	void DrawScreen(const CGame&) override {}
	void EndFrame() override {}
	void ResizeView() override {}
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
	bool DocumentsKeyPressed(int, int, bool) override { return false; }
	bool DocumentsKeyReleased(int, int) override { return false; }
	bool TextInput(const std::string&) override { return false; }
	bool ConsoleAction(const Action&) override { return false; }
	std::vector<std::string> ConsoleCommands() const override { return {}; }
	std::optional<bool> MenuChatAction(const std::string&) override { return std::nullopt; }
	std::optional<bool> MenuChatMessage(const std::string&, int) override { return std::nullopt; }
	void EnableLuaMenu(bool) override {}
	void DisableLuaMenu() override {}
	void AddWord(const std::string&) override {}
	void RemoveWord(const std::string&) override {}
	void BindGameKeys(IGameInputHost*) override {}
	bool GameKeyPressed(int, int, bool) override { return false; }
	bool GameKeyReleased(int, int) override { return false; }
	const std::vector<Action>& GameKeyActions() const override { return noActions; }
	const CInputReceiver* FrontReceiver() const override { return nullptr; }
	std::vector<std::string> Hotkeys(const std::string&) const override { return {}; }
	std::optional<float> StepGuiOpacity(float) override { return std::nullopt; }
	IAIHostView& AIHostView() override { return noAIHostView; }
	void KillDocuments() override {}
	void KillLuaUI() override {}
	void KillLuaGL() override {}
	void KillMisc() override {}
	void KillRendering() override {}
	void ReleaseEmulatedInput() override {}
	void KillInterface() override {}
	void KillKeyBindings() override {}

private:
	const std::vector<Action> noActions{};
	IAIHostView noAIHostView;
};

inline IGameView* IGameView::GetInstance()
{
	static CNullGameView nullView;
	IGameView* view = instance.load();
	return (view != nullptr) ? view : &nullView;
}

/// The installed view.
inline IGameView& GameView()
{
	return *IGameView::GetInstance();
}
