// Registration of the unit-tuning control functions into the control table.
#include "LuaSynced/LuaSyncedCtrlUnits.h"

#include "lib/lua/include/lua.h"

namespace {
// Pairs the name a script sees with the C function behind it. The two are written separately in
// each row, so the compiler cannot notice a misspelt string or a name set beside the wrong
// function.
struct SCtrlUnitsEntry {
	const char* name;
	lua_CFunction func;
};

using C = LuaSyncedCtrlUnits;
// A function declared in the class stays out of this table until it has a row here, and nothing
// fails to build when the row is missing. Static member functions convert to lua_CFunction because
// they take no object, which also lets the whole array be a compile-time constant. Names must stay
// unique: with a duplicate, the later row would replace the earlier one in the Lua table.
constexpr SCtrlUnitsEntry ctrlUnitsEntries[] = {
    {"SetUnitCosts", C::SetUnitCosts},
    {"SetUnitResourcing", C::SetUnitResourcing},
    {"SetUnitStorage", C::SetUnitStorage},
    {"SetUnitHarvestStorage", C::SetUnitHarvestStorage},
    {"SetUnitHealth", C::SetUnitHealth},
    {"SetUnitMaxHealth", C::SetUnitMaxHealth},
    {"SetUnitExperience", C::SetUnitExperience},
    {"AddUnitExperience", C::AddUnitExperience},
    {"AddUnitResource", C::AddUnitResource},
    {"UseUnitResource", C::UseUnitResource},
    {"SetUnitMetalExtraction", C::SetUnitMetalExtraction},
    {"SetUnitBuildSpeed", C::SetUnitBuildSpeed},
    {"SetUnitBuildParams", C::SetUnitBuildParams},
    {"SetUnitNanoPieces", C::SetUnitNanoPieces},
    {"SetUnitLosMask", C::SetUnitLosMask},
    {"SetUnitLosState", C::SetUnitLosState},
    {"SetUnitCloak", C::SetUnitCloak},
    {"SetUnitStealth", C::SetUnitStealth},
    {"SetUnitSonarStealth", C::SetUnitSonarStealth},
    {"SetUnitSeismicSignature", C::SetUnitSeismicSignature},
    {"SetUnitLeavesGhost", C::SetUnitLeavesGhost},
    {"SetUnitAlwaysVisible", C::SetUnitAlwaysVisible},
    {"SetUnitUseAirLos", C::SetUnitUseAirLos},
    {"SetUnitSensorRadius", C::SetUnitSensorRadius},
    {"SetUnitPosErrorParams", C::SetUnitPosErrorParams},
    {"AddUnitSeismicPing", C::AddUnitSeismicPing},
    {"SetUnitNeutral", C::SetUnitNeutral},
    {"AddObjectDecal", C::AddObjectDecal},
    {"RemoveObjectDecal", C::RemoveObjectDecal},
    {"SetUnitStockpile", C::SetUnitStockpile},
    {"SetUnitUseWeapons", C::SetUnitUseWeapons},
    {"SetUnitWeaponState", C::SetUnitWeaponState},
    {"SetUnitWeaponDamages", C::SetUnitWeaponDamages},
    {"SetUnitMaxRange", C::SetUnitMaxRange},
    {"SetUnitShieldState", C::SetUnitShieldState},
    {"SetUnitShieldRechargeDelay", C::SetUnitShieldRechargeDelay},
    {"SetUnitArmored", C::SetUnitArmored},
    {"SetUnitFlanking", C::SetUnitFlanking},
    {"SetUnitTarget", C::SetUnitTarget},
    {"UnitWeaponFire", C::UnitWeaponFire},
    {"UnitWeaponHoldFire", C::UnitWeaponHoldFire},
    {"AddUnitDamage", C::AddUnitDamage},
    {"SetUnitMoveGoal", C::SetUnitMoveGoal},
    {"SetUnitLandGoal", C::SetUnitLandGoal},
    {"ClearUnitGoal", C::ClearUnitGoal},
    {"SetUnitCrashing", C::SetUnitCrashing},
    {"SetUnitTravel", C::SetUnitTravel},
    {"SetUnitFuel", C::SetUnitFuel},
    {"GetUnitPhysicalState", C::GetUnitPhysicalState},
    {"SetUnitPhysicalStateBit", C::SetUnitPhysicalStateBit},
    {"ForceUnitCollisionUpdate", C::ForceUnitCollisionUpdate},
    {"AddUnitImpulse", C::AddUnitImpulse},
    {"SetUnitPosition", C::SetUnitPosition},
    {"SetUnitVelocity", C::SetUnitVelocity},
    {"SetUnitRotation", C::SetUnitRotation},
    {"SetUnitDirection", C::SetUnitDirection},
    {"SetUnitHeadingAndUpDir", C::SetUnitHeadingAndUpDir},
    {"SetUnitPhysics", C::SetUnitPhysics},
    {"SetUnitMass", C::SetUnitMass},
    {"SetUnitBlocking", C::SetUnitBlocking},
    {"SetUnitMidAndAimPos", C::SetUnitMidAndAimPos},
    {"SetUnitRadiusAndHeight", C::SetUnitRadiusAndHeight},
    {"SetUnitBuildeeRadius", C::SetUnitBuildeeRadius},
    {"SetUnitCollisionVolumeData", C::SetUnitCollisionVolumeData},
    {"SetUnitPieceCollisionVolumeData", C::SetUnitPieceCollisionVolumeData},
    {"SetUnitPieceVisible", C::SetUnitPieceVisible},
    {"SetUnitPieceParent", C::SetUnitPieceParent},
    {"SetUnitPieceMatrix", C::SetUnitPieceMatrix},
    {"CallCOBScript", C::CallCOBScript},
    {"GetCOBScriptID", C::GetCOBScriptID},
    {"UnitAttach", C::UnitAttach},
    {"UnitDetach", C::UnitDetach},
    {"UnitDetachFromAir", C::UnitDetachFromAir},
    {"SetUnitLoadingTransport", C::SetUnitLoadingTransport},
    {"SetFactoryBuggerOff", C::SetFactoryBuggerOff},
    {"BuggerOff", C::BuggerOff},
};
} // namespace

// Expects the target table at index -1 on entry and leaves it there, so calls that fill the same
// table can follow one another. Each row needs two free stack slots for a moment, and a value
// already stored under one of these names is overwritten.
void LuaSyncedCtrlUnits::PushEntries(lua_State* L)
{
	for (const SCtrlUnitsEntry& entry : ctrlUnitsEntries) {
		// Lua makes its own copy of the string, so the table entry does not depend on the literal.
		lua_pushstring(L, entry.name);
		lua_pushcfunction(L, entry.func);
		// With the name and the function pushed, the table has moved from -1 to -3. The raw store
		// pops both, so the next row finds the table at -1 again, and it bypasses any __newindex
		// metamethod.
		lua_rawset(L, -3);
	}
}
