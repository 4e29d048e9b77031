#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamDrawing.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"

CR_BIND_DERIVED(CBeamLaserProjectile, CWeaponProjectile)
CR_REG_METADATA(CBeamLaserProjectile,
                (CR_MEMBER(coreColStart), CR_MEMBER(coreColEnd), CR_MEMBER(edgeColStart), CR_MEMBER(edgeColEnd),
                 CR_MEMBER(thickness), CR_MEMBER(corethickness), CR_MEMBER(flaresize), CR_MEMBER(decay),
                 CR_MEMBER(midtexx)))

namespace {
/// Beyond this squared distance from the player's camera the caps are left out.
constexpr float NearSqDistance = 1000.0f * 1000.0f;
} // namespace

void UpdateBeam(CWeaponProjectile& beam, std::initializer_list<SColor*> colors, float decay, float trailRadius)
{
	--beam.ttl;
	if (beam.ttl <= 0) {
		beam.deleteMe = true;
	} else {
		for (SColor* c : colors)
			beams::DecayRGB(*c, decay);
		const float3 span = beam.targetPos - beam.startPos;
		explGenHandler.GenExplosion(static_cast<unsigned>(beam.cegID), beam.startPos + span / static_cast<float>(beam.ttl),
		                            span, 0.0f, trailRadius, 0.0f, beam.owner(), ExplosionHitObject(), false);
	}
	beam.UpdateInterception();
}

void DrawBeamOnMinimap(const CWeaponProjectile& beam, SColor edge)
{
	edge.a = 255;
	CProjectile::AddMiniMapVertices({beam.startPos, edge}, {beam.targetPos, edge});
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

void CBeamLaserProjectile::DrawOnMinimap() const
{
	DrawBeamOnMinimap(*this, edgeColStart);
}

void CBeamLaserProjectile::DrawCap(const float3& p, const float3& side, const float3& back, float s, SColor c) const
{
	const AtlasedTexture& t = *weaponDef->visuals.texturePtrs[1];
	beams::AddQuad(t,
	               {beams::Corner{p - side * s, midtexx, t.y, c}, beams::Corner{p - side * s + back * s, t.z, t.y, c},
	                beams::Corner{p + side * s + back * s, t.z, t.w, c}, beams::Corner{p + side * s, midtexx, t.w, c}},
	               animParams2, animProgress2);
}

void CBeamLaserProjectile::Draw(const float3&) const
{
	if (!UpdateAnimParams())
		return;

	const beams::Frame f(startPos, targetPos);
	const float3 mid = (startPos + targetPos) * 0.5f;
	const bool near = effectResources.playerCamera.pos.SqDistance(mid) < NearSqDistance;
	const float edge = thickness;
	const float core = thickness * corethickness;
	const WeaponDef::Visuals& v = weaponDef->visuals;

	if (near && validTextures[2]) {
		DrawCap(startPos, f.side, -f.back, edge, edgeColStart);
		DrawCap(startPos, f.side, -f.back, core, coreColStart);
	}
	if (validTextures[1]) {
		const AtlasedTexture& t = *v.texturePtrs[0];
		beams::AddRibbon(t, startPos, targetPos, f.side, edge, t.x, t.z, edgeColStart, edgeColEnd, animParams1,
		                 animProgress1);
		beams::AddRibbon(t, startPos, targetPos, f.side, core, t.x, t.z, coreColStart, coreColEnd, animParams1,
		                 animProgress1);
	}
	if (near && validTextures[2]) {
		// the start colours: the cap shows the beam's brightest part
		DrawCap(targetPos, f.side, f.back, edge, edgeColStart);
		DrawCap(targetPos, f.side, f.back, core, coreColStart);
	}
	if (validTextures[3]) {
		const AtlasedTexture& t = *v.texturePtrs[2];
		beams::AddBillboard(t, startPos, thickness * flaresize, edgeColStart, animParams3, animProgress3);
		beams::AddBillboard(t, startPos, corethickness * thickness * flaresize, coreColStart, animParams3,
		                    animProgress3);
	}
}
