/*
 * Fires one flame per call and hands the projectile two separate vectors: its velocity and its
 * spread.
 */
#include "Sim/Weapons/FlameThrower.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CFlameThrower, CWeapon)
CR_REG_METADATA(CFlameThrower, (CR_MEMBER(color), CR_MEMBER(color2)))

void CFlameThrower::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	float dist = 0.0f;
	const float3 dir = AimVector(dist);
	// Taking off a thousandth of the aim leaves a tiny backward spread even when the error is
	// zero.
	const float3 spread = ShotError() - dir * 0.001f;

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.speed = dir * projectileSpeed;
	params.spread = spread;
	const float speed = std::max(projectileSpeed, 0.001f);
	// Duration scales the flight time: 200 units at speed 10 with duration 1.5 give 30 frames.
	params.ttl = WeaponFrames::Saturate(math::ceil(std::max(range, dist) / speed * weaponDef->duration));
	WeaponProjectileFactory::LoadProjectile(params);
}
