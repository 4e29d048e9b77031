/*
 * Draws the active sub-projectiles of a flare as equal quads facing the camera, all in one colour
 * that fades with the frames since activation.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/FlareProjectile.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>
#include <cstdint>

namespace ProjectileDraw {
void DrawFlare(const CFlareProjectile& shot, const SProjectileDrawRecord&)
{
	const int f = gs->frameNum;
	// Nothing shows on the activation frame itself; drawing starts one frame later.
	if (f <= shot.activateFrame || shot.numSubProjs == 0)
		return;
	// With alphaFalloff 0.01, 50 frames after activation a is 0.5 and red is half of full. The
	// clamp holds it at 0 from frame 100 on.
	const float a = std::max(0.0f, 1.0f - static_cast<float>(f - shot.activateFrame) * shot.alphaFalloff);
	const SColor c =
	    effects::Rgba(EffectByte(a * 255.0f), EffectByte(a * 0.5f * 255.0f), EffectByte(a * 0.2f * 255.0f), 1);
	IEffectAtlas* atlas = effectResources.textureAtlas;
	const AtlasedTexture* t = (atlas != nullptr) ? atlas->GetTexture("flareprojectiletexture") : nullptr;
	if (t == nullptr)
		return;
	const float3& r = effects::Camera().right;
	const float3& up = effects::Camera().up;
	for (std::uint32_t i = 0; i < shot.numSubProjs; ++i) {
		// Velocity times the time offset carries each quad on between simulation frames; the quads
		// are 12 units wide.
		const float3 centre = shot.subProjPos[i] + shot.subProjVel[i] * effects::TimeOffset();
		effects::AddQuad(*t, centre - r * 6.0f - up * 6.0f, centre + r * 6.0f - up * 6.0f,
		                 centre + r * 6.0f + up * 6.0f, centre - r * 6.0f + up * 6.0f, c);
	}
}
} // namespace ProjectileDraw
