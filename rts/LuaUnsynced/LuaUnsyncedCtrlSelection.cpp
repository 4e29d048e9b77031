// The selection functions of the unsynced control API: what the local player has
// selected, changed on this machine alone (the selection reaches the others with
// the next order), and the flags that keep units out of selections and groups.
#include "LuaUnsynced/LuaUnsyncedCtrl.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/lua/include/lauxlib.h"

namespace {
constexpr int EveryTeamSelects = -2;

const SLuaLocalPlayerHooks& SelectionHooks()
{
	return InstalledHooks<SLuaLocalPlayerHooks>();
}

bool MaySelect(lua_State* L, const CUnit* unit)
{
	if (unit == nullptr || unit->noSelect)
		return false;
	const int selectTeam = luaContextData::Get(L)->selectTeam;
	return SelectionHooks().controlsTeam(unit->team) || selectTeam == EveryTeamSelects || selectTeam == unit->team;
}

// The unit the id argument names when the caller may select it; a non-number raises.
CUnit* ParseSelectableUnit(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "[%s] ID parameter in %s() not a number\n", "ParseRawUnit", caller);
	CUnit* unit = unitHandler->GetUnit(static_cast<int>(lua_tointeger(L, index)));
	return MaySelect(L, unit) ? unit : nullptr;
}

// The four table functions: ids from the number keys of a map or the number values of an
// array; other entries, and units the caller may not select, are skipped.
int SelectFromTable(lua_State* L, const char* caller, bool isMap, bool selecting)
{
	if (!lua_istable(L, 1))
		luaL_error(L, "[%s] 1st argument must be a table", caller);
	if (selecting && !luaL_TarnelOpt<bool>(L, 2, false, caller))
		SelectionHooks().clearSelection();
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		const int idIndex = isMap ? -2 : -1;
		if (lua_type(L, idIndex) != LUA_TNUMBER)
			continue;
		CUnit* unit = unitHandler->GetUnit(static_cast<int>(lua_tointeger(L, idIndex)));
		if (!MaySelect(L, unit))
			continue;
		if (selecting)
			SelectionHooks().select(unit);
		else
			SelectionHooks().deselect(unit);
	}
	return 0;
}

bool IsSelected(const CUnit* unit)
{
	const auto* selection = SelectionHooks().selection();
	return selection != nullptr && selection->count(unit->id) != 0;
}
} // namespace

int LuaUnsyncedCtrl::SelectUnit(lua_State* L)
{
	if (!luaL_TarnelOpt<bool>(L, 2, false, "SelectUnit"))
		SelectionHooks().clearSelection();
	if (lua_isnoneornil(L, 1))
		return 0;
	if (CUnit* unit = ParseSelectableUnit(L, "SelectUnit", 1); unit != nullptr)
		SelectionHooks().select(unit);
	return 0;
}

int LuaUnsyncedCtrl::DeselectUnit(lua_State* L)
{
	if (CUnit* unit = ParseSelectableUnit(L, "DeselectUnit", 1); unit != nullptr)
		SelectionHooks().deselect(unit);
	return 0;
}

int LuaUnsyncedCtrl::SelectUnitMap(lua_State* L)
{
	return SelectFromTable(L, "SelectUnitMap", true, true);
}

int LuaUnsyncedCtrl::SelectUnitArray(lua_State* L)
{
	return SelectFromTable(L, "SelectUnitArray", false, true);
}

int LuaUnsyncedCtrl::DeselectUnitMap(lua_State* L)
{
	return SelectFromTable(L, "DeselectUnitMap", true, false);
}

int LuaUnsyncedCtrl::DeselectUnitArray(lua_State* L)
{
	return SelectFromTable(L, "DeselectUnitArray", false, false);
}

int LuaUnsyncedCtrl::SetUnitNoSelect(lua_State* L)
{
	CUnit* unit = ParseRawUnit(L, "SetUnitNoSelect", 1);
	if (unit == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	unit->noSelect = lua_toboolean(L, 2) != 0;
	// A unit that may not be selected does not stay selected.
	if (unit->noSelect && IsSelected(unit))
		SelectionHooks().deselect(unit);
	return 0;
}

int LuaUnsyncedCtrl::SetUnitNoGroup(lua_State* L)
{
	CUnit* unit = ParseRawUnit(L, "SetUnitNoGroup", 1);
	if (unit == nullptr)
		return 0;
	luaL_checktype(L, 2, LUA_TBOOLEAN);
	// A program without control groups has no group to leave; the interface provides the
	// function that also takes the unit out of its group.
	unit->noGroup = lua_toboolean(L, 2) != 0;
	return 0;
}

int LuaUnsyncedCtrl::SetUnitSelectionVolumeData(lua_State* L)
{
	CUnit* unit = ParseRawUnit(L, "SetUnitSelectionVolumeData", 1);
	if (unit != nullptr)
		LuaUtils::ParseColVolData(L, 2, &unit->selectionVolume);
	return 0;
}

int LuaUnsyncedCtrl::SetFeatureSelectionVolumeData(lua_State* L)
{
	CFeature* feature = ParseRawFeature(L, "SetFeatureSelectionVolumeData", 1);
	if (feature != nullptr)
		LuaUtils::ParseColVolData(L, 2, &feature->selectionVolume);
	return 0;
}
