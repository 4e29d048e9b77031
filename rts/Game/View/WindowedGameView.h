// The windowed program's game view, the only caller of drawing: the renderer's
// frame bookkeeping, Lua's drawing call-ins, the loading screen's Lua handle,
// the models' uniform store and the sound listener. The drawers, the camera,
// the interface's panels and the input receivers plug into its steps, each
// where the step's comment names it. Made by the windowed program's entry,
// installed by the application; the load steps run on the game-load thread or
// the main thread, the rest on the main thread. Unsynced.
#pragma once

#include "Game/GameView.h"

#include <memory>

class CGameInputReceiver;
class CGuiHandler;
class CGuiHandlerPeers;
class CInputLinePainter;
class CPlayerRosterDrawer;
class CGameWorldDrawerPeers;
class CViewActionTargets;
class CViewPresentationTargets;
class CWorldDrawer;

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
	void LoadMapRendering() override;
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
	void ReleaseEmulatedInput() override;
	void KillKeyBindings() override;

private:
	/// The running game's key receiver, from the game's making to its end.
	std::unique_ptr<CGameInputReceiver> gameKeys;
	/// The input line's drawing and its window services, from the interface's load to its end.
	void InstallInputLineHooks();
	/// The HUD of the unit the local player drives, if any.
	void DrawFirstPersonHUD();
	/// The command menu with its peers, from the interface's load to its end.
	void CreateCommandMenu();
	std::unique_ptr<CGuiHandlerPeers> menuPeers;
	std::unique_ptr<CGuiHandler> commandMenu;
	std::unique_ptr<CInputLinePainter> inputLinePainter;
	std::unique_ptr<CGameWorldDrawerPeers> worldPeers;
	/// Installed for the view's life.
	std::unique_ptr<CViewPresentationTargets> presentationTargets;
	std::unique_ptr<CPlayerRosterDrawer> rosterDrawer;
	std::unique_ptr<CViewActionTargets> actionTargets;
	/// From the rendering's preload to its end.
	std::unique_ptr<CWorldDrawer> worldDrawer;
};
