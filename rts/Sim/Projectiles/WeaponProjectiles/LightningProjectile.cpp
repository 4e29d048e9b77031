#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamDrawing.h"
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
		explGenHandler.GenExplosion(static_cast<unsigned>(cegID), startPos + span / static_cast<float>(ttl), span, 0.0f,
		                            0.0f, 0.0f, owner(), ExplosionHitObject(), false);
	} else {
		deleteMe = true;
	}
	for (int i = 1; i < NumPoints; ++i) {
		displacements1[i] += (gsRNG.NextFloat() - 0.5f) * 0.3f;
		displacements2[i] += (gsRNG.NextFloat() - 0.5f) * 0.3f;
	}
	UpdateInterception();
}

void CLightningProjectile::DrawOnMinimap() const
{
	DrawBeamOnMinimap(*this, beams::ScaledColor(color, 255.0f));
}

void CLightningProjectile::DrawLine(const std::array<float, NumPoints>& d, const float3& side, float th) const
{
	const AtlasedTexture& t = *weaponDef->visuals.texturePtrs[0];
	const SColor c = beams::ScaledColor(color, 255.0f);
	float3 prev = startPos;
	for (int i = 2; i < NumPoints; ++i) {
		// the point at 0.111 is skipped; the last one stops short of the target
		const float k = static_cast<float>(i) * 0.111f;
		const float3 next = startPos * (1.0f - k) + targetPos * k;
		beams::AddQuad(t,
		               {beams::Corner{prev + side * (d[i - 1] + th), t.x, t.y, c},
		                beams::Corner{next + side * (d[i] + th), t.z, t.y, c},
		                beams::Corner{next + side * (d[i] - th), t.z, t.w, c},
		                beams::Corner{prev + side * (d[i - 1] - th), t.x, t.w, c}},
		               animParams1, animProgress1);
		prev = next;
	}
}

void CLightningProjectile::Draw(const float3&) const
{
	if (!validTextures[0] || !validTextures[1])
		return;
	UpdateAnimParams();
	const float3 dir = (targetPos - startPos).SafeNormalize();
	const float3 camDir = (startPos - effectResources.camera.pos).SafeNormalize();
	const float3 side = camDir.cross(dir).SafeNormalize();
	const float th = weaponDef->visuals.thickness;
	DrawLine(displacements1, side, th);
	DrawLine(displacements2, side, th);
}
