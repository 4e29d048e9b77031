// The windowed program's game view, the only caller of drawing: the renderer's
// frame bookkeeping, Lua's drawing call-ins, the loading screen's Lua handle,
// the models' uniform store and the sound listener. The drawers, the camera,
// the interface's panels and the input receivers plug into its steps, each
// where the step's comment names it. Made by the windowed program's entry,
// installed by the application; the load steps run on the game-load thread or
// the main thread, the rest on the main thread. Unsynced.
#pragma once

#include "Game/GameView.h"
#include "Game/View/DebugOverlayPeers.h"
#include "Game/View/ViewWorld.h"

#include <memory>

class CGameInputReceiver;

class CWindowedGameView final : public IGameView {
public:
	CWindowedGameView();
	~CWindowedGameView() override;
	bool Draws() const override { return true; }

	bool DrawWaitingScreen(const std::vector<SScreenText>& lines) override;
	void SetThreadedLoad(bool threaded) override;
	void PushInputEvents() override;
	bool DrawLoadScreen(bool present) override;
	void GameActivated() override;

	void GameCreated() override;
	IMapDrawing* LoadMapRendering() override;
	void LoadIcons() override;
	void PreLoadRendering() override;
	void LoadInMapDraw() override;
	void PostLoadRendering() override;
	void LoadInterface(bool newGame) override;
	void LoadLuaUI() override;

	void StartCountdown(unsigned int milliseconds) override;
	void GameSetupDone() override;
	void GameOver(const std::vector<unsigned char>& winningAllyTeams) override;

	void SimFrame() override;
	void CollectGarbage() override;
	void UpdateInterface(bool newOrForced) override;
	void UpdateDrawing(bool newSimFrame) override;

	void BeginFrame() override;
	void DrawGenesis() override;
	void DrawWorld() override;
	void DrawScreen(const CGame& game) override;
	void EndFrame() override;
	void ResizeView() override;

	bool DocumentsKeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool DocumentsKeyReleased(int keyCode, int scanCode) override;
	bool TextInput(const std::string& utf8Text) override;
	bool ConsoleAction(const Action& action) override;
	std::optional<bool> MenuChatAction(const std::string& line) override;
	void AddWord(const std::string& word) override;
	void RemoveWord(const std::string& word) override;

	void KillDocuments() override;
	void KillLuaUI() override;
	void KillLuaGL() override;
	void KillMisc() override;
	void KillRendering() override;
	void KillInterface() override;

	// The user interface's Lua handle, the load screen's Lua and the key bindings.
	void LoadKeyBindings() override;
	void LoadIntro() override;
	void FreeIntro() override;
	void IntroLoadProgress(const std::string& text, bool replaceLast) override;
	void IntroKeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	void IntroKeyReleased(int keyCode, int scanCode) override;
	void IntroResized() override;
	void UpdateTeams() override;
	void RunQueuedAction() override;
	std::optional<bool> UIChatMessage(const std::string& line) override;
	void ShockFront(const float3& pos, float power, float areaOfEffect) override;
	void Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins) override;
	std::vector<std::string> ConsoleCommands() const override;
	std::optional<bool> MenuChatMessage(const std::string& line, int playerNum) override;
	void EnableLuaMenu(bool enableCommand) override;
	void DisableLuaMenu() override;
	void BindGameKeys(IGameInputHost* host) override;
	bool GameKeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool GameKeyReleased(int keyCode, int scanCode) override;
	const std::vector<Action>& GameKeyActions() const override;
	const CInputReceiver* FrontReceiver() const override;
	std::vector<std::string> Hotkeys(const std::string& action) const override;
	std::optional<float> StepGuiOpacity(float step) override;
	IAIHostView& AIHostView() override { return aiHostView; }
	void ReleaseEmulatedInput() override;
	void KillKeyBindings() override;

	/// What the view owns; the application's window step builds its app tier.
	CViewWorld& World() { return world; }

private:
	/// The running game's key receiver, from the game's making to its end.
	std::unique_ptr<CGameInputReceiver> gameKeys;
	/// The HUD of the unit the local player drives, if any.
	void DrawFirstPersonHUD();
	/// What the view owns: the world drawer, its peers and the panels, built and killed in order.
	CViewWorld world;
	CAIHostViewPeers aiHostView;
};
