// The call-ins about units, features, projectiles and explosions. Each runs
// its filters (watch bits, sight) before any Lua work, so an event nobody
// watches costs a bit test; then it pushes the event's values and reads the
// answers the engine uses. Main thread only.
#include "LuaSynced/LuaHandle.h"

#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Log/ILog.h"

namespace {
// Frame of the last deprecation line of each collision call-in, shared by all
// handles so that one line per frame is logged however many handles answer.
int unitUnitCollisionStamp = -1;
// Kept apart from the unit-unit stamp, so a line logged for one collision call-in does not silence
// the other in the same frame.
int unitFeatureCollisionStamp = -1;

// Turns any integer an event carries into a Lua number, be it an id, a team, a count or a weapon
// number; it is not limited to units.
void PushUnitNumber(lua_State* L, int value)
{
	lua_pushnumber(L, static_cast<lua_Number>(value));
}

// A unit without a definition yields -1, so scripts still receive a number in that position and
// the later arguments do not shift.
int UnitDefId(const CUnit* unit)
{
	return unit->unitDef != nullptr ? unit->unitDef->id : -1;
}

// Unit id, definition id and team: the opening values of most unit call-ins.
int PushUnit(lua_State* L, const CUnit* unit)
{
	// Scripts read these by position, so the order id, definition, team must stay. Callers that
	// push more values add their own number to the 3 returned here.
	PushUnitNumber(L, unit->id);
	PushUnitNumber(L, UnitDefId(unit));
	PushUnitNumber(L, unit->team);
	return 3;
}

// Gives -1 for a projectile that no weapon fired, such as a thrown piece, and also for a weapon
// projectile that has no definition.
int WeaponDefIdOf(const CProjectile* projectile)
{
	// The weapon flag has to be tested before the cast below: static_cast checks nothing at run
	// time, and the flag is what marks the object as a CWeaponProjectile.
	if (!projectile->weapon)
		return -1;
	const WeaponDef* def = static_cast<const CWeaponProjectile*>(projectile)->GetWeaponDef();
	return def != nullptr ? def->id : -1;
}

// The caller passes the stamp of its own call-in by reference, and it is updated here. After a
// line in frame 100 the stamp is 100, so further answers in that frame return early, while one in
// frame 101 is logged again. The starting value -1 lets frame 0 log.
void LogCollisionDeprecation(int& stamp, const char* callIn)
{
	if (stamp >= gs->frameNum)
		return;
	stamp = gs->frameNum;
	LOG_L(L_ERROR, "[%s] return value is deprecated and ignored.", callIn);
}
} // namespace

// Shared body of the call-ins whose only arguments are the three values of PushUnit.
void CLuaHandle::UnitCallIn(const LuaHashString& name, const CUnit* unit)
{
	CheckStackRoom(L, 26, "UnitCallIn");
	// The lambda's result is the number of arguments pushed, here and in the methods below. It has
	// to equal the real number of pushes on each path, or the Lua function would get the wrong
	// values.
	RunCallIn(name, 26, true, [&] { return PushUnit(L, unit); });
}

void CLuaHandle::LosCallIn(const LuaHashString& name, const CUnit* unit, int allyTeam)
{
	CheckStackRoom(L, 26, "LosCallIn");
	RunCallIn(name, 26, false, [&] {
		PushUnitNumber(L, unit->id);
		PushUnitNumber(L, unit->team);
		// Without full read access the arguments end after id and team. The script then learns
		// neither the ally team concerned nor the unit's definition, so both have to stay behind
		// this test.
		if (!D.fullRead)
			return 2;
		PushUnitNumber(L, allyTeam);
		PushUnitNumber(L, UnitDefId(unit));
		return 4;
	});
}

// The macro argument serves twice: as the method's name and, through #name, as the text of the Lua
// global. Renaming a method therefore also renames the call-in that scripts must define. Each
// expansion has its own static LuaHashString, built on the first call and reused afterwards.
#define TARNEL_UNIT_CALLIN(name)                                                                                       \
	void CLuaHandle::name(const CUnit* unit)                                                                           \
	{                                                                                                                  \
		static const LuaHashString cmdStr(#name);                                                                      \
		UnitCallIn(cmdStr, unit);                                                                                      \
	}
TARNEL_UNIT_CALLIN(UnitFinished)
TARNEL_UNIT_CALLIN(UnitReverseBuilt)
TARNEL_UNIT_CALLIN(UnitIdle)
TARNEL_UNIT_CALLIN(UnitHarvestStorageFull)
TARNEL_UNIT_CALLIN(UnitEnteredUnderwater)
TARNEL_UNIT_CALLIN(UnitEnteredWater)
TARNEL_UNIT_CALLIN(UnitEnteredAir)
TARNEL_UNIT_CALLIN(UnitLeftUnderwater)
TARNEL_UNIT_CALLIN(UnitLeftWater)
TARNEL_UNIT_CALLIN(UnitLeftAir)
TARNEL_UNIT_CALLIN(UnitCloaked)
TARNEL_UNIT_CALLIN(UnitDecloaked)
TARNEL_UNIT_CALLIN(UnitArrivedAtGoal)
#undef TARNEL_UNIT_CALLIN

#define TARNEL_LOS_CALLIN(name)                                                                                        \
	void CLuaHandle::name(const CUnit* unit, int allyTeam)                                                             \
	{                                                                                                                  \
		static const LuaHashString cmdStr(#name);                                                                      \
		LosCallIn(cmdStr, unit, allyTeam);                                                                             \
	}
TARNEL_LOS_CALLIN(UnitEnteredRadar)
TARNEL_LOS_CALLIN(UnitEnteredLos)
TARNEL_LOS_CALLIN(UnitLeftRadar)
TARNEL_LOS_CALLIN(UnitLeftLos)
#undef TARNEL_LOS_CALLIN

void CLuaHandle::UnitMoveFailed(const CUnit* unit)
{
	// Unlike the macro-made unit events, this one first looks up the unit's definition in
	// watchUnitDefs and drops the event when it is not watched.
	if (!IsWatched(watchUnitDefs, UnitDefId(unit)))
		return;
	static const LuaHashString cmdStr("UnitMoveFailed");
	UnitCallIn(cmdStr, unit);
}

void CLuaHandle::RenderUnitDestroyed(const CUnit* unit)
{
	static const LuaHashString cmdStr("RenderUnitDestroyed");
	RunCallIn(cmdStr, 29, true, [&] { return PushUnit(L, unit); });
}

void CLuaHandle::UnitCreated(const CUnit* unit, const CUnit* builder)
{
	static const LuaHashString cmdStr("UnitCreated");
	RunCallIn(cmdStr, 27, true, [&] {
		PushUnit(L, unit);
		// A unit made without a builder sends three arguments instead of four. The Lua function's
		// fourth parameter then reads as nil, so no explicit nil is needed at the end of the list.
		if (builder == nullptr)
			return 3;
		PushUnitNumber(L, builder->id);
		return 4;
	});
}

void CLuaHandle::UnitFromFactory(const CUnit* unit, const CUnit* factory, bool userOrders)
{
	static const LuaHashString cmdStr("UnitFromFactory");
	RunCallIn(cmdStr, 29, true, [&] {
		PushUnit(L, unit);
		// The factory is read without a null test, unlike the builder in UnitCreated, so callers
		// must pass one.
		PushUnitNumber(L, factory->id);
		PushUnitNumber(L, UnitDefId(factory));
		lua_pushboolean(L, userOrders);
		return 6;
	});
}

void CLuaHandle::UnitConstructionDecayed(const CUnit* unit, float timeSinceLastBuild, float decayPeriod,
                                         float partRemoved)
{
	static const LuaHashString cmdStr("UnitConstructionDecayed");
	RunCallIn(cmdStr, 29, true, [&] {
		PushUnit(L, unit);
		lua_pushnumber(L, timeSinceLastBuild);
		lua_pushnumber(L, decayPeriod);
		lua_pushnumber(L, partRemoved);
		return 6;
	});
}

void CLuaHandle::UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID)
{
	static const LuaHashString cmdStr("UnitDestroyed");
	RunCallIn(cmdStr, 29, true, [&] {
		PushUnit(L, unit);
		// The attacker fills three places: the total of 7 is three values from PushUnit, three
		// from here and the weapon definition id.
		LuaUtils::PushAttackerInfo(L, attacker);
		PushUnitNumber(L, weaponDefID);
		return 7;
	});
}

void CLuaHandle::UnitTaken(const CUnit* unit, int oldTeam, int newTeam)
{
	static const LuaHashString cmdStr("UnitTaken");
	RunCallIn(cmdStr, 27, true, [&] {
		PushUnitNumber(L, unit->id);
		PushUnitNumber(L, UnitDefId(unit));
		// Both teams come from the parameters, because the unit's own team field can hold just one
		// of them.
		PushUnitNumber(L, oldTeam);
		PushUnitNumber(L, newTeam);
		return 4;
	});
}

void CLuaHandle::UnitGiven(const CUnit* unit, int oldTeam, int newTeam)
{
	static const LuaHashString cmdStr("UnitGiven");
	RunCallIn(cmdStr, 27, true, [&] {
		PushUnitNumber(L, unit->id);
		PushUnitNumber(L, UnitDefId(unit));
		// The new team goes before the old one, the reverse of UnitTaken. For a unit passing from
		// team 1 to team 2, UnitTaken sends 1, 2 and this call-in sends 2, 1.
		PushUnitNumber(L, newTeam);
		PushUnitNumber(L, oldTeam);
		return 4;
	});
}

void CLuaHandle::UnitCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua)
{
	static const LuaHashString cmdStr("UnitCommand");
	RunCallIn(cmdStr, 31, true, [&] {
		LuaUtils::PushUnitAndCommand(L, unit, command);
		PushUnitNumber(L, playerNum);
		lua_pushboolean(L, fromSynced);
		lua_pushboolean(L, fromLua);
		// Seven values from PushUnitAndCommand plus the three pushed here. This total is fixed, so
		// it must follow if the helper pushes a different number; UnitCmdDone returns the helper's
		// own count instead.
		return 10;
	});
}

void CLuaHandle::UnitCmdDone(const CUnit* unit, const Command& command)
{
	static const LuaHashString cmdStr("UnitCmdDone");
	RunCallIn(cmdStr, 28, true, [&] { return LuaUtils::PushUnitAndCommand(L, unit, command); });
}

void CLuaHandle::UnitDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
                             bool paralyzer)
{
	static const LuaHashString cmdStr("UnitDamaged");
	RunCallIn(cmdStr, 31, true, [&] {
		PushUnit(L, unit);
		lua_pushnumber(L, damage);
		lua_pushboolean(L, paralyzer);
		PushUnitNumber(L, weaponDefID);
		PushUnitNumber(L, projectileID);
		LuaUtils::PushAttackerInfo(L, attacker);
		// Three unit values, four about the damage and three about the attacker.
		return 10;
	});
}

void CLuaHandle::UnitStunned(const CUnit* unit, bool stunned)
{
	static const LuaHashString cmdStr("UnitStunned");
	RunCallIn(cmdStr, 25, true, [&] {
		PushUnit(L, unit);
		lua_pushboolean(L, stunned);
		return 4;
	});
}

void CLuaHandle::UnitExperience(const CUnit* unit, float oldExperience)
{
	static const LuaHashString cmdStr("UnitExperience");
	RunCallIn(cmdStr, 28, true, [&] {
		PushUnit(L, unit);
		// The current value is read from the unit and the earlier one from the parameter, so the
		// event has to be raised after the unit's field was updated.
		lua_pushnumber(L, unit->experience);
		lua_pushnumber(L, oldExperience);
		return 5;
	});
}

void CLuaHandle::UnitSeismicPing(const CUnit* unit, int allyTeam, const float3& pos, float strength)
{
	static const LuaHashString cmdStr("UnitSeismicPing");
	// A reader that has the unit in sight learns nothing from the ping.
	const auto readAllyTeam = static_cast<std::size_t>(D.readAllyTeam);
	// The size check must come before the indexing. A negative readAllyTeam, or one outside the
	// unit's table, skips the sight test and the ping is sent on.
	if (D.readAllyTeam >= 0 && readAllyTeam < unit->losStatus.size() && (unit->losStatus[readAllyTeam] & 1) != 0)
		return;
	RunCallIn(cmdStr, 29, false, [&] {
		lua_pushnumber(L, pos.x);
		lua_pushnumber(L, pos.y);
		lua_pushnumber(L, pos.z);
		lua_pushnumber(L, strength);
		// Readers without full access get only the place and strength of the ping. The ally team,
		// unit id and definition would tell them what caused it.
		if (!D.fullRead)
			return 4;
		PushUnitNumber(L, allyTeam);
		PushUnitNumber(L, unit->id);
		PushUnitNumber(L, UnitDefId(unit));
		return 7;
	});
}

void CLuaHandle::UnitLoaded(const CUnit* unit, const CUnit* transport)
{
	static const LuaHashString cmdStr("UnitLoaded");
	RunCallIn(cmdStr, 28, true, [&] {
		PushUnit(L, unit);
		PushUnitNumber(L, transport->id);
		PushUnitNumber(L, transport->team);
		return 5;
	});
}

void CLuaHandle::UnitUnloaded(const CUnit* unit, const CUnit* transport)
{
	static const LuaHashString cmdStr("UnitUnloaded");
	RunCallIn(cmdStr, 28, true, [&] {
		PushUnit(L, unit);
		PushUnitNumber(L, transport->id);
		PushUnitNumber(L, transport->team);
		return 5;
	});
}

bool CLuaHandle::UnitUnitCollision(const CUnit* collider, const CUnit* collidee)
{
	// Both units must have a watched definition; if a watched tank hits an unwatched truck, Lua is
	// not called and the answer is false.
	if (!IsWatched(watchUnitDefs, UnitDefId(collider)) || !IsWatched(watchUnitDefs, UnitDefId(collidee)))
		return false;
	static const LuaHashString cmdStr("UnitUnitCollision");
	return CollisionCallIn(cmdStr, unitUnitCollisionStamp, collider->id, collidee->id);
}

bool CLuaHandle::UnitFeatureCollision(const CUnit* collider, const CFeature* collidee)
{
	// The feature is looked up in its own watch list by its own definition id, with -1 standing
	// for no definition, while the collider uses the unit list.
	const int featureDefId = collidee->def != nullptr ? collidee->def->id : -1;
	if (!IsWatched(watchUnitDefs, UnitDefId(collider)) || !IsWatched(watchFeatureDefs, featureDefId))
		return false;
	static const LuaHashString cmdStr("UnitFeatureCollision");
	return CollisionCallIn(cmdStr, unitFeatureCollisionStamp, collider->id, collidee->id);
}

// Common part of the two collision call-ins, which differ in their filters, their name and the
// stamp they hand over.
bool CLuaHandle::CollisionCallIn(const LuaHashString& name, int& deprecationStamp, int colliderID, int collideeID)
{
	return RunAnswerCallIn(
	    name, 25, true, 1, false, false,
	    [&] {
		    PushUnitNumber(L, colliderID);
		    PushUnitNumber(L, collideeID);
		    return 2;
	    },
	    [&] {
		    LogCollisionDeprecation(deprecationStamp, name.GetString().c_str());
		    // The false given here is the default for an optional answer, so a script that returns
		    // nothing counts as having said false.
		    return luaL_TarnelOpt(L, -1, false, name.GetString().c_str());
	    });
}

void CLuaHandle::StockpileChanged(const CUnit* unit, const CWeapon* weapon, int oldCount)
{
	static const LuaHashString cmdStr("StockpileChanged");
	RunCallIn(cmdStr, 28, false, [&] {
		PushUnit(L, unit);
		// Weapon numbers start at 0 in the engine and at 1 in Lua, so weapon 0 is sent as 1.
		PushUnitNumber(L, weapon->weaponNum + 1);
		PushUnitNumber(L, oldCount);
		// The new count is read from the weapon, so the weapon must be updated before this call;
		// only the old count is passed in.
		PushUnitNumber(L, weapon->numStockpiled);
		return 6;
	});
}

void CLuaHandle::FeatureCreated(const CFeature* feature)
{
	static const LuaHashString cmdStr("FeatureCreated");
	RunCallIn(cmdStr, 25, true, [&] {
		PushUnitNumber(L, feature->id);
		// Creation and destruction send the feature's ally team, whereas FeatureDamaged sends its
		// team. The two numbers are not interchangeable.
		PushUnitNumber(L, feature->allyteam);
		return 2;
	});
}

void CLuaHandle::FeatureDestroyed(const CFeature* feature)
{
	static const LuaHashString cmdStr("FeatureDestroyed");
	RunCallIn(cmdStr, 25, true, [&] {
		PushUnitNumber(L, feature->id);
		PushUnitNumber(L, feature->allyteam);
		return 2;
	});
}

void CLuaHandle::FeatureDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
                                int projectileID)
{
	static const LuaHashString cmdStr("FeatureDamaged");
	RunCallIn(cmdStr, 31, true, [&] {
		PushUnitNumber(L, feature->id);
		PushUnitNumber(L, feature->def != nullptr ? feature->def->id : -1);
		PushUnitNumber(L, feature->team);
		lua_pushnumber(L, damage);
		PushUnitNumber(L, weaponDefID);
		PushUnitNumber(L, projectileID);
		LuaUtils::PushAttackerInfo(L, attacker);
		return 9;
	});
}

bool CLuaHandle::IsProjectileWatched(const CProjectile* projectile) const
{
	// The empty test also protects the back() call at the end, which is undefined on an empty
	// container. Projectiles that are neither weapon nor piece are never reported.
	if (watchProjectileDefs.empty() || !(projectile->weapon || projectile->piece))
		return false;
	if (projectile->weapon) {
		const WeaponDef* def = static_cast<const CWeaponProjectile*>(projectile)->GetWeaponDef();
		// A weapon projectile needs the entry of its own definition to be set, and one without a
		// definition counts as unwatched.
		if (def == nullptr || !IsWatched(watchProjectileDefs, def->id))
			return false;
	}
	// The entry after the last weapon definition stands for all thrown pieces.
	return !projectile->piece || watchProjectileDefs.back();
}

void CLuaHandle::ProjectileCreated(const CProjectile* projectile)
{
	if (!IsProjectileWatched(projectile))
		return;
	static const LuaHashString cmdStr("ProjectileCreated");
	RunCallIn(cmdStr, 25, false, [&] {
		// The owner may be gone by now. If ownerID is 57 and the handler finds no such unit, the
		// script gets -1 instead of 57.
		const bool ownerAlive = unitHandler->GetUnit(projectile->ownerID) != nullptr;
		PushUnitNumber(L, projectile->id);
		PushUnitNumber(L, ownerAlive ? projectile->ownerID : -1);
		PushUnitNumber(L, WeaponDefIdOf(projectile));
		return 3;
	});
}

void CLuaHandle::ProjectileDestroyed(const CProjectile* projectile)
{
	if (!IsProjectileWatched(projectile))
		return;
	static const LuaHashString cmdStr("ProjectileDestroyed");
	RunCallIn(cmdStr, 26, false, [&] {
		PushUnitNumber(L, projectile->id);
		PushUnitNumber(L, projectile->ownerID);
		PushUnitNumber(L, WeaponDefIdOf(projectile));
		return 3;
	});
}

bool CLuaHandle::Explosion(int weaponDefID, const WeaponDef* weaponDef, const CExplosionParams& params)
{
	if (!IsWatched(watchExplosionDefs, weaponDefID))
		return false;
	// Unsynced code hears only of what its ally team would see.
	if (!D.synced && !explGenHandler.PredictExplosionVisible(weaponDef, params, D.readAllyTeam))
		return false;
	static const LuaHashString cmdStr("Explosion");
	const bool answer = RunAnswerCallIn(
	    cmdStr, 27, false, 1, false, false,
	    [&] {
		    PushUnitNumber(L, weaponDefID);
		    lua_pushnumber(L, params.pos.x);
		    lua_pushnumber(L, params.pos.y);
		    lua_pushnumber(L, params.pos.z);
		    // A missing owner needs an explicit nil because another value follows: leaving it out
		    // would move the projectile id from the sixth place to the fifth.
		    if (params.owner != nullptr)
			    PushUnitNumber(L, params.owner->id);
		    else
			    lua_pushnil(L);
		    lua_pushnumber(L, static_cast<lua_Number>(params.projectileID));
		    return 6;
	    },
	    [&] { return luaL_TarnelOpt(L, -1, false, "Explosion"); });
	// An unsynced answer would make one machine's simulation differ from another's.
	return answer && D.synced;
}
