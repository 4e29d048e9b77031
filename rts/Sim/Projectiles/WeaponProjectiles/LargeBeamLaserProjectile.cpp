#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"

#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamDrawing.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Weapons/WeaponDef.h"
#include "lib/streflop/streflop_math.h"

#include <algorithm>

CR_BIND_DERIVED(CLargeBeamLaserProjectile, CWeaponProjectile)
CR_REG_METADATA(CLargeBeamLaserProjectile,
                (CR_MEMBER(coreColStart), CR_MEMBER(edgeColStart), CR_MEMBER(thickness), CR_MEMBER(corethickness),
                 CR_MEMBER(flaresize), CR_MEMBER(tilelength), CR_MEMBER(scrollspeed), CR_MEMBER(pulseSpeed),
                 CR_MEMBER(decay)))

namespace {
/// The fractional part, truncating towards zero.
float Frac(float v)
{
	return v - math::trunc(v);
}

/// The most whole tiles of one beam: a tiny tile length would emit millions of quads
/// for it, and tens of such beams took whole seconds a frame. Past this many the tiles
/// stretch to fit, so the beam stays whole; their repeats are too fine to see anyway.
constexpr int MaxTiles = 128;
} // namespace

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

void CLargeBeamLaserProjectile::DrawOnMinimap() const
{
	DrawBeamOnMinimap(*this, edgeColStart);
}

void CLargeBeamLaserProjectile::DrawTiles(const float3& dir, const float3& side) const
{
	const AtlasedTexture& t = *weaponDef->visuals.texturePtrs[0];
	const float edge = thickness;
	const float core = thickness * corethickness;
	const auto piece = [&](const float3& a, const float3& b, float u0, float u1) {
		beams::AddRibbon(t, a, b, side, edge, u0, u1, edgeColStart, edgeColStart, animParams1, animProgress1);
		beams::AddRibbon(t, a, b, side, core, u0, u1, coreColStart, coreColStart, animParams1, animProgress1);
	};
	const float beamLength = (targetPos - startPos).Length();
	const float tileLength = std::max(tilelength, beamLength / MaxTiles);
	const float startTex = 1.0f - Frac(drawGameTime * scrollspeed);
	const float texW = t.z - t.x;
	const float minDst = (1.0f - startTex) * tileLength;
	const float uStart = startTex * texW + t.x;
	if (minDst > beamLength || !(tilelength > 0.0f)) {
		piece(startPos, targetPos, uStart, t.z);
		return;
	}
	const auto at = [&](float x) { return startPos + dir * x; };
	piece(startPos, at(minDst), uStart, t.z);
	float x = minDst;
	for (int i = 0; i <= MaxTiles && x < beamLength - tileLength; ++i, x += tileLength)
		piece(at(x), at(x + tileLength), t.x, t.z);
	const float n = math::floor((std::max(minDst, beamLength - tileLength) - minDst) / tileLength + 0.5f);
	const float3 e = at(minDst + n * tileLength);
	const float ue = t.x + ((targetPos - e).Length() / tileLength) * texW;
	piece(e, targetPos, t.x, ue);
}

void CLargeBeamLaserProjectile::DrawPulse(const float3& dir, const float3& back) const
{
	const AtlasedTexture& t = *weaponDef->visuals.texturePtrs[2];
	const float pulse = Frac(drawGameTime * pulseSpeed);
	const float3 base = startPos - dir * (thickness * flaresize * 0.02f);
	for (float p : {pulse, pulse + 0.5f}) {
		if (p > 1.0f)
			p -= 1.0f;
		const float fade = 1.0f - p;
		SColor edgeFlash = edgeColStart;
		SColor coreFlash = coreColStart;
		beams::DecayRGB(edgeFlash, fade);
		beams::DecayRGB(coreFlash, fade);
		edgeFlash.a = 1;
		coreFlash.a = 1;
		const float z = thickness * flaresize * p;
		for (const auto& [s, c] : {std::pair{z, edgeFlash}, std::pair{z * 0.6f, coreFlash}}) {
			beams::AddQuad(t,
			               {beams::Corner{base + back * s, t.x, t.y, c}, beams::Corner{base + back * s + dir * s, t.z, t.y, c},
			                beams::Corner{base - back * s + dir * s, t.z, t.w, c}, beams::Corner{base - back * s, t.x, t.w, c}},
			               animParams3, animProgress3);
		}
	}
}

void CLargeBeamLaserProjectile::Draw(const float3&) const
{
	if (!UpdateAnimParams())
		return;
	const beams::Frame f(startPos, targetPos);
	const WeaponDef::Visuals& v = weaponDef->visuals;

	if (validTextures[1])
		DrawTiles(f.dir, f.side);
	if (validTextures[2]) {
		const AtlasedTexture& t = *v.texturePtrs[1];
		for (const auto& [s, c] : {std::pair{thickness, edgeColStart}, std::pair{thickness * corethickness, coreColStart}}) {
			beams::AddQuad(t,
			               {beams::Corner{targetPos - f.side * s, t.x, t.y, c},
			                beams::Corner{targetPos - f.side * s + f.back * s, t.z, t.y, c},
			                beams::Corner{targetPos + f.side * s + f.back * s, t.z, t.w, c},
			                beams::Corner{targetPos + f.side * s, t.x, t.w, c}},
			               animParams2, animProgress2);
		}
	}
	if (validTextures[3])
		DrawPulse(f.dir, f.back);
	if (validTextures[4]) {
		const AtlasedTexture& t = *v.texturePtrs[3];
		const float3 c = startPos - effectResources.camera.forward * 3.0f;
		beams::AddBillboard(t, c, thickness * flaresize, edgeColStart, animParams4, animProgress4);
		beams::AddBillboard(t, c, corethickness * thickness * flaresize, coreColStart, animParams4, animProgress4);
	}
}
