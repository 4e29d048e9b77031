/*
 * Refuses unusable requests and hands the rest to a creator function picked by the bit position of
 * the definition's type code. LoadProjectile and SetCreator both go through SlotOf, so they agree
 * on which codes exist. The creators table is shared, mutable state: an override stays in force
 * until SetCreator is called with null for the same code.
 */
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"

#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/EmgProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/FireBallProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/FlameProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/StarburstProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/TorpedoProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

#include <array>
#include <bit>
#include <cmath>

namespace {
using WeaponProjectileFactory::Creator;

/// The classes, one entry per bit of the type codes; code 1 (melee, rifle, shield) never has
/// a class.
constexpr std::array<Creator, 12> builtIn = {
    nullptr,                          // 1
    &CBeamLaserProjectile::Make,      // 2
    &CEmgProjectile::Make,            // 4
    &CExplosiveProjectile::Make,      // 8
    &CFireBallProjectile::Make,       // 16
    &CFlameProjectile::Make,          // 32
    &CLargeBeamLaserProjectile::Make, // 64
    &CLaserProjectile::Make,          // 128
    &CLightningProjectile::Make,      // 256
    &CMissileProjectile::Make,        // 512
    &CStarburstProjectile::Make,      // 1024
    &CTorpedoProjectile::Make,        // 2048
};
// The working copy that SetCreator changes; builtIn stays constant, so a default entry can be put
// back.
std::array<Creator, 12> creators = builtIn;

// Type code to table index, or -1. Code 64 has a single bit with 6 zeros below it, so it gives
// slot 6; 4096 gives 12, one past the last slot, and is refused.
int SlotOf(int projectileType)
{
	// Comparing the signed value first also drops negative codes: the lowest int has a single bit
	// once cast to unsigned and would pass the second test.
	if (projectileType <= 1 || !std::has_single_bit(static_cast<unsigned>(projectileType)))
		return -1;
	const int slot = std::countr_zero(static_cast<unsigned>(projectileType));
	return (slot < static_cast<int>(creators.size())) ? slot : -1;
}

bool Finite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

namespace WeaponProjectileFactory {
std::uint32_t LoadProjectile(const ProjectileParams& params)
{
	if (params.weaponDef == nullptr)
		return ~0u;
	const int slot = SlotOf(params.weaponDef->projectileType);
	if (slot < 0 || creators[slot] == nullptr)
		return ~0u;
	// Requests come from Lua as well; a non-finite number would travel through the quad
	// field and the collision tests.
	if (!Finite(params.pos) || !Finite(params.end) || !Finite(params.speed) || !std::isfinite(params.gravity))
		return ~0u;
	// The request reaches the creator unchanged, so the checks above hold for overrides too.
	const CWeaponProjectile* p = creators[slot](params);
	return (p == nullptr) ? ~0u : static_cast<std::uint32_t>(p->id);
}

// A code without a slot, 1 included, is ignored without a message.
void SetCreator(int projectileType, Creator creator)
{
	const int slot = SlotOf(projectileType);
	if (slot >= 0)
		creators[slot] = (creator != nullptr) ? creator : builtIn[slot];
}
} // namespace WeaponProjectileFactory
