// The read functions of the synced Lua API: the entries of `Tarnel` that only
// query the simulation (unit state, unit lists and area queries so far), the
// team constants of the unit-list queries, and the read-side argument parsers
// that decide what the caller may see by its access data. Synced and unsynced
// environments install them alike. Plain Lua C functions on the thread that
// runs the game's Lua code; they change nothing but the shared scratch lists.
// The option reads answer from the game setup alone (the rules, side and map
// parsers call them too) and live with the hosting core.
#pragma once

#include "LuaHosting/LuaSetupOptions.h"

struct lua_State;
class CFeature;
class CProjectile;
class CUnit;

class LuaSyncedRead {
public:
	/// Stores the four team constants, registers the read functions into the table on top
	/// of the stack, then fills the metal map and path request slots.
	static bool PushEntries(lua_State* L);

	/// The unit the numeric argument names, when the caller sees it (in sight or radar);
	/// a non-number raises "[caller] unitID (arg #index) not a number\n".
	static CUnit* ParseUnit(lua_State* L, const char* caller, int index);
	/// As ParseUnit, for units of the caller's ally team only.
	static CUnit* ParseAllyUnit(lua_State* L, const char* caller, int index);
	/// The feature the numeric argument names, when the caller sees it; a non-number raises
	/// "[caller] featureID (arg #index) not a number\n".
	static CFeature* ParseFeature(lua_State* L, const char* caller, int index);
	/// The live synced projectile of the integer argument, when the caller sees it.
	static CProjectile* ParseProjectile(lua_State* L, const char* caller, int index);
	/// As ParseUnit, with the given read test (LuaUtils::IsUnitInLos, IsUnitTyped, ...).
	static CUnit* ParseUnit(lua_State* L, const char* caller, int index, bool (*test)(lua_State*, const CUnit*));

	/// The option reads, which answer from the game setup alone (LuaSetupOptions.h).
	static constexpr int (*GetMapOptions)(lua_State*) = LuaSetupOptions::GetMapOptions;
	static constexpr int (*GetModOptions)(lua_State*) = LuaSetupOptions::GetModOptions;
	static constexpr int (*GetMapOption)(lua_State*) = LuaSetupOptions::GetMapOption;
	static constexpr int (*GetModOption)(lua_State*) = LuaSetupOptions::GetModOption;

	// Unit state.
	static int ValidUnitID(lua_State* L);
	static int GetUnitDefID(lua_State* L);
	static int GetUnitMoveDefID(lua_State* L);
	static int GetUnitTeam(lua_State* L);
	static int GetUnitAllyTeam(lua_State* L);
	static int GetUnitNeutral(lua_State* L);
	static int GetUnitHealth(lua_State* L);
	static int GetUnitIsDead(lua_State* L);
	static int GetUnitIsStunned(lua_State* L);
	static int GetUnitIsBeingBuilt(lua_State* L);
	static int GetUnitResources(lua_State* L);
	static int GetUnitStorage(lua_State* L);
	static int GetUnitCosts(lua_State* L);
	static int GetUnitCostTable(lua_State* L);
	static int GetUnitMetalExtraction(lua_State* L);
	static int GetUnitMaxRange(lua_State* L);
	static int GetUnitExperience(lua_State* L);
	static int GetUnitArmored(lua_State* L);
	static int GetUnitIsActive(lua_State* L);
	static int GetUnitIsCloaked(lua_State* L);
	static int GetUnitSeismicSignature(lua_State* L);
	static int GetUnitLeavesGhost(lua_State* L);
	static int GetUnitSelfDTime(lua_State* L);
	static int GetUnitStockpile(lua_State* L);
	static int GetUnitSensorRadius(lua_State* L);
	static int GetUnitMass(lua_State* L);
	static int GetUnitHarvestStorage(lua_State* L);
	static int GetUnitTransporter(lua_State* L);
	static int GetUnitIsTransporting(lua_State* L);
	static int GetUnitShieldState(lua_State* L);
	static int GetUnitFlanking(lua_State* L);
	static int GetUnitTravel(lua_State* L);
	static int GetUnitFuel(lua_State* L);
	static int GetUnitLastAttacker(lua_State* L);

	// Unit lists and area queries.
	static int GetAllUnits(lua_State* L);
	static int GetTeamUnits(lua_State* L);
	static int GetTeamUnitsSorted(lua_State* L);
	static int GetTeamUnitsCounts(lua_State* L);
	static int GetTeamUnitsByDefs(lua_State* L);
	static int GetTeamUnitDefCount(lua_State* L);
	static int GetTeamUnitCount(lua_State* L);
	static int GetUnitsInRectangle(lua_State* L);
	static int GetUnitsInBox(lua_State* L);
	static int GetUnitsInPlanes(lua_State* L);
	static int GetUnitsInSphere(lua_State* L);
	static int GetUnitsInCylinder(lua_State* L);
	static int GetUnitArrayCentroid(lua_State* L);
	static int GetUnitMapCentroid(lua_State* L);
	static int GetUnitNearestAlly(lua_State* L);
	static int GetUnitNearestEnemy(lua_State* L);
	static int GetClosestEnemyUnit(lua_State* L);
};
