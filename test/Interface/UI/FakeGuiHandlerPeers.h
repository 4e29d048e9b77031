// A stand-in for the command menu's peers: a fixed command list, a scripted
// Lua layout, a flat world whose ground is y = 0, and records of what the menu
// gave, switched and played.
#pragma once

#include "Interface/UI/GuiHandler.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace GuiTest {
/// Peers that offer a fixed command list and a scripted Lua layout.
class CFakePeers : public IGuiHandlerPeers {
public:
	SMenuCommands GetAvailableCommands() override { return offered; }
	void SetCommandPage(int page) override { commandPages.push_back(page); }
	bool IsRightPressOfMenu(const CInputReceiver&) override { return rightPress; }
	void ActiveCommandChanged(const SCommandDescription* command) override
	{
		// A null command, meaning that none is active, is noted as -1 so that it keeps its place
		// in the sequence.
		activeChanges.push_back(command == nullptr ? -1 : command->id);
	}
	bool LuaUIExists() override { return luaExists; }
	// Follows luaExists as well, so FreeLuaUI also ends the layout without changing luaLayout.
	bool LuaUIHasLayout() override { return luaExists && luaLayout; }
	bool LuaUIInCallIn() override { return luaInCallIn; }
	bool LuaUILayoutButtons(const std::vector<SCommandDescription>& commands, SLuaMenuLayout& layout) override
	{
		// Kept before the answer is decided, so a test can see what was offered even when Lua
		// refuses. On a refusal the caller's layout is left as it was.
		luaGiven = commands;
		if (!luaAnswers)
			return false;
		layout = luaAnswer;
		return true;
	}
	void FreeLuaUI() override
	{
		++frees;
		luaExists = false;
	}
	// With reloadSucceeds false, LuaUI is gone after the call, as after a reload that failed.
	void ReloadLuaUI() override { luaExists = reloadSucceeds; }
	void QueueLuaUIAction(int action) override { queued.push_back(action); }
	bool IsShowingMetal() override { return metal; }
	void SetShowingMetal(bool show) override { metal = show; }

	void ToggleBuildIconsFirst() override { ++buildIconsFirstToggles; }
	SMenuSelection GetSelection() override { return {selection ? 1u : 0u, -1, false}; }
	// Reading the flag clears it, so one change is reported once and the next call returns false.
	bool CommandsChanged() override { return std::exchange(commandsChanged, false); }
	int GetDefaultCmd(int unitID, int featureID) override
	{
		lastDefaultQuery = {unitID, featureID};
		return defaultCmd;
	}
	bool AnyUnitAllows(const Command&) override { return allows; }
	// An unset function means "no". The test for emptiness is needed because calling an empty
	// std::function throws.
	bool AnyWillCancelQueued(const Command& c) override { return willCancel && willCancel(c); }
	void GiveSelectionCommand(const Command& c, bool fromUser) override { given.emplace_back(c, fromUser); }
	bool CommandNotify(const Command& c) override { return consume && consume(c); }
	const std::vector<Action>& GetLastActionList() override { return actions; }
	void ProcessGameAction(const Action& action) override
	{
		// Noted before the hook runs, so actions that the hook sets off in turn are listed after
		// this one.
		gameActions.push_back(action.line);
		if (onGameAction)
			onGameAction();
	}
	std::vector<std::string> GetHotkeys(const std::string& action) override
	{
		// Looks up with find so that asking for an unknown action adds no entry to the map.
		const auto it = hotkeys.find(action);
		return (it == hotkeys.end()) ? std::vector<std::string>() : it->second;
	}
	void StoreInvertQueueKey(bool invert) override { storedInvert = invert; }
	void PlayFailedSound() override { ++failedSounds; }

	void SetButtonPressed(int button, bool pressed) override
	{
		// Buttons outside 0 to 3 are dropped, as writing them would run past the array.
		if (button >= 0 && button < 4)
			buttons[button] = pressed;
	}
	SButtonPress GetButtonPress(int button) override
	{
		// A button without a scripted press gets a default one. The pressed flag is then
		// overwritten from buttons, so setting it in presses has no effect.
		SButtonPress press = presses[button];
		press.pressed = button >= 0 && button < 4 && buttons[button];
		return press;
	}
	int DragThreshold(DragKind) override { return 4; }
	SPointerRay GetPointerRay() override { return {pointer.first, pointer.second, cameraPos, pointerDir, 10000.0f}; }
	SReceiverViewGeometry GetViewGeometry() override { return view; }
	// As the game's: with the interface hidden no receiver is under the pointer.
	bool IsGuiHidden() override { return guiHidden; }
	bool IsOtherReceiverAt(int, int, const CInputReceiver&) override
	{
		// The minimap counts as another receiver, so setting miniMap.over is enough without
		// otherReceiver.
		return !guiHidden && (otherReceiver || miniMap.over);
	}
	SMiniMapPoint MiniMapAt(int, int) override { return guiHidden ? SMiniMapPoint{} : miniMap; }
	// The map spans -mapEdge .. mapEdge in x and z.
	bool IsInMap(const float3& p) override { return std::abs(p.x) <= mapEdge && std::abs(p.z) <= mapEdge; }
	void ChangeCursor(const std::string& name, float) override { cursors.push_back(name); }

	// The ground is the plane y = 0 everywhere.
	float LineGroundCol(const float3& from, const float3& to) override
	{
		// Only a line that starts at or above the ground and ends at or below it hits. Level lines
		// are turned away too, since the division below would be by zero.
		if (from.y < 0.0f || to.y > 0.0f || from.y == to.y)
			return -1.0f;
		// The share of the line above ground times its length. From y = 1000 to y = -9000 that is
		// 1000 / 10000 of 10000, a distance of 1000.
		return from.y / (from.y - to.y) * from.distance(to);
	}
	SRayPick Pick(const float3& from, const float3& dir, float length) override
	{
		SRayPick p = pick;
		// A scripted unit or feature keeps its scripted distance. Otherwise the distance is that
		// to the ground, or -1 when the ray misses it.
		if (p.unitID < 0 && p.featureID < 0)
			p.dist = LineGroundCol(from, from + dir * length);
		return p;
	}
	const UnitDef* GetUnitDef(int64_t id) override
	{
		const auto it = unitDefs.find(id);
		return (it == unitDefs.end()) ? nullptr : it->second;
	}
	// Without a snap function the position comes back unchanged.
	float3 Pos2BuildPos(const BuildInfo& build) override { return snap ? snap(build) : build.pos; }
	bool TestBuildSquare(const BuildInfo&) override { return buildable; }
	std::optional<BuildInfo> GetBuildTarget(const float3&, const float3&, float) override { return buildTarget; }

	bool selection = false;
	bool commandsChanged = false;
	int defaultCmd = 0;
	// Starts at -2, which differs from the -1 of "no unit", so a test can tell that the question
	// was never asked.
	std::pair<int, int> lastDefaultQuery = {-2, -2};
	bool guiHidden = false;
	// Large enough that every position a test is likely to use is in the map until a test lowers
	// it.
	float mapEdge = 1.0e30f;
	bool allows = true;
	std::function<bool(const Command&)> willCancel;
	std::function<bool(const Command&)> consume;
	std::vector<std::pair<Command, bool>> given;
	std::vector<Action> actions;
	std::vector<std::string> gameActions;
	std::function<void()> onGameAction;
	std::map<std::string, std::vector<std::string>> hotkeys;
	bool storedInvert = false;
	int failedSounds = 0;
	int buildIconsFirstToggles = 0;
	bool buttons[4] = {};
	std::map<int, SButtonPress> presses;
	std::pair<int, int> pointer = {500, 400};
	// By default the camera is 1000 above the origin and looks straight down, so the pointer's ray
	// meets the ground at the origin.
	float3 cameraPos = {0.0f, 1000.0f, 0.0f};
	float3 pointerDir = {0.0f, -1.0f, 0.0f};
	SReceiverViewGeometry view = {0, 0, 1000, 1000};
	bool otherReceiver = false;
	/// The minimap under the pointer, another receiver than the menu.
	SMiniMapPoint miniMap;
	std::vector<std::string> cursors;
	SRayPick pick;
	// The definitions are not owned; a test must keep them alive for as long as the menu may ask
	// for them.
	std::map<int64_t, const UnitDef*> unitDefs;
	std::function<float3(const BuildInfo&)> snap;
	bool buildable = true;
	std::optional<BuildInfo> buildTarget;

	SMenuCommands offered;
	bool rightPress = false;
	bool luaExists = false;
	bool luaLayout = true;
	bool luaInCallIn = false;
	bool luaAnswers = true;
	bool reloadSucceeds = true;
	bool metal = false;
	SLuaMenuLayout luaAnswer;
	std::vector<SCommandDescription> luaGiven;
	std::vector<int> commandPages;
	std::vector<int> activeChanges;
	std::vector<int> queued;
	int frees = 0;
};

// The name is built from the id, so 85 becomes "cmd85" and a test can recognise a command by its
// text.
inline SCommandDescription Desc(int id, bool hidden = false, int type = SCommandDescription::ICON)
{
	SCommandDescription cd;
	cd.id = id;
	cd.type = type;
	cd.hidden = hidden;
	cd.name = "cmd" + std::to_string(id);
	return cd;
}

// Ids run on from firstID: Descs(3) gives 100, 101 and 102, and a count of 0 gives an empty list.
inline std::vector<SCommandDescription> Descs(int count, int firstID = 100)
{
	std::vector<SCommandDescription> list;
	for (int i = 0; i < count; ++i)
		list.push_back(Desc(firstID + i));
	return list;
}
} // namespace GuiTest
