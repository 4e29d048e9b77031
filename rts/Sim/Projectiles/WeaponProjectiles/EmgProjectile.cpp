/*
 * Moves a bolt in a straight line and ends it by fading. While ttl is positive the trail effect
 * runs; afterwards each Update lowers intensity, and an intensity of zero marks the bolt for
 * deletion.
 */
#include "Sim/Projectiles/WeaponProjectiles/EmgProjectile.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>

CR_BIND_DERIVED(CEmgProjectile, CWeaponProjectile)
CR_REG_METADATA(CEmgProjectile, (CR_MEMBER(intensity), CR_MEMBER(color)))

CEmgProjectile::CEmgProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 4;
	if (weaponDef == nullptr)
		return;
	SetSpriteBounds(*weaponDef);
	intensity = weaponDef->intensity;
	color = weaponDef->visuals.color;
}

CWeaponProjectile* CEmgProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CEmgProjectile>(params);
}

void CEmgProjectile::Update()
{
	checkCol = checkCol && ttl >= 0;
	deleteMe = deleteMe || intensity <= 0.0f;
	if (!luaMoveCtrl)
		pos += float3(speed.x, speed.y, speed.z);
	if (ttl > 0) {
		TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), intensity);
	} else {
		// The clamp at 0 lets the test above end it: 0.25 falls to 0.15, 0.05 and 0, and the next
		// update sets deleteMe.
		intensity = std::max(0.0f, intensity - 0.1f);
	}
	UpdateGroundBounce();
	UpdateInterception();
	--ttl;
}
