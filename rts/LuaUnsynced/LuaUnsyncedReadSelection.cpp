// The selection reads of the unsynced read API: the local selection as a list, by
// unit definition, as counts, and the per-unit selection flags.
#include "LuaUnsynced/LuaUnsyncedRead.h"

#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <map>
#include <set>
#include <vector>

namespace {
using SelectionSet = emilib::HashSet<int, tarnel::synced_hash<int>>;

/// The local selection in its own order; empty without one.
const SelectionSet& Selection()
{
	// Gives the function something to refer to when there is no selection. It is static because a
	// reference to a local set would dangle.
	static const SelectionSet none;
	// The hook is asked at each call, so callers use the reference within one read and do not keep
	// it.
	const auto* selection = InstalledHooks<SLuaLocalPlayerHooks>().selection();
	return (selection != nullptr) ? *selection : none;
}

const CUnit* SelectedUnit(int id)
{
	return unitHandler->GetUnit(id);
}

// Units without a definition share the key 0 in the grouped reads.
int UnitDefID(const CUnit& unit)
{
	return (unit.unitDef != nullptr) ? unit.unitDef->id : 0;
}
} // namespace

int LuaUnsyncedRead::GetSelectedUnits(lua_State* L)
{
	const SelectionSet& selection = Selection();
	lua_createtable(L, static_cast<int>(selection.size()), 0);
	int n = 0;
	for (const int id : selection) {
		// Ids are listed without looking up the unit, whereas the two grouped reads skip an id
		// whose unit no longer exists.
		lua_pushnumber(L, id);
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

// If units 7, 9 and 4 are selected in that order, with 7 and 4 of definition 12 and 9 of
// definition 30, the results are {[12] = {7, 4}, [30] = {9}} and 2.
int LuaUnsyncedRead::GetSelectedUnitsSorted(lua_State* L)
{
	std::map<int, std::vector<int>> byDef;
	for (const int id : Selection()) {
		if (const CUnit* unit = SelectedUnit(id); unit != nullptr)
			byDef[UnitDefID(*unit)].push_back(id);
	}
	// Definition ids are sparse keys, so the room is reserved in the hash part and not in the
	// array part.
	lua_createtable(L, 0, static_cast<int>(byDef.size()));
	for (const auto& [defID, ids] : byDef) {
		lua_createtable(L, static_cast<int>(ids.size()), 0);
		for (size_t i = 0; i < ids.size(); ++i) {
			lua_pushnumber(L, ids[i]);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		lua_rawseti(L, -2, defID);
	}
	// The number of definitions is returned separately because Lua's length operator is not
	// reliable on a table with gaps.
	lua_pushnumber(L, static_cast<lua_Number>(byDef.size()));
	return 2;
}

// Groups like GetSelectedUnitsSorted but keeps only totals: the same selection of 7, 9 and 4 gives
// {[12] = 2, [30] = 1} and 2.
int LuaUnsyncedRead::GetSelectedUnitsCounts(lua_State* L)
{
	std::map<int, int> counts;
	for (const int id : Selection()) {
		if (const CUnit* unit = SelectedUnit(id); unit != nullptr)
			++counts[UnitDefID(*unit)];
	}
	lua_createtable(L, 0, static_cast<int>(counts.size()));
	for (const auto& [defID, count] : counts) {
		lua_pushnumber(L, count);
		lua_rawseti(L, -2, defID);
	}
	lua_pushnumber(L, static_cast<lua_Number>(counts.size()));
	return 2;
}

int LuaUnsyncedRead::GetSelectedUnitsCount(lua_State* L)
{
	lua_pushnumber(L, static_cast<lua_Number>(Selection().size()));
	return 1;
}

int LuaUnsyncedRead::IsUnitSelected(lua_State* L)
{
	// A unit the caller cannot see yields no value, which differs from the false of a seen but
	// unselected unit.
	const CUnit* unit = ParseUnit(L, "IsUnitSelected", 1);
	if (unit == nullptr)
		return 0;
	lua_pushboolean(L, Selection().count(unit->id) != 0);
	return 1;
}

int LuaUnsyncedRead::GetUnitNoSelect(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "GetUnitNoSelect", 1);
	if (unit == nullptr)
		return 0;
	lua_pushboolean(L, unit->noSelect);
	return 1;
}

int LuaUnsyncedRead::GetUnitNoGroup(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "GetUnitNoGroup", 1);
	if (unit == nullptr)
		return 0;
	lua_pushboolean(L, unit->noGroup);
	return 1;
}

int LuaUnsyncedRead::GetUnitSelectionVolumeData(lua_State* L)
{
	const CUnit* unit = ParseUnit(L, "GetUnitSelectionVolumeData", 1);
	// The helper's return value is passed on as the number of Lua results, so it must match what
	// it pushed.
	return (unit == nullptr) ? 0 : LuaUtils::PushColVolData(L, &unit->selectionVolume);
}

int LuaUnsyncedRead::GetFeatureSelectionVolumeData(lua_State* L)
{
	const CFeature* feature = ParseFeature(L, "GetFeatureSelectionVolumeData", 1);
	return (feature == nullptr) ? 0 : LuaUtils::PushColVolData(L, &feature->selectionVolume);
}
