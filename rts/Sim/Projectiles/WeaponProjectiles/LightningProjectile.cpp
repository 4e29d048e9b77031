/*
 * Creates the jagged offsets of a lightning bolt and shakes them every frame until ttl runs out.
 * The constructor draws the first offsets, scaled by drawRadius, and Update adds small random
 * steps to them. Both draw from the synced generator, so the number and order of draws must be the
 * same on every machine.
 */
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamColors.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "System/GlobalRNG.h"

CR_BIND_DERIVED(CLightningProjectile, CWeaponProjectile)
CR_REG_METADATA(CLightningProjectile, (CR_MEMBER(color), CR_MEMBER(displacements1), CR_MEMBER(displacements2)))

CLightningProjectile::CLightningProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 256;
	useAirLos = false;
	if (weaponDef != nullptr)
		color = weaponDef->visuals.color;
	// the offsets scale with the bolt: at most 2.5 % of its length either way
	for (int i = 1; i < NumPoints; ++i) {
		displacements1[i] = (gsRNG.NextFloat() - 0.5f) * drawRadius * 0.05f;
		displacements2[i] = (gsRNG.NextFloat() - 0.5f) * drawRadius * 0.05f;
	}
}

CWeaponProjectile* CLightningProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CLightningProjectile>(params);
}

void CLightningProjectile::Update()
{
	--ttl;
	if (ttl > 0) {
		const float3 span = targetPos - startPos;
		// ttl is at least 1 here; as it falls, the effect moves towards the target and reaches it
		// on the last frame.
		explGenHandler.GenExplosion(static_cast<unsigned>(cegID), startPos + span / static_cast<float>(ttl), span, 0.0f,
		                            0.0f, 0.0f, owner(), ExplosionHitObject(), false);
	} else {
		deleteMe = true;
	}
	// Runs on the deleting frame too, so the draws per update never vary. Each step is at most
	// 0.15 either way.
	for (int i = 1; i < NumPoints; ++i) {
		displacements1[i] += (gsRNG.NextFloat() - 0.5f) * 0.3f;
		displacements2[i] += (gsRNG.NextFloat() - 0.5f) * 0.3f;
	}
	UpdateInterception();
}
