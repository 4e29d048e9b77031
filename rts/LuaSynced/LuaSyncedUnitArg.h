// The unit a read's numeric argument names, inline for the reads that scripts
// make for many units every frame (positions above all): the id read in place,
// the unit table, the reader's sight test and the radar error the reader sees
// on the unit's positions, without a call between them. Include from .cpp
// files only, as LuaSyncedStack.h. Thread of the calling state.
#pragma once

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaSynced/LuaUtilsUnitSight.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

namespace LuaSyncedUnitArg {
/// The unit of an argument that is no plain number: a numeric string names one too;
/// anything else raises "[caller] unitID (arg #index) not a number\n".
CUnit* ByConvertedArg(lua_State* L, const char* caller, int index);

/// The unit the argument names, seen or not; null for an id without a unit.
inline CUnit* ByArg(lua_State* L, const char* caller, int index)
{
	// Bounded by the unit table (GetUnit), not the summed team limits: the id pool hands
	// out ids above those.
	if (const lua_Number* id = LuaSyncedStack::PlainNumber(L, index)) [[likely]]
		return unitHandler->GetUnit(lua_number2int(*id));
	return ByConvertedArg(L, caller, index);
}

/// The unit when the reader sees it, in sight or on radar (LuaSyncedRead::ParseUnit).
inline CUnit* Seen(lua_State* L, const char* caller, int index)
{
	CUnit* unit = ByArg(L, caller, index);
	if (unit == nullptr)
		return nullptr;
	const LuaUtils::SObjectReader reader = LuaUtilsUnitSight::Reader(LuaSyncedStack::Context(L));
	return LuaUtilsUnitSight::UnitStatusTest(reader, unit, LuaUtilsUnitSight::IsVisible) ? unit : nullptr;
}

/// The offset the reader sees on the unit's positions: zero for an allied or full-read
/// reader, else the unit's error vector for the reader's ally team.
inline float3 RadarError(const luaContextData& access, const CUnit* unit)
{
	if (access.fullRead || (access.readAllyTeam >= 0 && unit->allyteam == access.readAllyTeam))
		return float3();
	return unit->GetErrorVector(access.readAllyTeam);
}
} // namespace LuaSyncedUnitArg
