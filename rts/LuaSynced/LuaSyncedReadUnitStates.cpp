// The unit state, move-type and tooltip reads of the synced Lua API. Speeds that
// move types keep per frame are shown per second; state numbers outside their
// name lists leave their keys out.
#include "LuaSynced/LuaSyncedReadUnitStates.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/PlayerBase.h"
#include "LuaSynced/LuaPlayerHooks.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/ScriptMoveType.h"
#include "Sim/MoveTypes/StaticMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/MobileCAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitToolTipMap.h"

#include <array>
#include <string>

namespace {
/// The name of a state number, or null outside the list.
template <size_t N> const char* StateName(const std::array<const char*, N>& names, int value)
{
	// The range is tested before the cast because -1 turned into size_t would be a huge index.
	// With the three progress names, 1 gives "active", while 3 and -1 give null.
	return (value >= 0 && value < static_cast<int>(N)) ? names[static_cast<size_t>(value)] : nullptr;
}
// A name's place in these three lists is the state number it is shown for, so each list has to
// keep the order of the enum whose values are cast to int and looked up here. In the second list,
// for example, 4 reads as "takeoff".
constexpr std::array<const char*, 3> ProgressNames = {"done", "active", "failed"};
constexpr std::array<const char*, 6> AircraftNames = {"landed", "flying", "landing", "crashing", "takeoff", "hovering"};
constexpr std::array<const char*, 4> FlyNames = {"cruising", "circling", "attacking", "landing"};

/// Stores key = name into the table on top of the stack unless the name is null.
void PushNamedState(lua_State* L, const char* key, const char* name)
{
	if (name == nullptr)
		return;
	lua_pushstring(L, key);
	lua_pushstring(L, name);
	// The two pushes put the table at -3. lua_rawset pops the key and the value, which leaves the
	// table on top again for the next key.
	lua_rawset(L, -3);
}

/// The landing states of an aircraft move type; `aircraft` false for any other kind.
struct SAircraftStates {
	// These defaults are the answer for a move type that is not an aircraft; GetUnitStates then
	// adds neither landing key.
	bool aircraft = false;
	bool autoLand = false;
	bool loopbackAttack = false;
};
SAircraftStates AircraftStates(const AMoveType* mt)
{
	if (const auto* strafe = dynamic_cast<const CStrafeAirMoveType*>(mt))
		return {true, strafe->autoLand, strafe->loopbackAttack};
	// A hovering type counts as an aircraft but reports loopbackAttack as false, so both aircraft
	// kinds fill the same two keys.
	if (const auto* hover = dynamic_cast<const CHoverAirMoveType*>(mt))
		return {true, hover->autoLand, false};
	// A null move type also ends here, since dynamic_cast of a null pointer gives null.
	return {};
}

// Reads the repair threshold from a mobile command AI. A unit with another kind of command AI, or
// with none, gives -1, so the value is present in every answer.
float AutoRepairLevel(const CUnit& unit)
{
	const auto* mobile = dynamic_cast<const CMobileCAI*>(unit.commandAI);
	return (mobile != nullptr) ? mobile->repairBelowHealth : -1.0f;
}

// Gives a table by default, or loose values when argument 2 is false. The loose form has 3
// numbers, then 4 booleans if command states are asked for, then 2 more if move states are asked
// for and the unit is an aircraft. So (id, false) returns 3 values, (id, false, true) returns 7,
// and (id, false, true, true) returns 9 for an aircraft but 7 for a ground unit.
int GetUnitStates(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, __func__, 1);
	if (unit == nullptr)
		return 0;
	const bool asTable = luaL_TarnelOpt<bool>(L, 2, true, __func__);
	// Arguments 3 and 4 take argument 2 as their default: the table form is complete unless a part
	// is switched off, and the loose form is short unless a part is switched on.
	const bool commandStates = luaL_TarnelOpt<bool>(L, 3, asTable, __func__);
	const bool moveStates = luaL_TarnelOpt<bool>(L, 4, asTable, __func__) && unit->moveType != nullptr;
	const bool repeat = (unit->commandAI != nullptr) && unit->commandAI->repeatOrders;
	// With move states switched off the default record is used, so the single test of air.aircraft
	// below covers both "not asked for" and "not an aircraft".
	const SAircraftStates air = moveStates ? AircraftStates(unit->moveType) : SAircraftStates();

	if (!asTable) {
		lua_pushnumber(L, static_cast<float>(unit->fireState));
		lua_pushnumber(L, static_cast<float>(unit->moveState));
		lua_pushnumber(L, AutoRepairLevel(*unit));
		// The count has to follow the pushes exactly, because Lua takes that many values from the
		// top of the stack as the results.
		int count = 3;
		if (commandStates) {
			for (const bool b : {repeat, unit->wantCloak, unit->activated, unit->useHighTrajectory})
				lua_pushboolean(L, b ? 1 : 0);
			count += 4;
		}
		// Without the command states these two booleans move up to places 4 and 5, so a script has
		// to read them by the flags it passed.
		if (air.aircraft) {
			lua_pushboolean(L, air.autoLand ? 1 : 0);
			lua_pushboolean(L, air.loopbackAttack ? 1 : 0);
			count += 2;
		}
		return count;
	}
	// Nine is the full set: 3 order states, 4 command states and 2 aircraft states.
	lua_createtable(L, 0, 9);
	LuaPushNamedNumber(L, "firestate", static_cast<float>(unit->fireState));
	LuaPushNamedNumber(L, "movestate", static_cast<float>(unit->moveState));
	LuaPushNamedNumber(L, "autorepairlevel", AutoRepairLevel(*unit));
	if (commandStates) {
		LuaPushNamedBool(L, "repeat", repeat);
		LuaPushNamedBool(L, "cloak", unit->wantCloak);
		LuaPushNamedBool(L, "active", unit->activated);
		LuaPushNamedBool(L, "trajectory", unit->useHighTrajectory);
	}
	if (air.aircraft) {
		LuaPushNamedBool(L, "autoland", air.autoLand);
		LuaPushNamedBool(L, "loopbackattack", air.loopbackAttack);
	}
	return 1;
}

// Writes the keys shared by every kind of move type into the table on top of the stack. Speeds are
// multiplied by frames per second: at 30 frames per second, 2 per frame would show as 60.
void PushCommonMoveData(lua_State* L, const AMoveType& mt)
{
	const float3& goal = mt.GetGoalPos();
	LuaPushNamedNumber(L, "maxSpeed", mt.GetMaxSpeed() * GAME_SPEED);
	LuaPushNamedNumber(L, "maxWantedSpeed", mt.GetMaxWantedSpeed() * GAME_SPEED);
	LuaPushNamedNumber(L, "goalx", goal.x);
	LuaPushNamedNumber(L, "goaly", goal.y);
	LuaPushNamedNumber(L, "goalz", goal.z);
	PushNamedState(L, "progressState", StateName(ProgressNames, static_cast<int>(mt.GetProgressState())));
}

// Adds the ground keys after the common ones. The three speeds are converted to per second, while
// turnRate, accRate and decRate are passed on in the move type's own units.
void PushGroundMoveData(lua_State* L, const CGroundMoveType& mt)
{
	LuaPushNamedString(L, "name", "ground");
	LuaPushNamedNumber(L, "turnRate", mt.turnRate);
	LuaPushNamedNumber(L, "accRate", mt.accRate);
	LuaPushNamedNumber(L, "decRate", mt.decRate);
	LuaPushNamedNumber(L, "maxReverseSpeed", mt.maxReverseSpeed * GAME_SPEED);
	LuaPushNamedNumber(L, "wantedSpeed", mt.wantedSpeed * GAME_SPEED);
	LuaPushNamedNumber(L, "currentSpeed", mt.currentSpeed * GAME_SPEED);
	LuaPushNamedNumber(L, "goalRadius", mt.GetGoalRadius(0.0f));
	const float3 curr = mt.currWayPoint;
	const float3 next = mt.nextWayPoint;
	LuaPushNamedNumber(L, "currwaypointx", curr.x);
	LuaPushNamedNumber(L, "currwaypointy", curr.y);
	LuaPushNamedNumber(L, "currwaypointz", curr.z);
	LuaPushNamedNumber(L, "nextwaypointx", next.x);
	LuaPushNamedNumber(L, "nextwaypointy", next.y);
	LuaPushNamedNumber(L, "nextwaypointz", next.z);
	// These last two keys are constant zeros and carry no state of the unit; they are present so
	// that a script reading them gets a number.
	LuaPushNamedNumber(L, "requestedSpeed", 0.0f);
	LuaPushNamedNumber(L, "pathFailures", 0.0f);
}

// Adds the keys of a hovering aircraft. Both state names can be absent, so a script has to expect
// nil for them.
void PushGunshipMoveData(lua_State* L, const CHoverAirMoveType& mt)
{
	LuaPushNamedString(L, "name", "gunship");
	LuaPushNamedNumber(L, "wantedHeight", mt.wantedHeight);
	LuaPushNamedBool(L, "collide", mt.collide);
	LuaPushNamedBool(L, "useSmoothMesh", mt.useSmoothMesh);
	PushNamedState(L, "aircraftState", StateName(AircraftNames, static_cast<int>(mt.aircraftState)));
	PushNamedState(L, "flyState", StateName(FlyNames, static_cast<int>(mt.flyState)));
	LuaPushNamedNumber(L, "goalDistance", mt.goalDistance);
	LuaPushNamedBool(L, "bankingAllowed", mt.bankingAllowed);
	LuaPushNamedNumber(L, "currentBank", mt.currentBank);
	LuaPushNamedNumber(L, "currentPitch", mt.currentPitch);
	LuaPushNamedNumber(L, "turnRate", mt.turnRate);
	LuaPushNamedNumber(L, "accRate", mt.accRate);
	LuaPushNamedNumber(L, "decRate", mt.decRate);
	LuaPushNamedNumber(L, "altitudeRate", mt.altitudeRate);
	// A constant, not a measured distance.
	LuaPushNamedNumber(L, "brakeDistance", -1.0f);
	LuaPushNamedBool(L, "dontLand", mt.dontLand);
	LuaPushNamedNumber(L, "maxDrift", mt.maxDrift);
}

// Adds the keys of a strafing aircraft. It shares the aircraft state names with the gunship but
// has no flyState.
void PushAirplaneMoveData(lua_State* L, const CStrafeAirMoveType& mt)
{
	LuaPushNamedString(L, "name", "airplane");
	PushNamedState(L, "aircraftState", StateName(AircraftNames, static_cast<int>(mt.aircraftState)));
	LuaPushNamedNumber(L, "wantedHeight", mt.wantedHeight);
	LuaPushNamedBool(L, "collide", mt.collide);
	LuaPushNamedBool(L, "useSmoothMesh", mt.useSmoothMesh);
	LuaPushNamedNumber(L, "myGravity", mt.myGravity);
	LuaPushNamedNumber(L, "maxBank", mt.maxBank);
	LuaPushNamedNumber(L, "maxPitch", mt.maxPitch);
	LuaPushNamedNumber(L, "turnRadius", mt.turnRadius);
	// The key "maxAcc" is filled from accRate, the same field the ground and gunship tables show
	// as "accRate".
	LuaPushNamedNumber(L, "maxAcc", mt.accRate);
	LuaPushNamedNumber(L, "maxAileron", mt.maxAileron);
	LuaPushNamedNumber(L, "maxElevator", mt.maxElevator);
	LuaPushNamedNumber(L, "maxRudder", mt.maxRudder);
}

int GetUnitMoveTypeData(lua_State* L)
{
	const CUnit* unit = LuaSyncedRead::ParseAllyUnit(L, __func__, 1);
	if (unit == nullptr)
		return 0;
	// The size is a hint that avoids regrowing the table. The largest set is the gunship's, with 6
	// common keys and 17 of its own, 23 in all.
	lua_createtable(L, 0, 26);
	const AMoveType* mt = unit->moveType;
	if (mt == nullptr) {
		// Nothing to read the common keys from: the kind alone.
		LuaPushNamedString(L, "name", "unknown");
		return 1;
	}
	PushCommonMoveData(L, *mt);
	// The casts are tried in turn and the first match adds its keys. Static and script types, and
	// a type matching none of the casts, add just their name to the common keys.
	if (const auto* ground = dynamic_cast<const CGroundMoveType*>(mt))
		PushGroundMoveData(L, *ground);
	else if (const auto* gunship = dynamic_cast<const CHoverAirMoveType*>(mt))
		PushGunshipMoveData(L, *gunship);
	else if (const auto* airplane = dynamic_cast<const CStrafeAirMoveType*>(mt))
		PushAirplaneMoveData(L, *airplane);
	else if (dynamic_cast<const CStaticMoveType*>(mt) != nullptr)
		LuaPushNamedString(L, "name", "static");
	else if (dynamic_cast<const CScriptMoveType*>(mt) != nullptr)
		LuaPushNamedString(L, "name", "script");
	else
		LuaPushNamedString(L, "name", "unknown");
	return 1;
}

/// The name of the team's leader, "AI@" before it when the team has skirmish AIs; empty
/// without a leader.
std::string OwnerName(int teamNum)
{
	// A negative leader means there is none, and the test on the next line keeps such a number
	// from being used for a player lookup.
	const int leader = teamHandler.Team(teamNum)->leader;
	const PlayerBase* player = (leader >= 0) ? luaPlayerHooks.player(leader) : nullptr;
	if (player == nullptr)
		return {};
	const bool byAI = !skirmishAIHandler.GetSkirmishAIsInTeam(teamNum, -1).empty();
	return byAI ? "AI@" + player->name : player->name;
}

// Picks one of three texts in a fixed order: the owner's name, the imitated definition's name and
// description for a decoy seen by a non-ally, or the unit's own tooltip.
int GetUnitTooltip(lua_State* L)
{
	// A unit whose type the reader may not know gives no value at all, which differs from the
	// empty string of a team without a leader.
	const CUnit* unit = LuaSyncedRead::ParseUnit(L, __func__, 1, LuaUtils::IsUnitTyped);
	if (unit == nullptr)
		return 0;
	std::string text;
	// The showPlayerName flag is read from the definition the reader is shown, whereas the decoy
	// comes from the unit's true definition. Allies of a decoy's owner skip the decoy text and get
	// the stored tooltip.
	const UnitDef* shown = LuaUtils::EffectiveUnitDef(L, unit);
	const UnitDef* decoy = unit->unitDef->decoyDef;
	if (shown != nullptr && shown->showPlayerName)
		text = OwnerName(unit->team);
	else if (decoy != nullptr && !LuaUtils::IsAllyUnit(L, unit))
		text = decoy->humanName + " - " + decoy->description;
	else
		text = unitToolTipMap.Get(unit->id);
	// Lua copies the bytes, so the local string may end with this function.
	lua_pushlstring(L, text.data(), text.size());
	return 1;
}
} // namespace

namespace LuaSyncedReadUnitStates {
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetUnitStates", GetUnitStates},
	    {"GetUnitMoveTypeData", GetUnitMoveTypeData},
	    {"GetUnitTooltip", GetUnitTooltip},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
} // namespace LuaSyncedReadUnitStates
