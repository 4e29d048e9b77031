// The spawning functions of the synced control table: weapon projectiles from
// a parameter table, deleting projectiles, explosions from a table or from
// positional parameters, effect generators and a unit script's effects.
#include "LuaSynced/LuaSyncedCtrlProjectiles.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedReadProjectiles.h"
#include "LuaSynced/LuaSyncedUnitArgs.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

namespace {
using LuaSyncedArgs::OptFiniteFloat;
using LuaSyncedUnitArgs::KeyArg;
using LuaSyncedUnitArgs::SKeyArg;

/// The three numbers of the table on top of the stack; false unless its first three
/// elements are numbers. A non-finite element raises the argument error of argIndex.
bool ReadVector(lua_State* L, int argIndex, float3& out)
{
	// Taken as an absolute index because each element pushed below moves the table away from the
	// top.
	const int table = lua_gettop(L);
	// Filled first and copied to out only when complete, so a failed read leaves the caller's
	// value alone: {1, 2} returns false at the missing third element.
	float3 v;
	for (int i = 0; i < 3; ++i) {
		lua_rawgeti(L, table, i + 1);
		// lua_isnumber also accepts a string that holds a number, so "5" counts as 5.
		const bool number = lua_isnumber(L, -1) != 0;
		v[i] = number ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
		// Popped before the early return, so the stack is balanced on each path and the caller's
		// lua_next loop can go on.
		lua_pop(L, 1);
		if (!number)
			return false;
		if (!std::isfinite(v[i]))
			luaL_argerror(L, argIndex, "number expected, got +-Inf or +-NaN (check your code for div0)");
	}
	out = v;
	return true;
}

// Picks the field the key names and then reads the vector into it. An unknown key or an incomplete
// vector leaves the parameters as they were.
void ReadProjectileVector(lua_State* L, const SKeyArg& key, ProjectileParams& p)
{
	float3* target = nullptr;
	if (key.Is("pos"))
		target = &p.pos;
	else if (key.Is("end"))
		target = &p.end;
	else if (key.Is("speed"))
		target = &p.speed;
	else if (key.Is("spread"))
		target = &p.spread;
	else if (key.Is("error"))
		target = &p.error;
	float3 v;
	// The 2 is the position of the parameter table among the arguments of SpawnProjectile; an
	// error about a non-finite element names that argument.
	if (target != nullptr && ReadVector(L, 2, v))
		*target = v;
}

// Each number is prepared both as a float and as a saturated int, and the key decides which is
// used. Keys not listed are ignored, unlike in SetExplosionParam.
void ReadProjectileNumber(lua_State* L, const SKeyArg& key, ProjectileParams& p)
{
	const int top = lua_gettop(L);
	const float value = lua_tofloat(L, top);
	const int integer = LuaSyncedUnitArgs::SaturatingInt(value);
	if (key.Is("owner")) {
		// Only a live unit owns the shot; any other number leaves it without an owner.
		if (unitHandler->GetUnit(integer) != nullptr)
			p.ownerID = static_cast<std::uint32_t>(integer);
	} else if (key.Is("team")) {
		// An invalid team is ignored, which leaves the Gaia team that SpawnProjectile set
		// beforehand.
		if (teamHandler.ValidTeam(integer))
			p.teamID = static_cast<std::uint32_t>(integer);
	} else if (key.Is("weapon")) {
		// Scripts count weapons from 1 and the parameters from 0, so weapon = 1 is stored as 0.
		p.weaponID = static_cast<std::uint32_t>(integer - 1);
	} else if (key.Is("ttl")) {
		p.ttl = integer;
	} else if (key.Is("gravity")) {
		p.gravity = value;
	} else if (key.Is("tracking")) {
		p.tracking = value;
	} else if (key.Is("maxRange")) {
		p.maxRange = value;
	} else if (key.Is("upTime")) {
		p.upTime = value;
	} else if (key.Is("startAlpha")) {
		p.startAlpha = value;
	} else if (key.Is("endAlpha")) {
		p.endAlpha = value;
	}
}

void ReadProjectileText(lua_State* L, const SKeyArg& key, ProjectileParams& p)
{
	if (key.Is("model")) {
		// A model that fails to load must not end the call: the exception stops here and the shot
		// is spawned without a model of its own.
		try {
			p.model = modelLoader.LoadModel(lua_tostring(L, -1), false);
		} catch (const std::exception&) {
			// The loader logged it; the definition's model stays.
		}
	} else if (key.Is("cegtag")) {
		p.cegID = LuaSyncedReadProjectiles::GeneratorID(L, lua_tostring(L, -1), "");
	}
}

// Returns the new projectile's id, or nothing when argument 1 names no weapon definition. That
// lookup comes first, so the table is not even checked then.
int SpawnProjectile(lua_State* L)
{
	const WeaponDef* wd = weaponDefHandler->GetWeaponDefByID(luaL_checkint(L, 1));
	if (wd == nullptr)
		return 0;
	if (!lua_istable(L, 2))
		luaL_error(L, "[%s] argument %d must be a table!", "SpawnProjectile", 2);
	ProjectileParams p;
	p.weaponDef = wd;
	// A shot without a team of its own is Gaia's.
	p.teamID = static_cast<std::uint32_t>(teamHandler.GaiaTeamID());
	for (lua_pushnil(L); lua_next(L, 2) != 0; lua_pop(L, 1)) {
		// Only named entries count; array elements of the table are passed over.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		const SKeyArg key = KeyArg(L, -2);
		// The type of the value picks the reader, and the order matters: lua_isnumber is also true
		// for strings that hold a number, so such text goes to the number reader and not to the
		// text reader.
		if (lua_istable(L, -1))
			ReadProjectileVector(L, key, p);
		else if (lua_isnumber(L, -1))
			ReadProjectileNumber(L, key, p);
		else if (lua_isstring(L, -1))
			ReadProjectileText(L, key, p);
	}
	const std::uint32_t id = WeaponProjectileFactory::LoadProjectile(p);
	lua_pushnumber(L, static_cast<float>(id));
	return 1;
}

int DeleteProjectile(lua_State* L)
{
	if (CProjectile* p = LuaSyncedCtrl::ParseProjectile(L, __func__, 1))
		p->Delete();
	return 0;
}

/// What SpawnExplosion builds besides the damages.
struct SExplosion {
	// The defaults serve the table form, where a key left out keeps them; the positional form
	// carries its own defaults.
	const WeaponDef* weaponDef = nullptr;
	CUnit* owner = nullptr;
	// Built empty, meaning that nothing was hit directly; a unit or feature that is found replaces
	// it.
	ExplosionHitObject hitObject;
	float craterAreaOfEffect = 0.0f;
	float damageAreaOfEffect = 0.0f;
	float edgeEffectiveness = 0.0f;
	float explosionSpeed = 0.0f;
	// Handed to the explosion as effectScale.
	float gfxMod = 0.0f;
	bool impactOnly = false;
	// Handed to the explosion as spareOwner.
	bool ignoreOwner = false;
	// Handed to the explosion as makeCrater; false unless the script asks for it.
	bool damageGround = false;
	int projectileID = -1;
};

// Reads the table on top of the stack. Number keys are armor types counted from 0, string keys
// name the other damage fields, and unknown names are ignored. {[0] = 50, impulseFactor = 2}
// changes one armor type and one factor and leaves the rest.
void ReadDamagesTable(lua_State* L, DamageArray& damages)
{
	const int table = lua_gettop(L);
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Values that are no numbers are skipped without an error.
		if (!lua_isnumber(L, -1))
			continue;
		const float value = lua_tofloat(L, -1);
		// The actual type is tested, not whether the key converts to a number: the string "2" is
		// taken as a name and does not reach armor type 2.
		if (lua_type(L, -2) == LUA_TNUMBER) {
			const int armorType = LuaSyncedUnitArgs::SaturatingInt(lua_tonumber(L, -2));
			// Keys outside the array are dropped, which keeps the write below within its bounds.
			if (armorType >= 0 && armorType < static_cast<int>(damages.damages.size()))
				damages.damages[static_cast<size_t>(armorType)] = value;
			continue;
		}
		const SKeyArg key = KeyArg(L, -2);
		// Negative times are raised to 0.
		if (key.Is("paralyzeDamageTime"))
			damages.paralyzeDamageTime = std::max(LuaSyncedUnitArgs::SaturatingInt(value), 0);
		else if (key.Is("impulseFactor"))
			damages.impulseFactor = value;
		else if (key.Is("impulseBoost"))
			damages.impulseBoost = value;
		else if (key.Is("craterMult"))
			damages.craterMult = value;
		else if (key.Is("craterBoost"))
			damages.craterBoost = value;
	}
}

/// The unit or feature id on top of the stack as the control parsers see it.
CUnit* UnitOnTop(lua_State* L)
{
	// A value that is no number gives null here and is not passed to the parser. The index is the
	// stack top because the parser gets a position, not a relative index.
	return lua_isnumber(L, -1) ? LuaSyncedCtrl::ParseUnit(L, "SetExplosionParam", lua_gettop(L)) : nullptr;
}
CFeature* FeatureOnTop(lua_State* L)
{
	return lua_isnumber(L, -1) ? LuaSyncedCtrl::ParseFeature(L, "SetExplosionParam", lua_gettop(L)) : nullptr;
}

/// One table entry of the table form; unknown keys raise the illegal-parameter error.
void SetExplosionParam(lua_State* L, DamageArray& damages, SExplosion& e)
{
	// Expects the state of a lua_next step, the key at -2 and the value at -1, and leaves both
	// there for the loop in SpawnExplosion.
	const SKeyArg key = KeyArg(L, -2);
	// Takes either a table of damages or one number that becomes the default damage.
	if (key.Is("damages")) {
		if (lua_istable(L, -1))
			ReadDamagesTable(L, damages);
		else
			damages.SetDefaultDamage(lua_tofloat(L, -1));
	} else if (key.Is("weaponDef")) {
		e.weaponDef = weaponDefHandler->GetWeaponDefByID(LuaSyncedUnitArgs::ToInt(L, -1));
	} else if (key.Is("owner")) {
		e.owner = UnitOnTop(L);
	} else if (key.Is("hitUnit")) {
		// An id that resolves to nothing leaves the hit object as it was, whereas "owner" above is
		// overwritten with null.
		if (CUnit* u = UnitOnTop(L))
			e.hitObject = ExplosionHitObject(u);
	} else if (key.Is("hitFeature")) {
		if (CFeature* f = FeatureOnTop(L))
			e.hitObject = ExplosionHitObject(f);
	} else if (key.Is("craterAreaOfEffect")) {
		e.craterAreaOfEffect = lua_tofloat(L, -1);
	} else if (key.Is("damageAreaOfEffect")) {
		e.damageAreaOfEffect = lua_tofloat(L, -1);
	} else if (key.Is("explosionSpeed")) {
		e.explosionSpeed = lua_tofloat(L, -1);
	} else if (key.Is("gfxMod")) {
		e.gfxMod = lua_tofloat(L, -1);
	} else if (key.Is("edgeEffectiveness")) {
		// Capped at 1 but not from below: 1.5 becomes 1, while -2 stays -2.
		e.edgeEffectiveness = std::min(lua_tofloat(L, -1), 1.0f);
	} else if (key.Is("impactOnly")) {
		e.impactOnly = lua_toboolean(L, -1) != 0;
	} else if (key.Is("ignoreOwner")) {
		e.ignoreOwner = lua_toboolean(L, -1) != 0;
	} else if (key.Is("damageGround")) {
		e.damageGround = lua_toboolean(L, -1) != 0;
	} else if (key.Is("projectileID")) {
		e.projectileID = LuaSyncedUnitArgs::ToInt(L, -1);
	} else if (key.Is("hitWeapon")) {
		LOG_L(L_ERROR, "SetExplosionParam(\"hitWeapon\") not implemented");
	} else {
		// When the key yielded no text, the message names its type instead. The error leaves
		// SpawnExplosion before the explosion is set off, so a misspelled key has no partial
		// effect.
		luaL_error(L, "[%s] illegal explosion param \"%s\"", "SetExplosionParam",
		           (key.length > 0) ? key.text : luaL_typename(L, -2));
	}
}

// Reads arguments 7 to 20 in fixed places. It writes each field of e, except that the hit object
// changes only when a unit or feature is found.
void ReadPositionalExplosion(lua_State* L, DamageArray& damages, SExplosion& e)
{
	static constexpr const char* caller = "SpawnExplosion";
	// The default of 1 matches the value the damages were built with in SpawnExplosion.
	damages.SetDefaultDamage(OptFiniteFloat(L, 7, 1.0f, caller));
	e.craterAreaOfEffect = OptFiniteFloat(L, 8, 0.0f, caller);
	e.damageAreaOfEffect = OptFiniteFloat(L, 9, 0.0f, caller);
	e.edgeEffectiveness = std::min(OptFiniteFloat(L, 10, 0.0f, caller), 1.0f);
	e.explosionSpeed = OptFiniteFloat(L, 11, 0.0f, caller);
	e.gfxMod = OptFiniteFloat(L, 12, 0.0f, caller);
	e.impactOnly = luaL_TarnelOpt<bool>(L, 13, false, caller);
	e.ignoreOwner = luaL_TarnelOpt<bool>(L, 14, false, caller);
	e.damageGround = luaL_TarnelOpt<bool>(L, 15, false, caller);
	e.weaponDef = weaponDefHandler->GetWeaponDefByID(luaL_TarnelOpt<int>(L, 16, -1, caller));
	e.projectileID = luaL_TarnelOpt<int>(L, 17, -1, caller);
	e.owner = LuaSyncedCtrl::ParseUnit(L, caller, 18);
	if (CUnit* hitUnit = LuaSyncedCtrl::ParseUnit(L, caller, 19))
		e.hitObject = ExplosionHitObject(hitUnit);
	// Read after the unit, so the feature wins when arguments 19 and 20 both name something.
	if (CFeature* hitFeature = LuaSyncedCtrl::ParseFeature(L, caller, 20))
		e.hitObject = ExplosionHitObject(hitFeature);
}

// Arguments 1 to 3, the position, are required, while the direction defaults to zero. Argument 7
// decides the form: a table holds named parameters, anything else starts the positional list.
int SpawnExplosion(lua_State* L)
{
	const float3 pos(LuaSyncedArgs::CheckFloat(L, 1), LuaSyncedArgs::CheckFloat(L, 2), LuaSyncedArgs::CheckFloat(L, 3));
	const float3 dir(OptFiniteFloat(L, 4, 0.0f, __func__), OptFiniteFloat(L, 5, 0.0f, __func__),
	                 OptFiniteFloat(L, 6, 0.0f, __func__));
	// Starts at 1, so a table without "damages" still gives an explosion with that default damage.
	DamageArray damages(1.0f);
	SExplosion e;
	if (lua_istable(L, 7)) {
		for (lua_pushnil(L); lua_next(L, 7) != 0; lua_pop(L, 1))
			SetExplosionParam(L, damages, e);
	} else {
		ReadPositionalExplosion(L, damages, e);
	}
	// Tested only after the arguments were read, so their errors are raised whether or not the
	// helper exists.
	if (helper == nullptr)
		return 0;
	// Gathers both forms into the one parameter object; the ground deformation is fixed at 0 and
	// cannot be set from Lua.
	const CExplosionParams params{.pos = pos,
	                              .dir = dir,
	                              .damages = damages,
	                              .weaponDef = e.weaponDef,
	                              .owner = e.owner,
	                              .hitObject = e.hitObject,
	                              .craterAreaOfEffect = e.craterAreaOfEffect,
	                              .damageAreaOfEffect = e.damageAreaOfEffect,
	                              .edgeEffectiveness = e.edgeEffectiveness,
	                              .explosionSpeed = e.explosionSpeed,
	                              .effectScale = e.gfxMod,
	                              .groundDeformation = 0.0f,
	                              .impactOnly = e.impactOnly,
	                              .spareOwner = e.ignoreOwner,
	                              .makeCrater = e.damageGround,
	                              .projectileID = e.projectileID};
	helper->Explosion(params);
	return 0;
}
int SpawnCEG(lua_State* L)
{
	const std::uint32_t id = LuaSyncedReadProjectiles::GeneratorArg(L, 1);
	const float3 pos(OptFiniteFloat(L, 2, 0.0f, __func__), OptFiniteFloat(L, 3, 0.0f, __func__),
	                 OptFiniteFloat(L, 4, 0.0f, __func__));
	const float3 dir(OptFiniteFloat(L, 5, 0.0f, __func__), OptFiniteFloat(L, 6, 0.0f, __func__),
	                 OptFiniteFloat(L, 7, 0.0f, __func__));
	// Scripts give the radius before the damage, but GenExplosion takes the damage first; keep the
	// two names apart when changing this.
	const float radius = OptFiniteFloat(L, 8, 0.0f, __func__);
	const float damage = OptFiniteFloat(L, 9, 0.0f, __func__);
	const float dmgMod = OptFiniteFloat(L, 10, 1.0f, __func__);
	// Called without an owner and with an empty hit object, so the effect is tied to no unit or
	// feature.
	explGenHandler.GenExplosion(id, pos, dir, damage, radius, dmgMod, nullptr, ExplosionHitObject(), false);
	// Whether particles were drawn follows the local particle budget; synced code learns
	// only whether the id names a generator, which every machine agrees on.
	lua_pushboolean(L, (explGenHandler.GetGenerator(id) != nullptr) ? 1 : 0);
	lua_pushnumber(L, static_cast<float>(id));
	return 2;
}

// Returns whether the script emitted the effect, or nothing when the unit is not found or has no
// script.
int SpawnSFX(lua_State* L)
{
	CUnit* unit = LuaSyncedCtrl::ParseUnit(L, __func__, 1);
	if (unit == nullptr || unit->script == nullptr)
		return 0;
	const int sfx = luaL_checkint(L, 2);
	// Position and direction are all required here, unlike in SpawnCEG, where missing components
	// become 0.
	const float3 pos(LuaSyncedArgs::CheckFloat(L, 3), LuaSyncedArgs::CheckFloat(L, 4), LuaSyncedArgs::CheckFloat(L, 5));
	const float3 dir(LuaSyncedArgs::CheckFloat(L, 6), LuaSyncedArgs::CheckFloat(L, 7), LuaSyncedArgs::CheckFloat(L, 8));
	// Without argument 9 the absolute form is used; only that form also passes the fixed vector
	// (0, 0, 1).
	const bool absolute = luaL_TarnelOpt<bool>(L, 9, true, __func__);
	const bool emitted = absolute ? unit->script->EmitAbsSFX(sfx, pos, dir, float3(0.0f, 0.0f, 1.0f))
	                              : unit->script->EmitRelSFX(sfx, pos, dir);
	lua_pushboolean(L, emitted ? 1 : 0);
	return 1;
}
} // namespace

void LuaSyncedCtrlProjectiles::PushSpawnEntries(lua_State* L)
{
	// Called at the end of PushEntries, so these names end up in the same table as the setters.
	const LuaSyncedArgs::SFunction entries[] = {
	    {"SpawnProjectile", SpawnProjectile},
	    {"DeleteProjectile", DeleteProjectile},
	    {"SpawnExplosion", SpawnExplosion},
	    {"SpawnCEG", SpawnCEG},
	    {"SpawnSFX", SpawnSFX},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
}
