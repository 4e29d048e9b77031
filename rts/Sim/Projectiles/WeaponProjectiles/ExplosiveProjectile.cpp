/*
 * Flies a shell and decides how it ends. The base update moves it first, then ttl chooses between
 * an air burst and one more trail effect, and the range test can remove it without a burst.
 */
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"

#include <algorithm>

CR_BIND_DERIVED(CExplosiveProjectile, CWeaponProjectile)
CR_REG_METADATA(CExplosiveProjectile, (CR_MEMBER(invttl), CR_MEMBER(curTime)))

CExplosiveProjectile::CExplosiveProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 8;
	useAirLos = true;
	mygravity = params.gravity;
	// With ttl 50 curTime grows by 0.02 a frame; a ttl of 0 or less gives 1, so curTime is full
	// after one update.
	invttl = (ttl > 0) ? 1.0f / static_cast<float>(ttl) : 1.0f;
	curTime = 0.0f;
	if (weaponDef != nullptr)
		SetSpriteBounds(*weaponDef);
}

CWeaponProjectile* CExplosiveProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CExplosiveProjectile>(params);
}

void CExplosiveProjectile::Update()
{
	CProjectile::Update();
	if (--ttl == 0) {
		Collision();
	} else if (ttl > 0) {
		TrailExplosion(pos, float3(speed.x, speed.y, speed.z), static_cast<float>(ttl), damages->damageAreaOfEffect);
	}
	curTime = std::min(1.0f, curTime + invttl);
	if (weaponDef->noExplode && startPos.SqDistance(pos) > myrange * myrange) {
		// Returning at once keeps the bounce and interception steps from running on a deleted
		// shell.
		Delete();
		return;
	}
	UpdateGroundBounce();
	UpdateInterception();
}

int CExplosiveProjectile::GetProjectilesCount() const
{
	return weaponDef->visuals.stages * static_cast<int>(validTextures[0]);
}
