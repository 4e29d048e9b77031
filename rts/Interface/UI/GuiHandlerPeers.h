// The command menu's peers in a running game: the local selection, LuaUI with
// the document interface, the mouse, the event bus, the world's ground and
// objects as the local player sees them, and the terrain view's metal map. The
// game's interface owns one beside the menu and fills the hooks to the parts of
// the game above this layer. Main thread only. Unsynced.
#pragma once

#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/MouseHandler.h"

#include <functional>

struct SArmedBuild;
struct SInfoTextureViewer;
struct SLuaGameView;
struct SLuaUIDocs;

/// What the peers reach in the program shell: the game and its camera.
struct SGuiHandlerGameHooks {
	std::function<const std::vector<Action>&()> lastActionList;
	std::function<void(const Action&)> processAction;
	std::function<bool()> isGuiHidden;
	std::function<float3()> cameraPos;
	std::function<float()> viewRange;
	std::function<float3(const float3& pos)> projectToWindow;
	/// The drawers' textures: a unit definition's build picture, a texture by name.
	std::function<bool(int unitDefID)> bindUnitDefImage;
	std::function<bool(const std::string& name)> bindNamedTexture;
	/// The unit drawer's test and squares of a planned building, and its ghost.
	std::function<bool(const BuildInfo& build, const std::vector<Command>& overlapping)> showUnitBuildSquare;
	std::function<void(const BuildInfo& build)> drawBuildGhost;
	/// The documents' Lua side a reloaded LuaUI is built with; null: none.
	const SLuaUIDocs* luaUIDocs = nullptr;
	/// What a reloaded LuaUI reads of the game and its minimap; null: no game.
	SLuaGameView (*luaUIGameView)() = nullptr;
};

class CGuiHandlerPeers final : public IGuiHandlerPeers {
public:
	explicit CGuiHandlerPeers(SGuiHandlerGameHooks hooks);

	SMenuCommands GetAvailableCommands() override;
	void SetCommandPage(int page) override;
	void ToggleBuildIconsFirst() override;
	bool CommandsChanged() override;
	int GetDefaultCmd(int unitID, int featureID) override;
	bool AnyUnitAllows(const Command& c) override;
	bool AnyWillCancelQueued(const Command& c) override;
	bool CanAttackPointer() override;
	void GiveSelectionCommand(const Command& c, bool fromUser) override;

	void ActiveCommandChanged(const SCommandDescription* command) override;
	bool CommandNotify(const Command& c) override;
	const std::vector<Action>& GetLastActionList() override;
	void ProcessGameAction(const Action& action) override;
	std::vector<std::string> GetHotkeys(const std::string& action) override;
	void StoreInvertQueueKey(bool invert) override;
	void PlayFailedSound() override;
	bool IsGuiHidden() override;

	void SetButtonPressed(int button, bool pressed) override;
	SButtonPress GetButtonPress(int button) override;
	int DragThreshold(DragKind kind) override;
	void ChangeCursor(const std::string& name, float scale) override;
	SPointerRay GetPointerRay() override;
	float3 ProjectToWindow(const float3& pos) override;
	SReceiverViewGeometry GetViewGeometry() override;
	bool IsRightPressOfMenu(const CInputReceiver& menu) override;
	bool IsOtherReceiverAt(int x, int y, const CInputReceiver& menu) override;
	bool IsAboveMiniMap(int x, int y) override;
	SMiniMapPoint MiniMapAt(int x, int y) override;

	float LineGroundCol(const float3& from, const float3& to) override;
	SRayPick Pick(const float3& from, const float3& dir, float length) override;
	float GetHeightReal(float x, float z) override;
	bool IsInMap(const float3& pos) override;
	int MaxUnits() override;
	const UnitDef* GetUnitDef(int64_t id) override;
	float3 Pos2BuildPos(const BuildInfo& build) override;
	bool TestBuildSquare(const BuildInfo& build) override;
	std::optional<BuildInfo> GetBuildTarget(const float3& from, const float3& dir, float length) override;

	bool LuaUIExists() override;
	bool LuaUIHasLayout() override;
	bool LuaUIInCallIn() override;
	bool LuaUILayoutButtons(const std::vector<SCommandDescription>& commands, SLuaMenuLayout& layout) override;
	void FreeLuaUI() override;
	void ReloadLuaUI() override;
	void QueueLuaUIAction(int action) override;

	SMenuSelection GetSelection() override;
	bool BindUnitDefImage(int unitDefID) override;
	bool BindNamedTexture(const std::string& name) override;
	bool ShowUnitBuildSquare(const BuildInfo& build, const std::vector<Command>& overlapping) override;
	void DrawBuildGhost(const BuildInfo& build) override;

	bool IsShowingMetal() override;
	void SetShowingMetal(bool show) override;

private:
	SGuiHandlerGameHooks hooks;
	int failedSound = 0;
};

/// `guihandler`, while one exists, behind the mouse handler's and the minimap's questions
/// about the menu; without a menu they find none.
SMouseMenuHooks GuiHandlerMouseHooks();
/// The building the menu has armed, as the path overlay reads it; nothing without a menu.
SArmedBuild MenuArmedBuild(const CGuiHandler* menu);
/// The menu's armed command and build facing into the viewer the info textures are updated
/// with; without a menu nothing is armed.
void AddMenuCommand(const CGuiHandler* menu, SInfoTextureViewer& viewer);
