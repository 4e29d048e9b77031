/*
 * Decides what a Lua state may learn about units, features and projectiles, and pushes attacker
 * and command data for it. The tests start from a reader taken from the state's context: an ally
 * team and a full-read flag. A negative ally team means the reader belongs to no side, and the
 * flag then usually decides. The attacker functions combine these tests with the sight status and
 * push nil for what the reader may not know, keeping the number of values constant.
 */
#include "LuaSynced/LuaUtilsObjects.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaSyncedStack.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsUnitSight.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <cstddef>

namespace {
using SReader = LuaUtils::SObjectReader;

SReader Reader(lua_State* L)
{
	return LuaUtilsUnitSight::Reader(LuaSyncedStack::Context(L));
}
} // namespace

namespace LuaUtils {
// No argument means the reader's own ally team. A reader on ally team 1 may pass 1 or -1, while 0
// raises an error; a full reader may also pass -2 or any valid ally team.
int GetEffectiveLosAllyTeam(lua_State* L, int index)
{
	const SReader reader = Reader(L);
	if (lua_isnoneornil(L, index))
		return reader.allyTeam;
	const int allyTeam = luaL_TarnelOpt<int>(L, index, -3, "GetEffectiveLosAllyTeam");
	if (allyTeam == -1)
		return allyTeam;
	if (reader.fullRead) {
		if (allyTeam == -2 || teamHandler.ValidAllyTeam(allyTeam))
			return allyTeam;
	} else if (allyTeam == reader.allyTeam) {
		return allyTeam;
	}
	// Raises a Lua error and does not come back; the return only satisfies the signature.
	return luaL_argerror(L, index, "Invalid allyTeam");
}

bool IsAlliedTeam(lua_State* L, int team)
{
	const SReader reader = Reader(L);
	if (reader.allyTeam < 0)
		return reader.fullRead;
	// Validity is tested first, so AllyTeamOf is not asked about a team number that does not
	// exist.
	return teamHandler.ValidTeam(team) && teamHandler.AllyTeamOf(team) == reader.allyTeam;
}

bool IsAlliedAllyTeam(lua_State* L, int allyTeam)
{
	const SReader reader = Reader(L);
	if (reader.allyTeam < 0)
		return reader.fullRead;
	return allyTeam == reader.allyTeam;
}

bool IsAllyUnit(lua_State* L, const CUnit* unit)
{
	return IsAlliedAllyTeam(L, unit->allyteam);
}

// The exact opposite of IsAllyUnit, also for a reader without a side: with full read no unit is an
// enemy, without it every unit is.
bool IsEnemyUnit(lua_State* L, const CUnit* unit)
{
	const SReader reader = Reader(L);
	if (reader.allyTeam < 0)
		return !reader.fullRead;
	return unit->allyteam != reader.allyTeam;
}

bool SObjectReader::IsUnitVisible(const CUnit* unit) const
{
	return LuaUtilsUnitSight::UnitStatusTest(*this, unit, LuaUtilsUnitSight::IsVisible);
}

bool SObjectReader::IsUnitInLos(const CUnit* unit) const
{
	return LuaUtilsUnitSight::UnitStatusTest(*this, unit, LuaUtilsUnitSight::IsInLos);
}

// Lets a caller fetch the reader once and test many units through its methods, instead of looking
// up the context for each unit.
SObjectReader ObjectReader(lua_State* L)
{
	return Reader(L);
}

bool IsUnitVisible(lua_State* L, const CUnit* unit)
{
	return LuaUtilsUnitSight::UnitStatusTest(Reader(L), unit, LuaUtilsUnitSight::IsVisible);
}

bool IsUnitInLos(lua_State* L, const CUnit* unit)
{
	return LuaUtilsUnitSight::UnitStatusTest(Reader(L), unit, LuaUtilsUnitSight::IsInLos);
}

bool IsUnitTyped(lua_State* L, const CUnit* unit)
{
	return LuaUtilsUnitSight::UnitStatusTest(Reader(L), unit, LuaUtilsUnitSight::IsTyped);
}

bool IsFeatureVisible(lua_State* L, const CFeature* feature)
{
	const SReader reader = Reader(L);
	// Full read is asked first here, so it wins even when the reader has an ally team.
	if (reader.fullRead)
		return true;
	if (reader.allyTeam < 0)
		return false;
	return feature->IsInLosForAllyTeam(reader.allyTeam);
}

bool IsProjectileVisible(lua_State* L, const CProjectile* projectile)
{
	const SReader reader = Reader(L);
	if (reader.allyTeam < 0)
		return reader.fullRead;
	if (projectile->allyteamID == reader.allyTeam)
		return true;
	// Global sight is part of the answer there; without a handler nothing is seen.
	return losHandler != nullptr && losHandler->InLos(projectile->pos, reader.allyTeam);
}

// Readers on other sides get the decoy's definition where there is one, so a disguised unit does
// not give itself away. The result is null when the unit has no definition.
const UnitDef* EffectiveUnitDef(lua_State* L, const CUnit* unit)
{
	const UnitDef* def = unit->unitDef;
	if (IsAllyUnit(L, unit))
		return def;
	return (def != nullptr && def->decoyDef != nullptr) ? def->decoyDef : def;
}

// Pushes exactly one value: a definition id, or nil if the reader has not identified the unit. A
// known enemy decoy still shows the id of what it imitates.
void PushAttackerDef(lua_State* L, const CUnit& unit)
{
	const SReader reader = Reader(L);
	const bool known =
	    reader.fullRead || unit.allyteam == reader.allyTeam ||
	    (reader.allyTeam >= 0 && LuaUtilsUnitSight::IsTyped(LuaUtilsUnitSight::LosStatus(&unit, reader.allyTeam)));
	const UnitDef* def = known ? EffectiveUnitDef(L, &unit) : nullptr;
	if (def == nullptr) {
		lua_pushnil(L);
		return;
	}
	lua_pushnumber(L, static_cast<lua_Number>(def->id));
}

void PushAttackerDef(lua_State* L, const CUnit* unit)
{
	if (unit == nullptr) {
		lua_pushnil(L);
		return;
	}
	PushAttackerDef(L, *unit);
}

// Pushes three values in every case. The id and team need only sight of the unit, while the
// definition has its own stricter check in PushAttackerDef, so the middle value alone can be nil.
void PushAttackerInfo(lua_State* L, const CUnit* unit)
{
	const SReader reader = Reader(L);
	const bool seen =
	    unit != nullptr &&
	    (reader.fullRead || unit->allyteam == reader.allyTeam ||
	     (reader.allyTeam >= 0 && LuaUtilsUnitSight::IsVisible(LuaUtilsUnitSight::LosStatus(unit, reader.allyTeam))));
	if (!seen) {
		lua_pushnil(L);
		lua_pushnil(L);
		lua_pushnil(L);
		return;
	}
	lua_pushnumber(L, static_cast<lua_Number>(unit->id));
	PushAttackerDef(L, *unit);
	lua_pushnumber(L, static_cast<lua_Number>(unit->team));
}

// Applies no sight test and no decoy, so the real definition id goes out; the unit must have a
// definition. The returned 7 must match the number of values pushed.
int PushUnitAndCommand(lua_State* L, const CUnit* unit, const Command& cmd)
{
	lua_pushnumber(L, static_cast<lua_Number>(unit->id));
	lua_pushnumber(L, static_cast<lua_Number>(unit->unitDef->id));
	lua_pushnumber(L, static_cast<lua_Number>(unit->team));
	lua_pushnumber(L, static_cast<lua_Number>(cmd.GetID()));
	PushCommandParamsTable(L, cmd, false);
	PushCommandOptionsTable(L, cmd, false);
	lua_pushnumber(L, static_cast<lua_Number>(cmd.GetTag()));
	return 7;
}
} // namespace LuaUtils
