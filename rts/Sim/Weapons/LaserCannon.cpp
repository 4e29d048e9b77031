/*
 * Fires straight bolts and keeps the range a multiple of the projectile speed. A speed change
 * rounds the range again, and FireImpl turns it back into a frame count to weigh against the
 * flight time to the target.
 */
#include "Sim/Weapons/LaserCannon.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CLaserCannon, CWeapon)
CR_REG_METADATA(CLaserCannon, (CR_MEMBER(color)))

CLaserCannon::CLaserCannon(CUnit* owner, const WeaponDef* def) : CWeapon(owner, def)
{
	if (def != nullptr)
		color = def->visuals.color;
}

void CLaserCannon::UpdateRange(float val)
{
	// A speed of 0 would make the frame count infinite; the loader copies the definition's.
	const float speed = std::max(projectileSpeed, 0.001f);
	// At speed 30 a range of 100 becomes 90, while a range of 10 is raised to 30.
	range = std::max(math::floor(val / speed), 1.0f) * speed;
}

void CLaserCannon::UpdateProjectileSpeed(float val)
{
	projectileSpeed = (val > 0.001f) ? val : 0.001f;
	// The input is the already rounded range, so changes add up: 90 at speed 40 becomes 80, and
	// back at speed 30 it becomes 60, not 90.
	UpdateRange(range);
}

void CLaserCannon::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	const float speed = std::max(projectileSpeed, 0.001f);
	float dist = 0.0f;
	float3 dir = AimVector(dist);
	const int flight = WeaponFrames::Saturate(math::ceil(dist / speed));
	if (onlyForward && OwnerStrafes())
		dir = owner->frontdir;
	const int maxFrames = WeaponFrames::Saturate(math::floor(range / speed) - 1.0f);
	const float3 errDir = (ShotError() + dir).SafeNormalize();

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.speed = errDir * projectileSpeed;
	// With speed 30, range 150 and a target 50 away, maxFrames is 4 and flight is 2: a
	// self-exploding bolt lives 2 frames, another 4.
	params.ttl = weaponDef->selfExplode ? std::min(maxFrames, flight) : std::max(maxFrames, flight);
	WeaponProjectileFactory::LoadProjectile(params);
}
