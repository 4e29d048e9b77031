/*
 * Fires one straight bolt per call along the aim, or along the owner's front when a forward-only
 * weapon's owner strafes, and gives it a lifetime in frames.
 */
#include "Sim/Weapons/EmgCannon.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CEmgCannon, CWeapon)
CR_REG_METADATA(CEmgCannon, )

void CEmgCannon::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	float dist = 0.0f;
	float3 dir = AimVector(dist);
	if (onlyForward && OwnerStrafes())
		dir = owner->frontdir;
	const float3 errDir = (ShotError() + dir).SafeNormalize();

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.speed = errDir * projectileSpeed;
	// A positive ttl wins. Otherwise range 300, a target 350 away and speed 20 give ceil(350 / 20)
	// = 18 frames.
	params.ttl = (ttl > 0) ? ttl
	                       : WeaponFrames::Saturate(math::ceil(std::max(range, dist) / std::max(projectileSpeed, 0.001f)));
	WeaponProjectileFactory::LoadProjectile(params);
}
