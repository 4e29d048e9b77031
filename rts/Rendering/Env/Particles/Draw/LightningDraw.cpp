/*
 * Draws a bolt as two jagged ribbons of the same colour and thickness, both running from the start
 * towards the target. They differ just in their displacement arrays, which push the points
 * sideways. DrawLightning works out one side vector from the camera and the bolt's direction, and
 * DrawLine uses it for both the jags and the width.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/Effects/BeamDrawing.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"
#include "Sim/Weapons/WeaponDef.h"

#include <array>

namespace ProjectileDraw {
namespace {
	void DrawLine(const CLightningProjectile& shot, const std::array<float, CLightningProjectile::NumPoints>& d,
	              const float3& side, float th)
	{
		const AtlasedTexture& t = *shot.weaponDef->visuals.texturePtrs[0];
		const SColor c = beams::ScaledColor(shot.color, 255.0f);
		float3 prev = shot.startPos;
		// A segment starts with the displacement the one before it ended on, so the ribbon has no
		// gaps. The first runs from the start at d[1] to 0.222 of the way at d[2]; d[0] is not
		// read.
		for (int i = 2; i < CLightningProjectile::NumPoints; ++i) {
			// the point at 0.111 is skipped; the last one stops short of the target
			const float k = static_cast<float>(i) * 0.111f;
			const float3 next = shot.startPos * (1.0f - k) + shot.targetPos * k;
			beams::AddQuad(t,
			               {beams::Corner{prev + side * (d[i - 1] + th), t.x, t.y, c},
			                beams::Corner{next + side * (d[i] + th), t.z, t.y, c},
			                beams::Corner{next + side * (d[i] - th), t.z, t.w, c},
			                beams::Corner{prev + side * (d[i - 1] - th), t.x, t.w, c}},
			               shot.animParams1, shot.animProgress1);
			prev = next;
		}
	}
} // namespace

void DrawLightning(const CLightningProjectile& shot, const SProjectileDrawRecord&)
{
	if (!shot.validTextures[0] || !shot.validTextures[1])
		return;
	shot.UpdateAnimParams();
	const float3 dir = (shot.targetPos - shot.startPos).SafeNormalize();
	// Taken at the bolt's start and used for its whole length, so the ribbon does not twist
	// between segments.
	const float3 camDir = (shot.startPos - ThreadEffectCamera().pos).SafeNormalize();
	const float3 side = camDir.cross(dir).SafeNormalize();
	const float th = shot.weaponDef->visuals.thickness;
	DrawLine(shot, shot.displacements1, side, th);
	DrawLine(shot, shot.displacements2, side, th);
}
} // namespace ProjectileDraw
