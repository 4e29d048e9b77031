/*
 * Draws a beam from startPos to targetPos as up to four parts: the tiled ribbon, a cap at the
 * target, two pulses at the start and a flare there. The parts are laid down in the edge colour
 * and again, at a scaled size, in the core colour. DrawLargeBeamLaser refreshes the animation
 * values first, then builds one frame of directions that its helpers share. The flag
 * validTextures[i] guards texturePtrs[i - 1], so the two indices have to move together.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/Effects/BeamDrawing.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

namespace ProjectileDraw {
namespace {
	/// The most whole tiles of one beam: a tiny tile length would emit millions of quads
	/// for it, and tens of such beams took whole seconds a frame. Past this many the tiles
	/// stretch to fit, so the beam stays whole; their repeats are too fine to see anyway.
	constexpr int MaxTiles = 128;

	/// The fractional part, truncating towards zero.
	float Frac(float v)
	{
		return v - math::trunc(v);
	}

	void DrawTiles(const CLargeBeamLaserProjectile& shot, const float3& dir, const float3& side)
	{
		const AtlasedTexture& t = *shot.weaponDef->visuals.texturePtrs[0];
		const float edge = shot.thickness;
		const float core = shot.thickness * shot.corethickness;
		// Edge first, core second, over the same span and the same u range, so the two layers
		// scroll together.
		const auto piece = [&](const float3& a, const float3& b, float u0, float u1) {
			beams::AddRibbon(t, a, b, side, edge, u0, u1, shot.edgeColStart, shot.edgeColStart, shot.animParams1,
			                 shot.animProgress1);
			beams::AddRibbon(t, a, b, side, core, u0, u1, shot.coreColStart, shot.coreColStart, shot.animParams1,
			                 shot.animProgress1);
		};
		const float beamLength = (shot.targetPos - shot.startPos).Length();
		// A beam of 12800 with a tilelength of 10 would need 1280 tiles; the lower bound raises
		// the tile to 100, which makes 128.
		const float tileLength = std::max(shot.tilelength, beamLength / MaxTiles);
		// Scrolling shifts where in the texture the beam starts. With a fractional part of 0.25,
		// startTex is 0.75: the first piece shows the last quarter of the texture and is a quarter
		// of a tile long, so whole tiles can follow from t.x.
		const float startTex = 1.0f - Frac(shot.drawGameTime * shot.scrollspeed);
		const float texW = t.z - t.x;
		const float minDst = (1.0f - startTex) * tileLength;
		const float uStart = startTex * texW + t.x;
		// A beam that ends within the first partial tile, or has no positive tile length, becomes
		// one piece stretched to the texture's end.
		if (minDst > beamLength || !(shot.tilelength > 0.0f)) {
			piece(shot.startPos, shot.targetPos, uStart, t.z);
			return;
		}
		const auto at = [&](float x) { return shot.startPos + dir * x; };
		piece(shot.startPos, at(minDst), uStart, t.z);
		float x = minDst;
		for (int i = 0; i <= MaxTiles && x < beamLength - tileLength; ++i, x += tileLength)
			piece(at(x), at(x + tileLength), t.x, t.z);
		const float n = math::floor((std::max(minDst, beamLength - tileLength) - minDst) / tileLength + 0.5f);
		const float3 e = at(minDst + n * tileLength);
		const float ue = t.x + ((shot.targetPos - e).Length() / tileLength) * texW;
		piece(e, shot.targetPos, t.x, ue);
	}

	void DrawPulse(const CLargeBeamLaserProjectile& shot, const float3& dir, const float3& back)
	{
		const AtlasedTexture& t = *shot.weaponDef->visuals.texturePtrs[2];
		const float pulse = Frac(shot.drawGameTime * shot.pulseSpeed);
		const float3 base = shot.startPos - dir * (shot.thickness * shot.flaresize * 0.02f);
		// Two pulses run half a cycle apart: a pulse of 0.7 gives p 0.7 and 1.2, the latter
		// wrapped to 0.2. As p rises the quad grows while its colour decays, so the return to 0
		// comes when the colour has all but gone.
		for (float p : {pulse, pulse + 0.5f}) {
			if (p > 1.0f)
				p -= 1.0f;
			const float fade = 1.0f - p;
			SColor edgeFlash = shot.edgeColStart;
			SColor coreFlash = shot.coreColStart;
			beams::DecayRGB(edgeFlash, fade);
			beams::DecayRGB(coreFlash, fade);
			// Set after the decay, so the fade is carried by the colour channels and not by alpha.
			edgeFlash.a = 1;
			coreFlash.a = 1;
			const float z = shot.thickness * shot.flaresize * p;
			for (const auto& [s, c] : {std::pair{z, edgeFlash}, std::pair{z * 0.6f, coreFlash}}) {
				beams::AddQuad(t,
				               {beams::Corner{base + back * s, t.x, t.y, c},
				                beams::Corner{base + back * s + dir * s, t.z, t.y, c},
				                beams::Corner{base - back * s + dir * s, t.z, t.w, c},
				                beams::Corner{base - back * s, t.x, t.w, c}},
				               shot.animParams3, shot.animProgress3);
			}
		}
	}
} // namespace

void DrawLargeBeamLaser(const CLargeBeamLaserProjectile& shot, const SProjectileDrawRecord&)
{
	if (!shot.UpdateAnimParams())
		return;
	const beams::Frame f(shot.startPos, shot.targetPos);
	const WeaponDef::Visuals& v = shot.weaponDef->visuals;

	if (shot.validTextures[1])
		DrawTiles(shot, f.dir, f.side);
	if (shot.validTextures[2]) {
		const AtlasedTexture& t = *v.texturePtrs[1];
		for (const auto& [s, c] : {std::pair{shot.thickness, shot.edgeColStart},
		                           std::pair{shot.thickness * shot.corethickness, shot.coreColStart}}) {
			beams::AddQuad(t,
			               {beams::Corner{shot.targetPos - f.side * s, t.x, t.y, c},
			                beams::Corner{shot.targetPos - f.side * s + f.back * s, t.z, t.y, c},
			                beams::Corner{shot.targetPos + f.side * s + f.back * s, t.z, t.w, c},
			                beams::Corner{shot.targetPos + f.side * s, t.x, t.w, c}},
			               shot.animParams2, shot.animProgress2);
		}
	}
	if (shot.validTextures[3])
		DrawPulse(shot, f.dir, f.back);
	if (shot.validTextures[4]) {
		const AtlasedTexture& t = *v.texturePtrs[3];
		// Moved 3 units against the camera's forward direction, so the flare sits nearer the
		// viewer than the muzzle point.
		const float3 c = shot.startPos - ThreadEffectCamera().forward * 3.0f;
		beams::AddBillboard(t, c, shot.thickness * shot.flaresize, shot.edgeColStart, shot.animParams4,
		                    shot.animProgress4);
		beams::AddBillboard(t, c, shot.corethickness * shot.thickness * shot.flaresize, shot.coreColStart,
		                    shot.animParams4, shot.animProgress4);
	}
}
} // namespace ProjectileDraw
