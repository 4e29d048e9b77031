/*
 * Turns a beam laser into textured quads: a ribbon from start to target, a cap at each end and a
 * flare at the start. Each part is laid down twice, first at full thickness in the edge colours,
 * then scaled by corethickness in the core colours. The validTextures index runs one ahead of
 * texturePtrs, so flag 2 guards texturePtrs[1].
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/Effects/BeamDrawing.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

namespace ProjectileDraw {
namespace {
	/// Beyond this squared distance from the player's camera the caps are left out.
	constexpr float NearSqDistance = 1000.0f * 1000.0f;

	// The quad is 2s wide and s deep, starting at p and reaching along back. Its texture runs from
	// midtexx at the beam's end to t.z at the outer edge. Callers pass opposite signs of back for
	// the two ends, so the caps point away from each other.
	void DrawCap(const CBeamLaserProjectile& shot, const float3& p, const float3& side, const float3& back, float s,
	             SColor c)
	{
		const AtlasedTexture& t = *shot.weaponDef->visuals.texturePtrs[1];
		beams::AddQuad(
		    t,
		    {beams::Corner{p - side * s, shot.midtexx, t.y, c}, beams::Corner{p - side * s + back * s, t.z, t.y, c},
		     beams::Corner{p + side * s + back * s, t.z, t.w, c}, beams::Corner{p + side * s, shot.midtexx, t.w, c}},
		    shot.animParams2, shot.animProgress2);
	}
} // namespace

void DrawBeamLaser(const CBeamLaserProjectile& shot, const SProjectileDrawRecord&)
{
	if (!shot.UpdateAnimParams())
		return;

	const beams::Frame f(shot.startPos, shot.targetPos);
	const float3 mid = (shot.startPos + shot.targetPos) * 0.5f;
	// The distance is taken to the beam's midpoint: with the camera at one end of a 3000 long beam
	// it is 1500, so both caps are left out.
	const bool near = ThreadPlayerCamera().pos.SqDistance(mid) < NearSqDistance;
	const float edge = shot.thickness;
	const float core = shot.thickness * shot.corethickness;
	const WeaponDef::Visuals& v = shot.weaponDef->visuals;

	if (near && shot.validTextures[2]) {
		DrawCap(shot, shot.startPos, f.side, -f.back, edge, shot.edgeColStart);
		DrawCap(shot, shot.startPos, f.side, -f.back, core, shot.coreColStart);
	}
	if (shot.validTextures[1]) {
		const AtlasedTexture& t = *v.texturePtrs[0];
		beams::AddRibbon(t, shot.startPos, shot.targetPos, f.side, edge, t.x, t.z, shot.edgeColStart, shot.edgeColEnd,
		                 shot.animParams1, shot.animProgress1);
		beams::AddRibbon(t, shot.startPos, shot.targetPos, f.side, core, t.x, t.z, shot.coreColStart, shot.coreColEnd,
		                 shot.animParams1, shot.animProgress1);
	}
	if (near && shot.validTextures[2]) {
		// the start colours: the cap shows the beam's brightest part
		DrawCap(shot, shot.targetPos, f.side, f.back, edge, shot.edgeColStart);
		DrawCap(shot, shot.targetPos, f.side, f.back, core, shot.coreColStart);
	}
	if (shot.validTextures[3]) {
		const AtlasedTexture& t = *v.texturePtrs[2];
		// With thickness 4, flaresize 3 and corethickness 0.25, the edge flare has size 12 and the
		// core flare size 3.
		beams::AddBillboard(t, shot.startPos, shot.thickness * shot.flaresize, shot.edgeColStart, shot.animParams3,
		                    shot.animProgress3);
		beams::AddBillboard(t, shot.startPos, shot.corethickness * shot.thickness * shot.flaresize, shot.coreColStart,
		                    shot.animParams3, shot.animProgress3);
	}
}
} // namespace ProjectileDraw
