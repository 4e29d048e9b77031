/*
 * Launches one projectile from the muzzle towards the current target position, with the shot error
 * folded into its direction.
 */
#include "Sim/Weapons/DGunWeapon.h"

#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"

CR_BIND_DERIVED(CDGunWeapon, CWeapon)
CR_REG_METADATA(CDGunWeapon, )

void CDGunWeapon::Init()
{
	CWeapon::Init();
	muzzleFlareSize = 1.5f;
}

void CDGunWeapon::FireImpl(bool scriptCall)
{
	(void)scriptCall;
	const float3 dir = (currentTargetPos - weaponMuzzlePos).SafeNormalize();
	// The sum is normalised again, so the error turns the shot without changing its speed.
	const float3 errDir = (ShotError() + dir).SafeNormalize();

	ProjectileParams params = GetProjectileParams();
	params.pos = weaponMuzzlePos;
	params.end = currentTargetPos;
	params.speed = errDir * projectileSpeed;
	params.ttl = 1;
	WeaponProjectileFactory::LoadProjectile(params);
}
