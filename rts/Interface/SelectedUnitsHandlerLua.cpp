// The unsynced Lua API's functions of the control groups and of the engine's
// box selection, registered into its tables while the program starts: the groups
// live above the Lua libraries.
#include "Interface/Groups/GroupHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "lib/lua/include/lauxlib.h"

#include <map>
#include <vector>

namespace {
// Gives null when the local team has no entry in the group handlers, which covers a negative team
// number as well. Callers have to test for it before use.
CGroupHandler* LocalGroups()
{
	if (gu->myTeam < 0 || gu->myTeam >= static_cast<int>(uiGroupHandlers.size()))
		return nullptr;
	return &uiGroupHandlers[gu->myTeam];
}

/// The living members of the local team's group named by the argument; empty for none.
std::vector<const CUnit*> GroupMembers(lua_State* L, int index)
{
	// Raises a Lua error and does not return when the argument is not a number. A number that
	// names no group leads to an empty result instead.
	const int num = static_cast<int>(luaL_checkinteger(L, index));
	CGroupHandler* handler = LocalGroups();
	const CGroup* group = (handler != nullptr) ? handler->Group(num) : nullptr;
	std::vector<const CUnit*> out;
	if (group == nullptr || unitHandler == nullptr)
		return out;
	// Ids without a living unit are passed over, so the result can be shorter than the group's
	// stored list. It keeps the order of that list.
	for (const int id : group->units) {
		if (const CUnit* u = unitHandler->GetUnit(id); u != nullptr)
			out.push_back(u);
	}
	return out;
}

int DefID(const CUnit* u)
{
	// Units without a definition share the key -1 in the tables grouped by definition.
	return (u->unitDef != nullptr) ? u->unitDef->id : -1;
}

int SetBoxSelectionByEngine(lua_State* L)
{
	// The strict type check matters because lua_toboolean takes everything but nil and false as
	// true, so a script passing 0 would otherwise switch the engine's selection on.
	luaL_checktype(L, 1, LUA_TBOOLEAN);
	selectedUnitsHandler.boxSelectionByEngine = lua_toboolean(L, 1) != 0;
	return 0;
}

int GetBoxSelectionByEngine(lua_State* L)
{
	lua_pushboolean(L, selectedUnitsHandler.boxSelectionByEngine);
	return 1;
}

int SetUnitGroupLua(lua_State* L)
{
	// Comes before the arguments are parsed, so with helper AIs disabled the call does nothing and
	// does not complain about wrong arguments either.
	if (gs->noHelperAIs)
		return 0;
	CUnit* unit = LuaUnsyncedCtrl::ParseRawUnit(L, "SetUnitGroup", 1);
	if (unit == nullptr)
		return 0;
	const int num = static_cast<int>(luaL_checkinteger(L, 2));
	CGroupHandler* handler = LocalGroups();
	// Group -1 takes the unit out of its group. It is handled before the handler is tested, so it
	// works even when the local team has no groups.
	if (num == -1) {
		::SetUnitGroup(unit, nullptr, false, true);
		return 0;
	}
	// Numbers outside the existing groups are ignored without an error.
	if (handler == nullptr || num < 0 || num >= static_cast<int>(handler->groups.size()))
		return 0;
	::SetUnitGroup(unit, handler->Group(num), false, true);
	return 0;
}

int SetUnitNoGroup(lua_State* L)
{
	CUnit* unit = LuaUnsyncedCtrl::ParseRawUnit(L, "SetUnitNoGroup", 1);
	if (unit == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	unit->noGroup = lua_toboolean(L, 2) != 0;
	// Setting the flag also removes the unit from its present group. Clearing the flag later does
	// not bring that group back.
	if (unit->noGroup)
		::SetUnitGroup(unit, nullptr, false, true);
	return 0;
}

int GetSelectedGroup(lua_State* L)
{
	// The value is -1 until a group has been selected.
	lua_pushnumber(L, selectedUnitsHandler.selectedGroup);
	return 1;
}

int GetUnitGroupLua(lua_State* L)
{
	const CUnit* unit = LuaUnsyncedRead::ParseUnit(L, "GetUnitGroup", 1);
	// Units of other teams give no result, which a script sees as nil, the same answer as for a
	// unit without a group.
	if (unit == nullptr || unit->team != gu->myTeam)
		return 0;
	const CGroup* group = ::GetUnitGroup(unit);
	if (group == nullptr)
		return 0;
	lua_pushnumber(L, group->id);
	return 1;
}

// Returns two values: a table from group id to size, and the number of groups in it. Groups 1 and
// 4 with five and two units give {[1]=5, [4]=2} and 2. Without a handler they are an empty table
// and 0.
int GetGroupList(lua_State* L)
{
	CGroupHandler* handler = LocalGroups();
	lua_newtable(L);
	int listed = 0;
	if (handler != nullptr) {
		for (const CGroup& g : handler->groups) {
			// Empty groups are left out, so the keys can have gaps. Lua's length operator is
			// unreliable on such a table, which makes the separate count useful.
			if (g.units.empty())
				continue;
			lua_pushnumber(L, static_cast<lua_Number>(g.units.size()));
			// The size just pushed is on top of the stack and the table right below it, hence
			// index -2. The call pops the size again.
			lua_rawseti(L, -2, g.id);
			++listed;
		}
	}
	lua_pushnumber(L, listed);
	return 2;
}

int GetGroupUnits(lua_State* L)
{
	const std::vector<const CUnit*> members = GroupMembers(L, 1);
	lua_createtable(L, static_cast<int>(members.size()), 0);
	for (size_t i = 0; i < members.size(); ++i) {
		lua_pushnumber(L, members[i]->id);
		// Lua arrays start at 1, so member 0 goes to slot 1.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	return 1;
}

// Returns a table from definition id to an array of unit ids. Units 12 and 15 of definition 7 and
// unit 20 of definition 9 give {[7]={12, 15}, [9]={20}}.
int GetGroupUnitsSorted(lua_State* L)
{
	std::map<int, std::vector<int>> byDef;
	for (const CUnit* u : GroupMembers(L, 1))
		byDef[DefID(u)].push_back(u->id);
	lua_createtable(L, 0, static_cast<int>(byDef.size()));
	for (const auto& [defID, ids] : byDef) {
		lua_createtable(L, static_cast<int>(ids.size()), 0);
		for (size_t i = 0; i < ids.size(); ++i) {
			lua_pushnumber(L, ids[i]);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		// The filled inner array is on top here and is popped into the outer table, which leaves
		// the stack ready for the next definition.
		lua_rawseti(L, -2, defID);
	}
	return 1;
}

// Groups as GetGroupUnitsSorted does but keeps only the numbers: two units of definition 7 and one
// of definition 9 give {[7]=2, [9]=1}.
int GetGroupUnitsCounts(lua_State* L)
{
	std::map<int, int> counts;
	for (const CUnit* u : GroupMembers(L, 1))
		++counts[DefID(u)];
	lua_createtable(L, 0, static_cast<int>(counts.size()));
	for (const auto& [defID, count] : counts) {
		lua_pushnumber(L, count);
		lua_rawseti(L, -2, defID);
	}
	return 1;
}

int GetGroupUnitsCount(lua_State* L)
{
	// Counts living members only, and gives 0 for an empty or unknown group.
	lua_pushnumber(L, static_cast<lua_Number>(GroupMembers(L, 1).size()));
	return 1;
}

std::span<const SLuaApiEntry> GroupFunctionsEntries()
{
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Has to be static: the returned span only points at the array, which must therefore outlive
	// the call.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetBoxSelectionByEngine", Section::Selection, SetBoxSelectionByEngine, Policy::Acts, Table::UnsyncedCtrl, 6},
	    {"SetUnitNoGroup", Section::Selection, SetUnitNoGroup, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"SetUnitGroup", Section::Selection, SetUnitGroupLua, Policy::Acts, Table::UnsyncedCtrl, 11},
	    {"GetBoxSelectionByEngine", Section::Selection, GetBoxSelectionByEngine, Policy::Absent, Table::UnsyncedRead,
	     12},
	    {"GetUnitGroup", Section::Selection, GetUnitGroupLua, Policy::Absent, Table::UnsyncedRead, 13},
	    {"GetGroupList", Section::Selection, GetGroupList, Policy::Absent, Table::UnsyncedRead, 14},
	    {"GetSelectedGroup", Section::Selection, GetSelectedGroup, Policy::Absent, Table::UnsyncedRead, 15},
	    {"GetGroupUnits", Section::Selection, GetGroupUnits, Policy::Absent, Table::UnsyncedRead, 16},
	    {"GetGroupUnitsSorted", Section::Selection, GetGroupUnitsSorted, Policy::Absent, Table::UnsyncedRead, 17},
	    {"GetGroupUnitsCounts", Section::Selection, GetGroupUnitsCounts, Policy::Absent, Table::UnsyncedRead, 18},
	    {"GetGroupUnitsCount", Section::Selection, GetGroupUnitsCount, Policy::Absent, Table::UnsyncedRead, 19},
	};
	return entries;
}

// The variable exists for its initializer, which registers the entries during static
// initialization.
const bool groupFunctionsRegistered = LuaApiRegistry::Add(GroupFunctionsEntries());
} // namespace
