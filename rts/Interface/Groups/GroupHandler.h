// The control groups of one team (the ten hot-key groups, which always exist,
// and the special groups computer players create), the group keys and the
// "group" action's sub-commands, and the GroupChanged events sent once per
// simulation frame. One handler per team in `uiGroupHandlers`. Nothing here
// travels over the network. Main thread only. Unsynced.
#pragma once

#include "Interface/Groups/Group.h"
#include "System/creg/Creg.h"

#include <map>
#include <string>
#include <vector>

class CUnit;
namespace creg {
class ISerializer;
}

class CGroupHandler {
	CR_DECLARE_STRUCT(CGroupHandler)

public:
	static constexpr int HotKeyGroups = 10;

	/// The instance a saved game is read into: team 0.
	CGroupHandler() : CGroupHandler(0) {}
	explicit CGroupHandler(int team);

	/// Per simulation frame: releases empty special groups of the local team, then tells
	/// the event clients about the groups changed since the last call, each once.
	void Update();
	/// A group key (0..9) with the held modifiers: Ctrl sets, Ctrl+Shift adds the selection,
	/// Shift adds the group to the selection, Alt toggles it, a plain key selects it (the
	/// second press in a row also centres the camera on it).
	bool GroupCommand(int num);
	/// The "group" action's sub-command for group num (0..9); outError is set for an
	/// unknown word or a bad focus argument.
	bool GroupCommand(int num, const std::string& cmd, const std::vector<std::string>& args, bool& outError);
	/// An empty special group, recycled or new; valid until the next call.
	CGroup* CreateNewGroup();
	/// Releases a special group; a hot-key group is refused with a warning.
	void RemoveGroup(CGroup* group);
	void PushGroupChange(int id);
	/// After loading a saved game: the saved numbering is made whole again (every group at
	/// its own index, the hot-key groups present, free and changed ids that name special and
	/// existing groups once), members that still live stay, the unit table is rebuilt.
	void PostLoad();

	/// The group with that number; null when there is none.
	CGroup* Group(int id);
	/// The number of the unit's group, -1 for none.
	int GroupOf(int unitID) const;

	std::vector<CGroup> groups;
	std::vector<int> freeGroups;
	std::vector<int> changedGroups;
	/// Unit id to group number for every unit of the team that is in a group.
	std::map<int, int> unitGroups;
	int team = 0;
	int firstUnusedGroup = HotKeyGroups;

private:
	/// Selects the group; a second press in a row centres the camera on it. False when empty.
	bool SelectOrFocus(int num);
	/// Every existing selected unit joins the group.
	void AddSelection(CGroup& g);
};

/// One handler per team, by team number; filled while the game builds its interface.
inline std::vector<CGroupHandler> uiGroupHandlers;

/// One handler per team; units that die or change team leave their groups from now on.
void InitGroupHandlers(int numTeams);
/// Every team's handler in team order, into or out of a saved game; reading throws
/// content_error when the save has another number of teams.
void SerializeGroupHandlers(creg::ISerializer* s);
/// The unit's group, or null.
CGroup* GetUnitGroup(const CUnit* unit);
/// The unit leaves its group and, for a group, joins it unless the group refuses; a unit
/// joining the selected group with autoSelect is selected. With fromFactory nothing happens
/// unless AutoAddBuiltUnitsToFactoryGroup is on. True when the unit ends in the group.
bool SetUnitGroup(CUnit* unit, CGroup* group, bool fromFactory, bool autoSelect);
