/*
 * Runs the control groups of each team: key presses and text commands fill, select or focus them,
 * and special groups are handed out and taken back by number. Membership is held twice, in a
 * group's id set and in the handler's unitGroups table from unit to group, and SetUnitGroup
 * changes both together. Changes queue up in changedGroups until Update sends them as events. An
 * event client drops units that die or change team, and PostLoad rebuilds the table after a load.
 * InitGroupHandlers must run before a save is read, since loading fills existing handlers.
 */
#include "Interface/Groups/GroupHandler.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Setup/StartScriptNumbers.h"
#include "Records/Keys/KeyInput.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitGroupHooks.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Exceptions.h"
#include "System/InstalledHooks.h"
#include "System/Log/ILog.h"
#include "System/creg/ISerializer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

CR_BIND(CGroupHandler)
CR_REG_METADATA(CGroupHandler,
                (CR_MEMBER(groups), CR_MEMBER(freeGroups), CR_MEMBER(changedGroups), CR_MEMBER(unitGroups),
                 CR_MEMBER(team), CR_MEMBER(firstUnusedGroup), CR_POSTLOAD(PostLoad)))

namespace {
// the units ask their team's handler which group they are in (an AI hears no idle unit of a group)
const bool unitGroupHooksInstalled = [] {
	// Installed while statics are initialised, so the units reach the groups through these two
	// functions without including this code.
	SUnitGroupHooks hooks;
	hooks.groupOf = [](const CUnit* unit) { return GetUnitGroup(unit); };
	hooks.setGroup = [](CUnit* unit, CGroup* group, bool fromFactory, bool autoSelect) {
		return SetUnitGroup(unit, group, fromFactory, autoSelect);
	};
	InstallHooks(hooks);
	return true;
}();

/// Words are told apart by their hash alone (case-sensitive).
constexpr int32_t GroupWord(std::string_view word)
{
	return StartScriptNumbers::HashKey(word);
}

CUnit* UnitOf(int id)
{
	return (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr;
}

void ToggleMembers(const CGroup& g)
{
	// Works on a copy, so nothing the selection calls set off can disturb the loop.
	const std::set<int> members = g.units;
	for (const int id : members) {
		CUnit* unit = UnitOf(id);
		if (unit == nullptr)
			continue;
		if (unit->isSelected)
			selectedUnitsHandler.RemoveUnit(unit);
		else
			selectedUnitsHandler.AddUnit(unit);
	}
}

/// The focus argument: a number's leading part, finite and not negative.
bool ReadSmoothness(const std::vector<std::string>& args, float& out)
{
	// No argument counts as success and leaves out at the caller's default, 0.5 for the focus
	// command.
	if (args.empty())
		return true;
	const char* text = args[0].c_str();
	char* end = nullptr;
	const float v = std::strtof(text, &end);
	// "0.3x" gives 0.3, while "x" (nothing read), "-1", "nan" and "1e99" (overflows to infinity)
	// are refused and leave out unchanged.
	if (end == text || !std::isfinite(v) || !(v >= 0.0f))
		return false;
	out = v;
	return true;
}

/// Takes units out of their groups when they die or change team, before their ids can
/// name other units, and gives a factory's group to the units it finishes. The groups are
/// the interface's: the simulation cannot reach them, so the factory's finish is heard here.
class CGroupUnitWatcher : public CEventClient {
public:
	CGroupUnitWatcher() : CEventClient("[GroupUnitWatcher]", 0, false) { SetReadAllyTeam(AllAccessTeam); }
	bool WantsEvent(const std::string& eventName) override
	{
		return eventName == "UnitDestroyed" || eventName == "UnitTaken" || eventName == "UnitFromFactory";
	}
	void UnitDestroyed(const CUnit* unit, const CUnit*, int) override { Forget(unit->id, unit->team); }
	void UnitTaken(const CUnit* unit, int oldTeam, int) override { Forget(unit->id, oldTeam); }
	void UnitFromFactory(const CUnit* unit, const CUnit* factory, bool) override
	{
		// a new unit has no group yet: it takes the factory's, when the setting lets it
		// (SetUnitGroup with the factory flag checks AutoAddBuiltUnitsToFactoryGroup)
		if (CGroup* g = GetUnitGroup(factory); g != nullptr && factory->team == unit->team)
			SetUnitGroup(UnitOf(unit->id), g, true, true);
	}

private:
	// Takes the team as an argument because after a transfer the group sits with the old team's
	// handler. It erases the id directly: CGroup::RemoveUnit compares the unit's current team with
	// the group's and would ignore a unit that has already changed sides.
	static void Forget(int unitID, int team)
	{
		if (team < 0 || team >= static_cast<int>(uiGroupHandlers.size()))
			return;
		CGroupHandler& handler = uiGroupHandlers[team];
		if (CGroup* g = handler.Group(handler.GroupOf(unitID)); g != nullptr) {
			g->units.erase(unitID);
			handler.PushGroupChange(g->id);
		}
		handler.unitGroups.erase(unitID);
	}
};
} // namespace

void InitGroupHandlers(int numTeams)
{
	// A handler's index must equal its team number, as lookups use unit->team and ghIndex as the
	// index. Clearing ends the life of all earlier handler and group pointers.
	uiGroupHandlers.clear();
	for (int t = 0; t < numTeams; ++t)
		uiGroupHandlers.emplace_back(t);
	// kept for the program's life: the bus may outlive any owner
	static CGroupUnitWatcher* const watcher = new CGroupUnitWatcher();
	// Removed before it is added, so a repeated initialisation does not register the one watcher
	// twice.
	eventHandler.RemoveClient(watcher);
	eventHandler.AddClient(watcher);
}

void SerializeGroupHandlers(creg::ISerializer* s)
{
	std::int32_t count = static_cast<std::int32_t>(uiGroupHandlers.size());
	s->SerializeInt(&count, sizeof(count));
	// Checked before any handler is read, so a save with another team count throws while the
	// groups are still untouched.
	if (!s->IsWriting() && count != static_cast<std::int32_t>(uiGroupHandlers.size()))
		throw content_error("the save holds the control groups of " + std::to_string(count) + " teams, this game has " +
		                    std::to_string(uiGroupHandlers.size()));
	for (CGroupHandler& handler : uiGroupHandlers) {
		const int team = handler.team;
		s->SerializeObjectInstance(&handler, &CGroupHandler::creg_class);
		// the handler's place says whose groups these are, whatever the file claims
		handler.team = team;
	}
}

CGroupHandler::CGroupHandler(int team) : team(team)
{
	// Ids are given in index order, which Group relies on when it uses an id as an index.
	groups.reserve(HotKeyGroups);
	for (int i = 0; i < HotKeyGroups; ++i)
		groups.emplace_back(i, team);
}

CGroup* CGroupHandler::Group(int id)
{
	// Also turns the -1 that GroupOf returns for a unit without a group into null, so the two
	// calls can be chained unchecked.
	if (id < 0 || id >= static_cast<int>(groups.size()))
		return nullptr;
	return &groups[id];
}

int CGroupHandler::GroupOf(int unitID) const
{
	const auto it = unitGroups.find(unitID);
	return (it != unitGroups.end()) ? it->second : -1;
}

void CGroupHandler::Update()
{
	// Runs before the queue is looked at, so changes from releasing empty groups go out in this
	// same pass. A special group still empty by now is released, so a new one of the local team
	// must get its members before the next Update.
	for (size_t i = 0; i < groups.size(); ++i)
		groups[i].RemoveIfEmptySpecialGroup();
	if (changedGroups.empty())
		return;
	// changes made while the events run wait for the next frame
	std::vector<int> changed;
	changed.swap(changedGroups);
	for (const int id : changed)
		eventHandler.GroupChanged(id);
}

void CGroupHandler::AddSelection(CGroup& g)
{
	const SelectedUnitSet selected = selectedUnitsHandler.selectedUnits;
	const int id = g.id;
	// The group is looked up by number for each unit; autoSelect is false because these units come
	// from the selection already.
	for (const int unitID : selected) {
		if (CUnit* unit = UnitOf(unitID); unit != nullptr)
			SetUnitGroup(unit, Group(id), false, false);
	}
}

bool CGroupHandler::SelectOrFocus(int num)
{
	CGroup& g = groups[num];
	if (g.units.empty())
		return false;
	// The camera moves only when the group was already the selected one, so the test has to come
	// before SelectGroup. A first press selects, a second press also centres the view.
	if (num == selectedUnitsHandler.selectedGroup)
		selectedUnitsHandler.CameraHooks().focusPos(g.CalculateCenter(), 0.5f);
	selectedUnitsHandler.SelectGroup(num);
	return true;
}

bool CGroupHandler::GroupCommand(int num)
{
	if (num < 0 || num >= HotKeyGroups)
		return false;
	CGroup& g = groups[num];
	// Ctrl is tested first, so Ctrl+Shift adds the selection to the group, while Ctrl alone
	// replaces the members. Shift without Ctrl adds the members to the selection, and Alt alone
	// toggles them.
	if (KeyInput::GetKeyModState(KeyInput::CtrlMask)) {
		if (!KeyInput::GetKeyModState(KeyInput::ShiftMask))
			g.ClearUnits();
		AddSelection(groups[num]);
		return SelectOrFocus(num);
	}
	if (KeyInput::GetKeyModState(KeyInput::ShiftMask)) {
		const std::set<int> members = g.units;
		for (const int id : members)
			selectedUnitsHandler.AddUnit(UnitOf(id));
		return true;
	}
	if (KeyInput::GetKeyModState(KeyInput::AltMask)) {
		ToggleMembers(g);
		return true;
	}
	return SelectOrFocus(num);
}

bool CGroupHandler::GroupCommand(int num, const std::string& cmd, const std::vector<std::string>& args, bool& outError)
{
	outError = false;
	if (num < 0 || num >= HotKeyGroups) {
		outError = true;
		return false;
	}
	switch (GroupWord(cmd)) {
	case GroupWord(""):
		return SelectOrFocus(num);
	case GroupWord("set"):
	case GroupWord("add"): {
		// Only "set" starts with 's' here: it empties the group first and selects it afterwards.
		// With nothing selected, "set" leaves the group empty and returns false without raising
		// outError.
		if (cmd[0] == 's')
			groups[num].ClearUnits();
		AddSelection(groups[num]);
		if (cmd[0] == 's')
			return SelectOrFocus(num);
		return !groups[num].units.empty();
	}
	case GroupWord("focus"): {
		if (groups[num].units.empty())
			return false;
		// Used when no argument is given, the same value as for a repeated key press.
		float smoothness = 0.5f;
		if (!ReadSmoothness(args, smoothness)) {
			outError = true;
			return false;
		}
		selectedUnitsHandler.CameraHooks().focusPos(groups[num].CalculateCenter(), smoothness);
		return true;
	}
	case GroupWord("select"):
		if (groups[num].units.empty())
			return false;
		selectedUnitsHandler.SelectGroup(num);
		return true;
	case GroupWord("selectadd"):
	case GroupWord("selectclear"): {
		const bool add = (GroupWord(cmd) == GroupWord("selectadd"));
		const std::set<int> members = groups[num].units;
		for (const int id : members) {
			if (add)
				selectedUnitsHandler.AddUnit(UnitOf(id));
			else
				selectedUnitsHandler.RemoveUnit(UnitOf(id));
		}
		return true;
	}
	case GroupWord("selecttoggle"):
		ToggleMembers(groups[num]);
		return true;
	default:
		outError = true;
		return false;
	}
}

CGroup* CGroupHandler::CreateNewGroup()
{
	// The group released last is reused first and keeps its number. Otherwise one is appended, and
	// firstUnusedGroup must equal groups.size() at that point or the new id would not match its
	// index. Appending can move the groups in memory, which invalidates pointers to them.
	if (!freeGroups.empty()) {
		const int id = freeGroups.back();
		freeGroups.pop_back();
		return &groups[id];
	}
	groups.emplace_back(firstUnusedGroup++, team);
	return &groups.back();
}

void CGroupHandler::RemoveGroup(CGroup* group)
{
	if (group == nullptr)
		return;
	if (group->id < HotKeyGroups) {
		LOG_L(L_WARNING, "[GroupHandler::%s] trying to remove hot-key group %i", "RemoveGroup", group->id);
		return;
	}
	// Update offers a released group again on each pass, as it stays empty; without this test its
	// number would be listed twice and could be handed out to two owners.
	if (std::find(freeGroups.begin(), freeGroups.end(), group->id) != freeGroups.end())
		return;
	if (group->id == selectedUnitsHandler.selectedGroup)
		selectedUnitsHandler.ClearSelected();
	// Emptied before its number becomes free, so a reused group starts without members.
	group->ClearUnits();
	freeGroups.push_back(group->id);
}

void CGroupHandler::PushGroupChange(int id)
{
	// A group is queued once however often it changes, so filling it with 50 units leads to one
	// event.
	if (std::find(changedGroups.begin(), changedGroups.end(), id) == changedGroups.end())
		changedGroups.push_back(id);
}

void CGroupHandler::PostLoad()
{
	// a save is outside input: the numbering the handler relies on is restored first
	const int hotKeyGroups = HotKeyGroups;
	// Missing hot-key groups are appended first; then each id is set to its index and each ghIndex
	// to the team. With 12 groups loaded, ids run from 0 to 11, firstUnusedGroup becomes 12, and
	// only 10 and 11 count as special.
	while (static_cast<int>(groups.size()) < hotKeyGroups)
		groups.emplace_back(static_cast<int>(groups.size()), team);
	for (std::size_t i = 0; i < groups.size(); ++i) {
		groups[i].id = static_cast<int>(i);
		groups[i].ghIndex = team;
	}
	firstUnusedGroup = static_cast<int>(groups.size());
	const auto special = [&](int id) { return id >= hotKeyGroups && id < firstUnusedGroup; };
	std::vector<int> seen;
	// Drops numbers that are not special and keeps the first of any duplicates, so CreateNewGroup
	// indexes an existing group and gives it out once.
	std::erase_if(freeGroups, [&](int id) {
		if (!special(id) || std::find(seen.begin(), seen.end(), id) != seen.end())
			return true;
		seen.push_back(id);
		return false;
	});
	seen.clear();
	std::erase_if(changedGroups, [&](int id) {
		if (id < 0 || id >= firstUnusedGroup || std::find(seen.begin(), seen.end(), id) != seen.end())
			return true;
		seen.push_back(id);
		return false;
	});

	// The loaded table is thrown away and rebuilt from the member sets, so the two agree. Groups
	// are visited in ascending order and a unit already in the table is erased from later sets: a
	// unit listed in groups 2 and 5 stays in 2.
	unitGroups.clear();
	for (CGroup& g : groups) {
		// a released group holds nobody
		if (std::find(freeGroups.begin(), freeGroups.end(), g.id) != freeGroups.end())
			g.units.clear();
		std::erase_if(g.units, [&](int id) {
			const CUnit* unit = UnitOf(id);
			return unit == nullptr || unit->team != team || unit->noGroup || unitGroups.count(id) != 0;
		});
		for (const int id : g.units)
			unitGroups[id] = g.id;
	}
}

CGroup* GetUnitGroup(const CUnit* unit)
{
	if (unit == nullptr || unit->team < 0 || unit->team >= static_cast<int>(uiGroupHandlers.size()))
		return nullptr;
	CGroupHandler& handler = uiGroupHandlers[unit->team];
	return handler.Group(handler.GroupOf(unit->id));
}

bool SetUnitGroup(CUnit* unit, CGroup* group, bool fromFactory, bool autoSelect)
{
	// A finished unit is turned away here, before anything changes, when the setting is off.
	if (unit == nullptr || (fromFactory && !selectedUnitsHandler.autoAddBuiltUnitsToFactoryGroup))
		return false;
	const bool ownTeam = unit->team >= 0 && unit->team < static_cast<int>(uiGroupHandlers.size());
	if (ownTeam) {
		CGroupHandler& handler = uiGroupHandlers[unit->team];
		// The unit leaves its old group before the new one is tried, so if AddUnit refuses it, it
		// ends up in no group. A null group stops after this step and counts as success.
		if (CGroup* old = handler.Group(handler.GroupOf(unit->id)); old != nullptr)
			old->RemoveUnit(unit);
		handler.unitGroups.erase(unit->id);
	}
	if (group == nullptr)
		return true;
	if (!ownTeam || !group->AddUnit(unit))
		return false;
	// Written only after AddUnit has accepted the unit, so the table does not name a group that
	// lacks it.
	uiGroupHandlers[unit->team].unitGroups[unit->id] = group->id;
	// Group numbers repeat across teams, so the number alone is not enough: the group must also
	// belong to the local team. Units from a factory need a second setting before they join the
	// selection.
	const bool selectedGroup = group->id == selectedUnitsHandler.selectedGroup && group->ghIndex == gu->myTeam;
	if (autoSelect && selectedGroup && (!fromFactory || selectedUnitsHandler.autoAddBuiltUnitsToSelectedGroup))
		selectedUnitsHandler.AddUnit(unit);
	return true;
}
