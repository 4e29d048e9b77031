// The projectile reads of the synced read table: the synced projectiles the
// reader sees (all, or in an area), and one projectile's motion, target,
// interception, time to live, owner, team, kind, definition, damages and,
// for thrown pieces, spin and piece name.
#include "LuaSynced/LuaSyncedReadProjectiles.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedDamages.h"
#include "LuaSynced/LuaSyncedRead.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/QuadField.h"

#include <vector>

namespace {
using LuaSyncedArgs::CheckFloat;

// Returns the number of values pushed, which a Lua C function must return as its result count, so
// callers can return this call directly. Order is kept.
int PushProjectileFloats(lua_State* L, std::initializer_list<float> values)
{
	for (const float v : values)
		lua_pushnumber(L, v);
	return static_cast<int>(values.size());
}

struct SExclusions {
	bool weapons = false;
	bool pieces = false;
};
// Reads two optional booleans in a row, weapons at index and pieces at the one after. Left out,
// both are false and nothing is excluded.
SExclusions ReadExclusions(lua_State* L, int index, const char* caller)
{
	return {luaL_TarnelOpt<bool>(L, index, false, caller), luaL_TarnelOpt<bool>(L, index + 1, false, caller)};
}

/// The candidates the reader sees, without the excluded kinds, as an array of synced ids.
template <typename Range> int PushProjectiles(lua_State* L, const Range& candidates, size_t count, SExclusions ex)
{
	const luaContextData& access = LuaSyncedArgs::Access(L);
	lua_createtable(L, static_cast<int>(count), 0);
	// A reader with neither an ally team nor full read gets an empty table rather than nil.
	if (access.readAllyTeam < 0 && !access.fullRead)
		return 1;
	int n = 0;
	for (const CProjectile* p : candidates) {
		// Exclusion goes by the projectile's flags. One that is neither weapon nor piece passes
		// both exclusions.
		if (!p->synced || (p->weapon && ex.weapons) || (p->piece && ex.pieces))
			continue;
		// The visibility test applies whenever the reader has an ally team, even with full read.
		// It is skipped only for a full reader without one, as there is no ally team to test for.
		if (access.readAllyTeam >= 0 && !LuaUtils::IsProjectileVisible(L, p))
			continue;
		lua_pushnumber(L, static_cast<float>(p->id));
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

int GetAllProjectiles(lua_State* L)
{
	const SExclusions ex = ReadExclusions(L, 1, __func__);
	const ProjectileMap& registry = projectileHandler.GetRegistry(true);
	return PushProjectiles(L, registry, registry.size(), ex);
}

int PushQueried(lua_State* L, const QuadFieldQuery& qfq, SExclusions ex)
{
	// An empty list that outlives the call, so the reference below has something to bind to when
	// the query found no list.
	static const std::vector<CProjectile*> none;
	const std::vector<CProjectile*>& found = (qfq.projectiles != nullptr) ? *qfq.projectiles : none;
	return PushProjectiles(L, found, found.size(), ex);
}

int GetProjectilesInRectangle(lua_State* L)
{
	// Heights are passed as 0, since the rectangle has only x and z. Unlike the unit queries,
	// nothing is widened or tested again afterwards: what the quad field finds is only filtered by
	// kind and visibility.
	const float3 mins(CheckFloat(L, 1), 0.0f, CheckFloat(L, 2));
	const float3 maxs(CheckFloat(L, 3), 0.0f, CheckFloat(L, 4));
	const SExclusions ex = ReadExclusions(L, 5, __func__);
	QuadFieldQuery qfq;
	quadField.GetProjectilesExact(qfq, mins, maxs);
	return PushQueried(L, qfq, ex);
}

int GetProjectilesInSphere(lua_State* L)
{
	const float3 centre(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3));
	const float radius = CheckFloat(L, 4);
	const SExclusions ex = ReadExclusions(L, 5, __func__);
	QuadFieldQuery qfq;
	quadField.GetProjectilesExact(qfq, centre, radius);
	return PushQueried(L, qfq, ex);
}

const CProjectile* ProjectileArg(lua_State* L, const char* caller)
{
	return LuaSyncedRead::ParseProjectile(L, caller, 1);
}
const CWeaponProjectile* WeaponArg(lua_State* L, const char* caller)
{
	const CProjectile* p = ProjectileArg(L, caller);
	// The cast is unchecked and relies on the weapon flag being set only on weapon projectiles, so
	// the flag must be tested first.
	return (p != nullptr && p->weapon) ? static_cast<const CWeaponProjectile*>(p) : nullptr;
}
const CPieceProjectile* PieceArg(lua_State* L, const char* caller)
{
	const CProjectile* p = ProjectileArg(L, caller);
	// Here the cast is checked, so a flagged projectile of another class gives null instead of a
	// bad pointer.
	return (p != nullptr && p->piece) ? dynamic_cast<const CPieceProjectile*>(p) : nullptr;
}

int GetProjectilePosition(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	return (p == nullptr) ? 0 : PushProjectileFloats(L, {p->pos.x, p->pos.y, p->pos.z});
}
int GetProjectileDirection(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	return (p == nullptr) ? 0 : PushProjectileFloats(L, {p->dir.x, p->dir.y, p->dir.z});
}
int GetProjectileVelocity(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	// Returns four values, the w component of the speed after x, y and z.
	return (p == nullptr) ? 0 : PushProjectileFloats(L, {p->speed.x, p->speed.y, p->speed.z, p->speed.w});
}
int GetProjectileGravity(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	return (p == nullptr) ? 0 : PushProjectileFloats(L, {p->mygravity});
}

// Returns a kind code, the character's number, and then what is aimed at: an {x, y, z} table for
// ground, or an object id. The codes are g = 103, u = 117, f = 102 and p = 112.
int GetProjectileTarget(lua_State* L)
{
	const CWeaponProjectile* p = WeaponArg(L, __func__);
	if (p == nullptr)
		return 0;
	const CWorldObject* t = p->target;
	// No target object means the projectile is aimed at a position.
	if (t == nullptr) {
		lua_pushnumber(L, static_cast<float>('g'));
		lua_createtable(L, 3, 0);
		for (int i = 0; i < 3; ++i) {
			lua_pushnumber(L, p->targetPos[i]);
			lua_rawseti(L, -2, i + 1);
		}
		return 2;
	}
	int code = 0;
	if (dynamic_cast<const CUnit*>(t) != nullptr)
		code = 'u';
	else if (dynamic_cast<const CFeature*>(t) != nullptr)
		code = 'f';
	else if (dynamic_cast<const CWeaponProjectile*>(t) != nullptr)
		code = 'p';
	// A target of any other class gives no values rather than an id whose kind the caller could
	// not tell.
	if (code == 0)
		return 0;
	return PushProjectileFloats(L, {static_cast<float>(code), static_cast<float>(t->id)});
}

int GetProjectileIsIntercepted(lua_State* L)
{
	const CWeaponProjectile* p = WeaponArg(L, __func__);
	if (p == nullptr)
		return 0;
	// Reports the targeted flag, which says that the projectile is aimed at, not that it has been
	// hit.
	lua_pushboolean(L, p->targeted ? 1 : 0);
	return 1;
}

int GetProjectileTimeToLive(lua_State* L)
{
	const CWeaponProjectile* p = WeaponArg(L, __func__);
	return (p == nullptr) ? 0 : PushProjectileFloats(L, {static_cast<float>(p->ttl)});
}

int GetProjectileOwnerID(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	// Only the range of the id is checked and no unit is looked up, so the id returned may belong
	// to a unit that no longer exists.
	if (p == nullptr || p->ownerID < 0 || p->ownerID >= unitHandler->MaxUnits())
		return 0;
	return PushProjectileFloats(L, {static_cast<float>(p->ownerID)});
}

int GetProjectileTeamID(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	// A projectile without a valid team gives no values, so Lua does not receive an id it can't
	// use elsewhere.
	if (p == nullptr || !teamHandler.ValidTeam(p->teamID))
		return 0;
	return PushProjectileFloats(L, {static_cast<float>(p->teamID)});
}

int GetProjectileAllyTeamID(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	if (p == nullptr || !teamHandler.ValidAllyTeam(p->allyteamID))
		return 0;
	return PushProjectileFloats(L, {static_cast<float>(p->allyteamID)});
}

int GetProjectileType(lua_State* L)
{
	const CProjectile* p = ProjectileArg(L, __func__);
	if (p == nullptr)
		return 0;
	// Two booleans, weapon then piece. Both are false for a projectile of any other kind.
	lua_pushboolean(L, p->weapon ? 1 : 0);
	lua_pushboolean(L, p->piece ? 1 : 0);
	return 2;
}

int GetProjectileDefID(lua_State* L)
{
	const CWeaponProjectile* p = WeaponArg(L, __func__);
	if (p == nullptr || p->weaponDef == nullptr)
		return 0;
	return PushProjectileFloats(L, {static_cast<float>(p->weaponDef->id)});
}

int GetProjectileDamages(lua_State* L)
{
	const CWeaponProjectile* p = WeaponArg(L, __func__);
	if (p == nullptr || p->damages == nullptr)
		return 0;
	// Accepts a string or a number and raises an error for anything else. It turns a number into a
	// string in place, but lua_isnumber still holds for such a string.
	luaL_checklstring(L, 2, nullptr);
	// Text that is not numeric is a key of the damage table; "3" and 3 both mean armor type 3.
	if (!lua_isnumber(L, 2))
		return LuaSyncedDamages::PushDamagesKey(L, *p->damages, 2);
	const int armorType = LuaSyncedUnitArgs::ToInt(L, 2);
	// Armor types count from 0, so the list's size is already out of range. Outside it the caller
	// gets no value instead of an error.
	if (armorType < 0 || armorType >= static_cast<int>(p->damages->damages.size()))
		return 0;
	return PushProjectileFloats(L, {p->damages->damages[static_cast<size_t>(armorType)]});
}

int GetPieceProjectileParams(lua_State* L)
{
	const CPieceProjectile* p = PieceArg(L, __func__);
	if (p == nullptr)
		return 0;
	// Six values in a fixed order: the explosion flags, the spin angle, the spin speed and the
	// spin axis as x, y and z.
	return PushProjectileFloats(L, {static_cast<float>(p->explFlags), p->spinAngle, p->spinSpeed, p->spinVec.x, p->spinVec.y,
	                      p->spinVec.z});
}

int GetCEGID(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	// Goes through GeneratorID, so a synced caller may cause the generator to be loaded while an
	// unsynced one only looks it up.
	lua_pushnumber(L, static_cast<float>(LuaSyncedReadProjectiles::GeneratorID(L, name, "custom:")));
	return 1;
}

int GetPieceProjectileName(lua_State* L)
{
	const CPieceProjectile* p = PieceArg(L, __func__);
	if (p == nullptr || p->omp == nullptr)
		return 0;
	lua_pushlstring(L, p->omp->name.data(), p->omp->name.size());
	return 1;
}
} // namespace

namespace LuaSyncedReadProjectiles {
void PushEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetAllProjectiles", GetAllProjectiles},
	    {"GetProjectilesInRectangle", GetProjectilesInRectangle},
	    {"GetProjectilesInSphere", GetProjectilesInSphere},
	    {"GetProjectilePosition", GetProjectilePosition},
	    {"GetProjectileDirection", GetProjectileDirection},
	    {"GetProjectileVelocity", GetProjectileVelocity},
	    {"GetProjectileGravity", GetProjectileGravity},
	    {"GetProjectileTarget", GetProjectileTarget},
	    {"GetProjectileIsIntercepted", GetProjectileIsIntercepted},
	    {"GetProjectileTimeToLive", GetProjectileTimeToLive},
	    {"GetProjectileOwnerID", GetProjectileOwnerID},
	    {"GetProjectileTeamID", GetProjectileTeamID},
	    {"GetProjectileAllyTeamID", GetProjectileAllyTeamID},
	    {"GetProjectileType", GetProjectileType},
	    {"GetProjectileDefID", GetProjectileDefID},
	    {"GetProjectileDamages", GetProjectileDamages},
	    {"GetPieceProjectileParams", GetPieceProjectileParams},
	    {"GetPieceProjectileName", GetPieceProjectileName},
	    {"GetCEGID", GetCEGID},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}

std::uint32_t GeneratorID(lua_State* L, const char* tag, const char* prefix)
{
	// Only a synced caller may load a generator. Unsynced code just searches, so it can't alter
	// the handler's set of ids that synced code also uses.
	if (LuaSyncedArgs::Access(L).synced)
		return explGenHandler.LoadGeneratorID(tag, prefix);
	return explGenHandler.FindGeneratorID(tag, prefix);
}

std::uint32_t GeneratorArg(lua_State* L, int index)
{
	// Tests the exact type because lua_isstring is true for numbers too, and a numeric id would
	// then be taken for a name.
	if (lua_type(L, index) == LUA_TSTRING)
		return GeneratorID(L, lua_tostring(L, index), "custom:");
	// The invalid id reads as 4294967296 in single precision; anything out of range is it.
	const float id = LuaSyncedArgs::CheckFloat(L, index);
	// The bound, written as a float, rounds to 4294967296, so every value that passes fits 32 bits
	// and the cast is defined. Fractions are cut, 7.9 giving 7. Negative values, NaN and anything
	// larger become the invalid id.
	return (id >= 0.0f && id < 4294967295.0f) ? static_cast<std::uint32_t>(id) : ~0u;
}
} // namespace LuaSyncedReadProjectiles
