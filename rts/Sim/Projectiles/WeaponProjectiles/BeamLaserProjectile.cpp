/*
 * Builds and ages the short-lived visible part of a beam shot. The constructor copies the weapon's
 * look and mixes four end colours from two weapon colours and the two alphas in the params. Each
 * Update then passes pointers to those colours to UpdateBeam, a free function that other beam
 * classes call too, which counts ttl down, fades the colours in place and places the trail effect.
 */
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamColors.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"

CR_BIND_DERIVED(CBeamLaserProjectile, CWeaponProjectile)
CR_REG_METADATA(CBeamLaserProjectile,
                (CR_MEMBER(coreColStart), CR_MEMBER(coreColEnd), CR_MEMBER(edgeColStart), CR_MEMBER(edgeColEnd),
                 CR_MEMBER(thickness), CR_MEMBER(corethickness), CR_MEMBER(flaresize), CR_MEMBER(decay),
                 CR_MEMBER(midtexx)))

void UpdateBeam(CWeaponProjectile& beam, std::initializer_list<SColor*> colors, float decay, float trailRadius)
{
	--beam.ttl;
	if (beam.ttl <= 0) {
		beam.deleteMe = true;
	} else {
		for (SColor* c : colors)
			beams::DecayRGB(*c, decay);
		const float3 span = beam.targetPos - beam.startPos;
		// ttl is at least 1 here, so the division is defined. A beam created with ttl 4 puts the
		// effect at 1/3, then 1/2, then the full span, and is deleted on the fourth update.
		explGenHandler.GenExplosion(static_cast<unsigned>(beam.cegID), beam.startPos + span / static_cast<float>(beam.ttl),
		                            span, 0.0f, trailRadius, 0.0f, beam.owner(), ExplosionHitObject(), false);
	}
	beam.UpdateInterception();
}

CBeamLaserProjectile::CBeamLaserProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 2;
	if (weaponDef == nullptr)
		return;
	const WeaponDef::Visuals& v = weaponDef->visuals;
	thickness = v.thickness;
	corethickness = v.coreThickness;
	flaresize = v.laserFlareSize;
	decay = v.beamDecay;
	if (const AtlasedTexture* t = v.texturePtrs[1]; t != nullptr)
		midtexx = (t->z - t->x) * 0.5f + t->x;
	// The alpha scales the colour channels and is not stored as alpha: 0.5 with a startAlpha of
	// 255 gives 127.
	coreColStart = beams::ScaledColor(v.color2, params.startAlpha);
	coreColEnd = beams::ScaledColor(v.color2, params.endAlpha);
	edgeColStart = beams::ScaledColor(v.color, params.startAlpha);
	edgeColEnd = beams::ScaledColor(v.color, params.endAlpha);
}

CWeaponProjectile* CBeamLaserProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CBeamLaserProjectile>(params);
}

void CBeamLaserProjectile::Update()
{
	UpdateBeam(*this, {&coreColStart, &coreColEnd, &edgeColStart, &edgeColEnd}, decay, flaresize);
}

int CBeamLaserProjectile::GetProjectilesCount() const
{
	return 2 * static_cast<int>(validTextures[1]) + 4 * static_cast<int>(validTextures[2]) +
	       2 * static_cast<int>(validTextures[3]);
}
