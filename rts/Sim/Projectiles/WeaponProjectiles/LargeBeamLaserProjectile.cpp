/*
 * Prepares the look of a large beam and leaves its ageing to UpdateBeam, shared with the plain
 * beam. The constructor copies sizes, tiling and pulse values from the weapon and makes one core
 * and one edge colour. Update only fades those two colours and runs the trail effect, with
 * flaresize as its radius.
 */
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamColors.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CLargeBeamLaserProjectile, CWeaponProjectile)
CR_REG_METADATA(CLargeBeamLaserProjectile,
                (CR_MEMBER(coreColStart), CR_MEMBER(edgeColStart), CR_MEMBER(thickness), CR_MEMBER(corethickness),
                 CR_MEMBER(flaresize), CR_MEMBER(tilelength), CR_MEMBER(scrollspeed), CR_MEMBER(pulseSpeed),
                 CR_MEMBER(decay)))

CLargeBeamLaserProjectile::CLargeBeamLaserProjectile(const ProjectileParams& params) : CWeaponProjectile(params)
{
	projectileType = 64;
	if (weaponDef == nullptr)
		return;
	const WeaponDef::Visuals& v = weaponDef->visuals;
	thickness = v.thickness;
	corethickness = v.coreThickness;
	flaresize = v.laserFlareSize;
	tilelength = v.tileLength;
	scrollspeed = v.scrollSpeed;
	pulseSpeed = v.pulseSpeed;
	decay = v.beamDecay;
	// A fixed scale replaces the alphas from the params. A channel of 1 gives 255; above 1 it
	// wraps, so 1.1 gives 280, stored as 24.
	coreColStart = beams::ScaledColor(v.color2, 255.0f);
	edgeColStart = beams::ScaledColor(v.color, 255.0f);
}

CWeaponProjectile* CLargeBeamLaserProjectile::Make(const ProjectileParams& params)
{
	return NewProjectile<CLargeBeamLaserProjectile>(params);
}

void CLargeBeamLaserProjectile::Update()
{
	UpdateBeam(*this, {&coreColStart, &edgeColStart}, decay, flaresize);
}
