// The setters of live projectiles of the synced Lua API. A weapon projectile's
// target holds a death dependence of the kind its class asks for, so the
// projectile learns when the target dies.
#include "LuaSynced/LuaSyncedCtrlProjectiles.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "LuaSynced/LuaSyncedCtrl.h"
#include "LuaSynced/LuaSyncedDamages.h"
#include "LuaSynced/LuaSyncedReadProjectiles.h"
#include "LuaSynced/LuaSyncedSolidObject.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/StarburstProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Units/Unit.h"

namespace {
using LuaSyncedArgs::CheckBool;
using LuaSyncedArgs::OptFiniteFloat;

CProjectile* Projectile(lua_State* L, const char* caller)
{
	return LuaSyncedCtrl::ParseProjectile(L, caller, 1);
}

// Null for a projectile that is no weapon projectile. The weapon flag alone justifies the
// static_cast, so the flag must be set only on objects of that class.
CWeaponProjectile* WeaponProjectile(lua_State* L, const char* caller)
{
	CProjectile* p = Projectile(L, caller);
	return (p != nullptr && p->weapon) ? static_cast<CWeaponProjectile*>(p) : nullptr;
}

int SetProjectileAlwaysVisible(lua_State* L)
{
	// Argument 2 is checked only when the projectile was found; with an unknown id a wrong type
	// raises no error.
	if (CProjectile* p = Projectile(L, __func__))
		p->alwaysVisible = CheckBool(L, 2);
	return 0;
}

int SetProjectileUseAirLos(lua_State* L)
{
	if (CProjectile* p = Projectile(L, __func__))
		p->useAirLos = CheckBool(L, 2);
	return 0;
}

int SetProjectileMoveControl(lua_State* L)
{
	CProjectile* p = Projectile(L, __func__);
	// Only weapon and piece projectiles can be put under Lua movement control. A missing argument
	// 2 means false and so switches it off.
	if (p != nullptr && (p->weapon || p->piece))
		p->luaMoveCtrl = luaL_TarnelOpt<bool>(L, 2, false, __func__);
	return 0;
}

int SetProjectilePosition(lua_State* L)
{
	if (CProjectile* p = Projectile(L, __func__)) {
		// A coordinate left out becomes 0, not the present value: passing only x = 100 puts the
		// projectile at (100, 0, 0).
		p->pos = float3(OptFiniteFloat(L, 2, 0.0f, __func__), OptFiniteFloat(L, 3, 0.0f, __func__),
		                OptFiniteFloat(L, 4, 0.0f, __func__));
	}
	return 0;
}

int SetProjectileVelocity(lua_State* L)
{
	if (CProjectile* p = Projectile(L, __func__))
		LuaSyncedSolidObject::SetWorldObjectVelocity(L, p, 2);
	return 0;
}

// Runs the projectile's own collision handling at once, wherever the projectile is.
int SetProjectileCollision(lua_State* L)
{
	if (CProjectile* p = Projectile(L, __func__))
		p->Collision();
	return 0;
}

/// Units and features are weapon targets, weapon projectiles intercept targets.
DependenceType TargetDependence(const CWorldObject* target)
{
	// A dependence has to be deleted with the same kind it was added with, so adding and dropping
	// a target both ask this function.
	return (dynamic_cast<const CSolidObject*>(target) != nullptr) ? DependenceType::WeaponTarget
	                                                               : DependenceType::InterceptTarget;
}

// Clears the target together with its death dependence; the two must change as a pair. Does
// nothing when there is no target.
void DropTarget(CWeaponProjectile* p)
{
	if (p->target == nullptr)
		return;
	// Must run before the pointer is cleared, because both the object and its kind are taken from
	// it.
	p->DeleteDeathDependence(p->target, TargetDependence(p->target));
	p->target = nullptr;
}

/// The object a (id, type code) pair names when the caller controls it: 'u' a unit,
/// 'f' a feature, 'p' a synced weapon projectile. Other projectiles cannot hold the death
/// dependence a target needs, so they are no target.
CWorldObject* TargetObject(lua_State* L, int code)
{
	// Scripts pass the letter as its character code, for example 117 for 'u'. An unknown code
	// gives null, which SetProjectileTarget treats as no target.
	switch (code) {
	case 'u': return LuaSyncedCtrl::ParseUnit(L, "SetProjectileTarget", 2);
	case 'f': return LuaSyncedCtrl::ParseFeature(L, "SetProjectileTarget", 2);
	case 'p': {
		CProjectile* p = LuaSyncedCtrl::ParseProjectile(L, "SetProjectileTarget", 2);
		return (p != nullptr && p->weapon) ? p : nullptr;
	}
	default: return nullptr;
	}
}

// The argument count picks the form: four arguments aim at a position, three name an object by id
// and type code. Any other count raises an error.
int SetProjectileTarget(lua_State* L)
{
	CWeaponProjectile* p = WeaponProjectile(L, __func__);
	if (p == nullptr)
		return 0;
	const int args = lua_gettop(L);
	if (args == 4) {
		// All three coordinates are read before the old target is dropped, so a bad argument
		// leaves the projectile as it was.
		const float3 pos(LuaSyncedArgs::CheckFloat(L, 2), LuaSyncedArgs::CheckFloat(L, 3), LuaSyncedArgs::CheckFloat(L, 4));
		DropTarget(p);
		p->targetPos = pos;
		lua_pushboolean(L, 1);
		return 1;
	}
	if (args != 3)
		luaL_error(L, "Incorrect arguments to SetProjectileTarget");
	// Only the check matters here, since TargetObject parses the id itself. It makes a non-number
	// id an error for each type code, also for one that TargetObject does not know.
	luaL_checkint(L, 2);
	CWorldObject* target = TargetObject(L, luaL_checkint(L, 3));
	// A projectile homing on itself would hold a death dependence on itself.
	if (target == p)
		target = nullptr;
	// Remembered before DropTarget clears the pointer, for the result below.
	const bool hadTarget = (p->target != nullptr);
	// The old target goes even when no new one was found, so an id that resolves to nothing serves
	// to clear the target. It must precede the assignment, which would overwrite the pointer
	// needed to delete the old dependence.
	DropTarget(p);
	if (target != nullptr) {
		p->AddDeathDependence(target, TargetDependence(target));
		p->targetPos = target->pos;
		p->target = target;
	}
	// True when a target was set or an old one removed; false only when there was none before and
	// none after.
	lua_pushboolean(L, (hadTarget || target != nullptr) ? 1 : 0);
	return 1;
}

int SetProjectileTimeToLive(lua_State* L)
{
	CProjectile* p = Projectile(L, __func__);
	// Read before the projectile is tested, so a missing or wrong number raises an error even for
	// an unknown id.
	const int ttl = luaL_checkint(L, 2);
	if (p != nullptr && p->weapon)
		static_cast<CWeaponProjectile*>(p)->ttl = ttl;
	return 0;
}

int SetProjectileIsIntercepted(lua_State* L)
{
	if (CWeaponProjectile* p = WeaponProjectile(L, __func__))
		p->targeted = CheckBool(L, 2);
	return 0;
}

int SetProjectileDamages(lua_State* L)
{
	CWeaponProjectile* p = WeaponProjectile(L, __func__);
	// The damages may be absent, and GetMutable is reached only with an array to work on.
	if (p == nullptr || p->damages == nullptr)
		return 0;
	// The first change copies the shared array: the definition and other shots keep theirs.
	LuaSyncedDamages::SetDynDamagesFromArgs(L, DynDamageArray::GetMutable(p->damages), 3, false);
	return 0;
}

int SetProjectileIgnoreTrackingError(lua_State* L)
{
	CProjectile* p = Projectile(L, __func__);
	// A dynamic_cast of null gives null, so an unknown projectile fails both tests and needs no
	// check of its own. Missiles and starbursts each have their own ignoreError member, hence the
	// two casts.
	if (auto* missile = dynamic_cast<CMissileProjectile*>(p))
		missile->ignoreError = CheckBool(L, 2);
	else if (auto* starburst = dynamic_cast<CStarburstProjectile*>(p))
		starburst->ignoreError = CheckBool(L, 2);
	return 0;
}

int SetProjectileGravity(lua_State* L)
{
	// Applies to projectiles of each kind; leaving out argument 2 sets the gravity to 0.
	if (CProjectile* p = Projectile(L, __func__))
		p->mygravity = OptFiniteFloat(L, 2, 0.0f, __func__);
	return 0;
}

// Stands behind the three spin names in the table below, so that scripts calling them get no
// error. The spin of a piece projectile is set through SetPieceProjectileParams.
int DoNothing(lua_State* /*L*/)
{
	return 0;
}

int SetProjectileCEG(lua_State* L)
{
	CProjectile* p = Projectile(L, __func__);
	if (p == nullptr || !(p->weapon || p->piece))
		return 0;
	const std::uint32_t id = LuaSyncedReadProjectiles::GeneratorArg(L, 2);
	// An id that names no generator leaves the projectile's present one in place, yet the id is
	// still returned.
	if (explGenHandler.GetGenerator(id) != nullptr)
		p->cegID = static_cast<int>(id);
	lua_pushnumber(L, static_cast<float>(id));
	return 1;
}

int SetPieceProjectileParams(lua_State* L)
{
	// The cast accepts null, so the one test below covers an unknown id as well as a projectile of
	// another class.
	auto* p = dynamic_cast<CPieceProjectile*>(Projectile(L, __func__));
	if (p == nullptr || !p->piece)
		return 0;
	// Each default is the present value, so an argument that is left out changes nothing.
	p->explFlags = luaL_TarnelOpt<int>(L, 2, p->explFlags, __func__);
	p->spinAngle = OptFiniteFloat(L, 3, p->spinAngle, __func__);
	p->spinSpeed = OptFiniteFloat(L, 4, p->spinSpeed, __func__);
	// The three components of the spin vector are arguments 5, 6 and 7.
	for (int i = 0; i < 3; ++i)
		p->spinVec[i] = OptFiniteFloat(L, 5 + i, p->spinVec[i], __func__);
	return 0;
}
} // namespace

namespace LuaSyncedCtrlProjectiles {
void PushEntries(lua_State* L)
{
	// The names are what scripts call, so renaming an entry breaks them; the functions behind them
	// are private to this namespace.
	const LuaSyncedArgs::SFunction entries[] = {
	    {"SetProjectileAlwaysVisible", SetProjectileAlwaysVisible},
	    {"SetProjectileUseAirLos", SetProjectileUseAirLos},
	    {"SetProjectileMoveControl", SetProjectileMoveControl},
	    {"SetProjectilePosition", SetProjectilePosition},
	    {"SetProjectileVelocity", SetProjectileVelocity},
	    {"SetProjectileCollision", SetProjectileCollision},
	    {"SetProjectileTarget", SetProjectileTarget},
	    {"SetProjectileTimeToLive", SetProjectileTimeToLive},
	    {"SetProjectileIsIntercepted", SetProjectileIsIntercepted},
	    {"SetProjectileDamages", SetProjectileDamages},
	    {"SetProjectileIgnoreTrackingError", SetProjectileIgnoreTrackingError},
	    {"SetProjectileGravity", SetProjectileGravity},
	    {"SetProjectileSpinAngle", DoNothing},
	    {"SetProjectileSpinSpeed", DoNothing},
	    {"SetProjectileSpinVec", DoNothing},
	    {"SetPieceProjectileParams", SetPieceProjectileParams},
	    {"SetProjectileCEG", SetProjectileCEG},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
	// The spawning functions go into the same table, which must therefore still be on top of the
	// stack here.
	PushSpawnEntries(L);
}
} // namespace LuaSyncedCtrlProjectiles
