// The read table's registration, its unit parsers and the unit state reads.
#include "LuaSynced/LuaSyncedPlayers.h"
#include "LuaSynced/LuaSyncedReadGame.h"
#include "LuaSynced/LuaSyncedReadFeatures.h"
#include "LuaSynced/LuaSyncedReadGround.h"
#include "LuaSynced/LuaSyncedReadPieces.h"
#include "LuaSynced/LuaSyncedReadProjectiles.h"
#include "LuaSynced/LuaSyncedRulesParams.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaSyncedReadUnitPosition.h"
#include "LuaSynced/LuaSyncedReadUnitCommands.h"
#include "LuaSynced/LuaSyncedReadUnitStates.h"
#include "LuaSynced/LuaSyncedReadUnitWeapons.h"

#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaSynced/LuaSyncedUnitArg.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "LuaSynced/LuaUtilsUnitSight.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"

#include <cstdint>

namespace {
// In the order the read table lists them; later entries of the same name replace earlier ones.
constexpr LuaSyncedArgs::SFunction readUnitsEntries[] = {
    {"ValidUnitID", LuaSyncedRead::ValidUnitID},
    {"GetAllUnits", LuaSyncedRead::GetAllUnits},
    {"GetTeamUnits", LuaSyncedRead::GetTeamUnits},
    {"GetTeamUnitsSorted", LuaSyncedRead::GetTeamUnitsSorted},
    {"GetTeamUnitsCounts", LuaSyncedRead::GetTeamUnitsCounts},
    {"GetTeamUnitsByDefs", LuaSyncedRead::GetTeamUnitsByDefs},
    {"GetTeamUnitDefCount", LuaSyncedRead::GetTeamUnitDefCount},
    {"GetTeamUnitCount", LuaSyncedRead::GetTeamUnitCount},
    {"GetUnitsInRectangle", LuaSyncedRead::GetUnitsInRectangle},
    {"GetUnitsInBox", LuaSyncedRead::GetUnitsInBox},
    {"GetUnitsInPlanes", LuaSyncedRead::GetUnitsInPlanes},
    {"GetUnitsInSphere", LuaSyncedRead::GetUnitsInSphere},
    {"GetUnitsInCylinder", LuaSyncedRead::GetUnitsInCylinder},
    {"GetUnitArrayCentroid", LuaSyncedRead::GetUnitArrayCentroid},
    {"GetUnitMapCentroid", LuaSyncedRead::GetUnitMapCentroid},
    {"GetUnitNearestAlly", LuaSyncedRead::GetUnitNearestAlly},
    {"GetUnitNearestEnemy", LuaSyncedRead::GetUnitNearestEnemy},
    {"GetClosestEnemyUnit", LuaSyncedRead::GetClosestEnemyUnit},
    {"GetUnitDefID", LuaSyncedRead::GetUnitDefID},
    {"GetUnitMoveDefID", LuaSyncedRead::GetUnitMoveDefID},
    {"GetUnitTeam", LuaSyncedRead::GetUnitTeam},
    {"GetUnitAllyTeam", LuaSyncedRead::GetUnitAllyTeam},
    {"GetUnitNeutral", LuaSyncedRead::GetUnitNeutral},
    {"GetUnitHealth", LuaSyncedRead::GetUnitHealth},
    {"GetUnitIsDead", LuaSyncedRead::GetUnitIsDead},
    {"GetUnitIsStunned", LuaSyncedRead::GetUnitIsStunned},
    {"GetUnitIsBeingBuilt", LuaSyncedRead::GetUnitIsBeingBuilt},
    {"GetUnitResources", LuaSyncedRead::GetUnitResources},
    {"GetUnitStorage", LuaSyncedRead::GetUnitStorage},
    {"GetUnitCosts", LuaSyncedRead::GetUnitCosts},
    {"GetUnitCostTable", LuaSyncedRead::GetUnitCostTable},
    {"GetUnitMetalExtraction", LuaSyncedRead::GetUnitMetalExtraction},
    {"GetUnitMaxRange", LuaSyncedRead::GetUnitMaxRange},
    {"GetUnitExperience", LuaSyncedRead::GetUnitExperience},
    {"GetUnitArmored", LuaSyncedRead::GetUnitArmored},
    {"GetUnitIsActive", LuaSyncedRead::GetUnitIsActive},
    {"GetUnitIsCloaked", LuaSyncedRead::GetUnitIsCloaked},
    {"GetUnitSeismicSignature", LuaSyncedRead::GetUnitSeismicSignature},
    {"GetUnitLeavesGhost", LuaSyncedRead::GetUnitLeavesGhost},
    {"GetUnitSelfDTime", LuaSyncedRead::GetUnitSelfDTime},
    {"GetUnitStockpile", LuaSyncedRead::GetUnitStockpile},
    {"GetUnitSensorRadius", LuaSyncedRead::GetUnitSensorRadius},
    {"GetUnitMass", LuaSyncedRead::GetUnitMass},
    {"GetUnitHarvestStorage", LuaSyncedRead::GetUnitHarvestStorage},
    {"GetUnitTransporter", LuaSyncedRead::GetUnitTransporter},
    {"GetUnitIsTransporting", LuaSyncedRead::GetUnitIsTransporting},
    {"GetUnitShieldState", LuaSyncedRead::GetUnitShieldState},
    {"GetUnitFlanking", LuaSyncedRead::GetUnitFlanking},
    {"GetUnitTravel", LuaSyncedRead::GetUnitTravel},
    {"GetUnitFuel", LuaSyncedRead::GetUnitFuel},
    {"GetUnitLastAttacker", LuaSyncedRead::GetUnitLastAttacker},
};

using LuaSyncedUnitArg::ByArg;

// Parses argument 1 and gives the unit back if Test lets the reader have it, else null. The test
// is a template argument, so it is fixed at compile time; ParseUnit with a test does the same for
// a test and index chosen at run time.
template <bool (*Test)(lua_State*, const CUnit*)> CUnit* ParseTested(lua_State* L, const char* caller)
{
	CUnit* unit = ByArg(L, caller, 1);
	// The null check has to come first, since the test is given the unit itself.
	return (unit != nullptr && Test(L, unit)) ? unit : nullptr;
}
// Visible, InLos and Allied are the three gates of the reads below. A null result covers both a
// missing unit and one the reader may not ask about, so the script cannot tell the two apart.
CUnit* Visible(lua_State* L, const char* caller)
{
	return ParseTested<LuaUtils::IsUnitVisible>(L, caller);
}
CUnit* InLos(lua_State* L, const char* caller)
{
	return ParseTested<LuaUtils::IsUnitInLos>(L, caller);
}
CUnit* Allied(lua_State* L, const char* caller)
{
	return ParseTested<LuaUtils::IsAllyUnit>(L, caller);
}

// Pushes the values in order and returns how many there were. A caller can return that count
// directly, or add the number of values it pushed before.
int PushNumbers(lua_State* L, std::initializer_list<float> values)
{
	for (const float value : values)
		lua_pushnumber(L, value);
	return static_cast<int>(values.size());
}
// Returns 1 so that a single boolean can be a whole answer or be added to a count.
int PushUnitBool(lua_State* L, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	return 1;
}
} // namespace

// Fills the table on top of the stack with the constants, then this group's functions, then the
// other groups'. Each step works on that same table, so each has to leave it on top.
bool LuaSyncedRead::PushEntries(lua_State* L)
{
	LuaPushNamedNumber(L, "ALL_UNITS", -1.0f);
	LuaPushNamedNumber(L, "MY_UNITS", -2.0f);
	LuaPushNamedNumber(L, "ALLY_UNITS", -3.0f);
	LuaPushNamedNumber(L, "ENEMY_UNITS", -4.0f);
	// A name registered here and again by a group below ends up with the later function, so moving
	// these calls could change which one a script gets.
	LuaSyncedArgs::RegisterFunctions(L, readUnitsEntries);
	LuaSyncedReadUnitPosition::PushEntries(L);
	LuaSyncedReadUnitWeapons::PushEntries(L);
	LuaSyncedReadUnitStates::PushEntries(L);
	LuaSyncedReadUnitCommands::PushEntries(L);
	LuaSyncedReadGround::PushEntries(L);
	LuaSyncedReadFeatures::PushEntries(L);
	LuaSyncedReadPieces::PushEntries(L);
	LuaSyncedReadProjectiles::PushEntries(L);
	LuaSyncedReadGame::PushEntries(L);
	LuaSyncedPlayers::PushReadEntries(L);
	LuaSyncedRulesParams::PushReadEntries(L);
	// The result is false if either filler fails. When the first fails the second is not run,
	// though the entries above are already in the table.
	return LuaFillerRegistry::Fill(LuaFillerSlot::MetalMapRead, L) && LuaFillerRegistry::Fill(LuaFillerSlot::PathFinder, L);
}

[[gnu::noinline]] CUnit* LuaSyncedUnitArg::ByConvertedArg(lua_State* L, const char* caller, int index)
{
	// lua_isnumber also accepts a string that reads as a number, and lua_tointeger converts it
	// below. For anything else luaL_error leaves the function and does not return.
	if (!lua_isnumber(L, index))
		luaL_error(L, "[%s] unitID (arg #%d) not a number\n", caller, index);
	return unitHandler->GetUnit(lua_tointeger(L, index));
}

CUnit* LuaSyncedRead::ParseUnit(lua_State* L, const char* caller, int index)
{
	// the sight test inline: most reads parse their unit here
	return LuaSyncedUnitArg::Seen(L, caller, index);
}

// Gives the unit just to readers allied with it. The weapon and state reads use this with their
// own argument index, while Allied serves the reads here that take argument 1.
CUnit* LuaSyncedRead::ParseAllyUnit(lua_State* L, const char* caller, int index)
{
	CUnit* unit = ByArg(L, caller, index);
	return (unit != nullptr && LuaUtils::IsAllyUnit(L, unit)) ? unit : nullptr;
}

// Raises an error for an argument that is not a number, but gives null for a number that names no
// feature or one the reader cannot see.
CFeature* LuaSyncedRead::ParseFeature(lua_State* L, const char* caller, int index)
{
	if (!lua_isnumber(L, index))
		luaL_error(L, "[%s] featureID (arg #%d) not a number\n", caller, index);
	CFeature* feature = featureHandler->GetFeature(lua_tointeger(L, index));
	return (feature != nullptr && LuaUtils::IsFeatureVisible(L, feature)) ? feature : nullptr;
}

CProjectile* LuaSyncedRead::ParseProjectile(lua_State* L, const char* /*caller*/, int index)
{
	// luaL_checkint raises its own error for a bad argument, which is why the caller's name is not
	// used here.
	CProjectile* p = projectileHandler.GetProjectile(luaL_checkint(L, index), true);
	// Unsynced projectiles are refused before visibility is asked, so this parser hands out synced
	// ones alone.
	return (p != nullptr && p->synced && LuaUtils::IsProjectileVisible(L, p)) ? p : nullptr;
}

CUnit* LuaSyncedRead::ParseUnit(lua_State* L, const char* caller, int index, bool (*test)(lua_State*, const CUnit*))
{
	CUnit* unit = ByArg(L, caller, index);
	return (unit != nullptr && test(L, unit)) ? unit : nullptr;
}

// Always returns one boolean. A unit the reader's sight test refuses counts as not valid, the same
// as a number without a unit.
int LuaSyncedRead::ValidUnitID(lua_State* L)
{
	// Values that are not numbers are answered here with false, before the argument parser is
	// reached.
	if (!lua_isnumber(L, 1))
		return PushUnitBool(L, false);
	return PushUnitBool(L, ParseUnit(L, __func__, 1) != nullptr);
}

// Allies get the true definition. Others have to know the unit's type and then get the effective
// definition, so a decoy need not show its real id.
int LuaSyncedRead::GetUnitDefID(lua_State* L)
{
	const CUnit* unit = Visible(L, __func__);
	if (unit == nullptr)
		return 0;
	// This has to come before the typed test and the effective definition, so that an ally's
	// answer depends on neither.
	if (LuaUtils::IsAllyUnit(L, unit))
		return PushNumbers(L, {static_cast<float>(unit->unitDef->id)});
	if (!LuaUtils::IsUnitTyped(L, unit))
		return 0;
	return PushNumbers(L, {static_cast<float>(LuaUtils::EffectiveUnitDef(L, unit)->id)});
}

// Returns the path type number and the name of the movement definition.
int LuaSyncedRead::GetUnitMoveDefID(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	// A visible unit without a movement definition answers false, which lets a script tell it from
	// a unit it cannot see, for which there is no value.
	if (unit->moveDef == nullptr)
		return PushUnitBool(L, false);
	lua_pushnumber(L, static_cast<float>(unit->moveDef->pathType));
	lua_pushlstring(L, unit->moveDef->name.data(), unit->moveDef->name.size());
	return 2;
}

int LuaSyncedRead::GetUnitTeam(lua_State* L)
{
	const CUnit* unit = Visible(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {static_cast<float>(unit->team)});
}

int LuaSyncedRead::GetUnitAllyTeam(lua_State* L)
{
	const CUnit* unit = Visible(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {static_cast<float>(unit->allyteam)});
}

int LuaSyncedRead::GetUnitNeutral(lua_State* L)
{
	const CUnit* unit = Visible(L, __func__);
	return (unit == nullptr) ? 0 : PushUnitBool(L, unit->neutral);
}

// Returns health, maximum health, paralyze damage, capture progress and build progress. For
// enemies the first three may be hidden or scaled to fit a decoy, while the two progress values
// stay as they are.
int LuaSyncedRead::GetUnitHealth(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	const UnitDef* def = unit->unitDef;
	const bool enemy = LuaUtils::IsEnemyUnit(L, unit);
	// The three nils hold the places of the hidden values, so capture and build progress remain
	// results 4 and 5.
	if (enemy && def->hideDamage) {
		lua_pushnil(L);
		lua_pushnil(L);
		lua_pushnil(L);
		return 3 + PushNumbers(L, {unit->captureProgress, unit->buildProgress});
	}
	// The scale maps the true health onto the imitated definition. With 2000 real and 500 imitated
	// health it is 0.25, so an enemy sees a unit at 1000 of 2000 as 250 of 500. Paralyze damage is
	// scaled too, which keeps its ratio to health.
	float scale = 1.0f;
	// A definition without health would divide by zero; such a decoy shows the true values.
	if (enemy && def->decoyDef != nullptr && def->health > 0.0f)
		scale = def->decoyDef->health / def->health;
	return PushNumbers(L, {unit->health * scale, unit->maxHealth * scale, unit->paralyzeDamage * scale,
	                       unit->captureProgress, unit->buildProgress});
}

int LuaSyncedRead::GetUnitIsDead(lua_State* L)
{
	const CUnit* unit = Visible(L, __func__);
	return (unit == nullptr) ? 0 : PushUnitBool(L, unit->isDead);
}

// Returns three booleans: stunned or under construction, stunned, under construction. The first is
// true for an unfinished unit even if nothing has stunned it.
int LuaSyncedRead::GetUnitIsStunned(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	PushUnitBool(L, unit->stunned || unit->beingBuilt);
	PushUnitBool(L, unit->stunned);
	return 2 + PushUnitBool(L, unit->beingBuilt);
}

int LuaSyncedRead::GetUnitIsBeingBuilt(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	PushUnitBool(L, unit->beingBuilt);
	// PushNumbers adds its own count, so the 1 stands for the boolean pushed just before. Other
	// reads here add up their results in the same way.
	return 1 + PushNumbers(L, {unit->buildProgress});
}

// Returns metal made, metal used, energy made and energy used, so the two resources come as pairs
// and not as two make and two use values.
int LuaSyncedRead::GetUnitResources(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	if (unit == nullptr)
		return 0;
	return PushNumbers(L, {unit->resourcesMake.metal, unit->resourcesUse.metal, unit->resourcesMake.energy,
	                       unit->resourcesUse.energy});
}

int LuaSyncedRead::GetUnitStorage(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {unit->storage.metal, unit->storage.energy});
}

// The build time comes first here, followed by metal and energy.
int LuaSyncedRead::GetUnitCosts(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {unit->buildTime, unit->cost.metal, unit->cost.energy});
}

// Gives the same three values as GetUnitCosts, but with metal and energy in a table and the build
// time as a second result.
int LuaSyncedRead::GetUnitCostTable(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	lua_createtable(L, 0, 2);
	LuaPushNamedNumber(L, "metal", unit->cost.metal);
	LuaPushNamedNumber(L, "energy", unit->cost.energy);
	return 1 + PushNumbers(L, {unit->buildTime});
}

int LuaSyncedRead::GetUnitMetalExtraction(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	// A unit whose definition extracts no metal gives no value, so a result of 0 means an
	// extractor that gets nothing at the moment.
	if (unit == nullptr || unit->unitDef->extractsMetal == 0.0f)
		return 0;
	return PushNumbers(L, {unit->metalExtract});
}

int LuaSyncedRead::GetUnitMaxRange(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {unit->maxRange});
}

int LuaSyncedRead::GetUnitExperience(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {unit->experience, unit->limExperience});
}

// Returns whether the armored state is on, then the multiplier, which is given in both states.
int LuaSyncedRead::GetUnitArmored(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	PushUnitBool(L, unit->armoredState);
	return 1 + PushNumbers(L, {unit->armoredMultiple});
}

int LuaSyncedRead::GetUnitIsActive(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	return (unit == nullptr) ? 0 : PushUnitBool(L, unit->activated);
}

int LuaSyncedRead::GetUnitIsCloaked(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushUnitBool(L, unit->isCloaked);
}

int LuaSyncedRead::GetUnitSeismicSignature(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {unit->seismicSignature});
}

int LuaSyncedRead::GetUnitLeavesGhost(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushUnitBool(L, unit->leavesGhost);
}

int LuaSyncedRead::GetUnitSelfDTime(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {static_cast<float>(unit->selfDCountdown)});
}

// Returns the stockpiled count, the queued count and the build progress of the next one. A unit
// without a stockpile weapon gives no value, not zeros.
int LuaSyncedRead::GetUnitStockpile(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	if (unit == nullptr || unit->stockpileWeapon == nullptr)
		return 0;
	const CWeapon* weapon = unit->stockpileWeapon;
	return PushNumbers(L, {static_cast<float>(weapon->numStockpiled), static_cast<float>(weapon->numStockpileQued),
	                       weapon->buildPercent});
}

// Finds one sensor radius by its name. The unit is tested first, so for a unit the reader is not
// allied with the name is not read and even a wrong one raises no error.
int LuaSyncedRead::GetUnitSensorRadius(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	if (unit == nullptr)
		return 0;
	size_t length = 0;
	const char* type = luaL_checklstring(L, 2, &length);
	const uint32_t hash = Djb2Hash(type, length);
	// The table is built on each call because it pairs the fixed names with this unit's current
	// radii.
	const struct {
		SDjb2Key key;
		int radius;
	} radii[] = {
	    {"los", unit->losRadius},           {"airLos", unit->airLosRadius},        {"radar", unit->radarRadius},
	    {"sonar", unit->sonarRadius},       {"seismic", unit->seismicRadius},      {"radarJammer", unit->jammerRadius},
	    {"sonarJammer", unit->sonarJamRadius},
	};
	for (const auto& r : radii) {
		// The hash is given along with the text and its length, so it need not decide the match
		// alone.
		if (r.key.Matches(hash, type, length))
			return PushNumbers(L, {static_cast<float>(r.radius)});
	}
	// luaL_error does not return; the return statement just gives the function an end on this
	// path. An unknown sensor name is thus an error, unlike an unknown key in GetUnitFlanking.
	return luaL_error(L, "[%s] unknown sensor type \"%s\"", __func__, type);
}

int LuaSyncedRead::GetUnitMass(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	return (unit == nullptr) ? 0 : PushNumbers(L, {unit->mass});
}

// Returns stored and maximum metal, then stored and maximum energy.
int LuaSyncedRead::GetUnitHarvestStorage(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	if (unit == nullptr)
		return 0;
	return PushNumbers(L, {unit->harvested.metal, unit->harvestStorage.metal, unit->harvested.energy,
	                       unit->harvestStorage.energy});
}

int LuaSyncedRead::GetUnitTransporter(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr || unit->transporter == nullptr)
		return 0;
	return PushNumbers(L, {static_cast<float>(unit->transporter->id)});
}

int LuaSyncedRead::GetUnitIsTransporting(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	// A unit that is no transport gives no value, while an empty transport gives an empty table.
	if (unit == nullptr || !unit->unitDef->IsTransportUnit())
		return 0;
	lua_createtable(L, static_cast<int>(unit->transportedUnits.size()), 0);
	int n = 0;
	for (const CUnit::TransportedUnit& tu : unit->transportedUnits) {
		lua_pushnumber(L, static_cast<float>(tu.unit->id));
		// The counter is raised before it is used, so the first id lands at index 1 as Lua arrays
		// expect.
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

// Returns the enabled state as the number 1 or 0, not as a boolean, and then the current shield
// power.
int LuaSyncedRead::GetUnitShieldState(lua_State* L)
{
	const CUnit* unit = InLos(L, __func__);
	if (unit == nullptr)
		return 0;
	// Numbers count from 1; any number that names no weapon means the unit's own shield.
	const int weaponNum = luaL_TarnelOpt<int>(L, 2, -1, __func__);
	const CWeapon* weapon = unit->shieldWeapon;
	// The upper bound is compared as size_t, which is sound because the first test has ruled out
	// negative numbers. With 3 weapons, number 2 reads weapons[1], and 5 keeps the unit's shield
	// weapon.
	if (weaponNum >= 1 && static_cast<size_t>(weaponNum) <= unit->weapons.size())
		weapon = unit->weapons[weaponNum - 1];
	// A valid number that names a weapon other than a shield gives null here and so no value;
	// there is no fallback to the unit's shield. A unit without a shield weapon ends the same way,
	// as the cast of null is null.
	const auto* shield = dynamic_cast<const CPlasmaRepulser*>(weapon);
	if (shield == nullptr)
		return 0;
	return PushNumbers(L, {shield->isEnabled ? 1.0f : 0.0f, shield->curPower});
}

// Without a key it returns eight values: mode, mobility added, minimum and maximum damage, the
// three direction components and the current mobility. A key picks one part, "dir" giving three
// numbers. The current mobility has no key of its own.
int LuaSyncedRead::GetUnitFlanking(lua_State* L)
{
	const CUnit* unit = Allied(L, __func__);
	if (unit == nullptr)
		return 0;
	// The unit stores the middle and half the spread, from which the limits follow. An average of
	// 1.4 with a difference of 0.5 gives 0.9 and 1.9.
	const float minDamage = unit->flankingBonusAvgDamage - unit->flankingBonusDifDamage;
	const float maxDamage = unit->flankingBonusAvgDamage + unit->flankingBonusDifDamage;
	const float3& dir = unit->flankingBonusDir;
	if (lua_isnoneornil(L, 2)) {
		return PushNumbers(L, {static_cast<float>(unit->flankingBonusMode), unit->GetFlankingBonusMobilityAdd(), minDamage,
		                       maxDamage, dir.x, dir.y, dir.z, unit->GetFlankingBonusMobility()});
	}
	// Checking for a real string keeps lua_tolstring from turning a number on the stack into text,
	// which it would do in place. Other types give no value.
	if (lua_type(L, 2) != LUA_TSTRING)
		return 0;
	size_t length = 0;
	const char* key = lua_tolstring(L, 2, &length);
	const uint32_t hash = Djb2Hash(key, length);
	if (SDjb2Key("mode").Matches(hash, key, length))
		return PushNumbers(L, {static_cast<float>(unit->flankingBonusMode)});
	if (SDjb2Key("dir").Matches(hash, key, length))
		return PushNumbers(L, {dir.x, dir.y, dir.z});
	if (SDjb2Key("moveFactor").Matches(hash, key, length))
		return PushNumbers(L, {unit->GetFlankingBonusMobilityAdd()});
	if (SDjb2Key("minDamage").Matches(hash, key, length))
		return PushNumbers(L, {minDamage});
	if (SDjb2Key("maxDamage").Matches(hash, key, length))
		return PushNumbers(L, {maxDamage});
	return 0;
}

// Answers two constant zeros without reading its arguments, so the result is the same for every
// unit and even without one.
int LuaSyncedRead::GetUnitTravel(lua_State* L)
{
	return PushNumbers(L, {0.0f, 0.0f});
}

// Like GetUnitTravel, a constant that does not depend on the argument.
int LuaSyncedRead::GetUnitFuel(lua_State* L)
{
	return PushNumbers(L, {0.0f});
}

int LuaSyncedRead::GetUnitLastAttacker(lua_State* L)
{
	const CUnit* unit = Visible(L, __func__);
	// The attacker needs its own visibility test: seeing the unit that was hit does not entitle
	// the reader to the id of the one that hit it. The null check precedes that test because the
	// attacker may be unset.
	if (unit == nullptr || unit->lastAttacker == nullptr || !LuaUtils::IsUnitVisible(L, unit->lastAttacker))
		return 0;
	return PushNumbers(L, {static_cast<float>(unit->lastAttacker->id)});
}
