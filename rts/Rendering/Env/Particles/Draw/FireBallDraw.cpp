/*
 * Draws a fireball in two layers: its sparks, then up to ten ball sprites trailing back along its
 * speed. Both layers need at least one spark, so a ball with none left draws nothing.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/FireBallProjectile.h"

#include <algorithm>
#include <cstdint>

namespace ProjectileDraw {
void DrawFireBall(const CFireBallProjectile& p, const SProjectileDrawRecord& record)
{
	if (!p.UpdateAnimParams())
		return;
	const std::uint32_t n = p.numSparks;
	if (p.validTextures[1] && n > 0) {
		const AtlasedTexture& explo = *EffectTexture("explo");
		for (std::uint32_t i = 0; i < n; ++i) {
			const int k = static_cast<int>(n - i);
			SColor c;
			// The first spark is the brightest: of 12 sparks, it gets red 144 and the last gets
			// 12. Red fits a byte up to k = 21, which gives 252.
			c.r = static_cast<std::uint8_t>(k * 12);
			c.g = static_cast<std::uint8_t>(k * 6);
			c.b = static_cast<std::uint8_t>(k * 4);
			c.a = 1;
			AddSprite(explo, p.sparks[i].pos, p.sparks[i].size, c, p.animParams1, p.animProgress1);
		}
	}
	if (p.validTextures[2] && n > 0) {
		const AtlasedTexture& dgun = *EffectTexture("dguntexture");
		const int k = static_cast<int>(std::min(n, 10u));
		// While checkCol is set the first sprite keeps full brightness, red 250. Afterwards
		// brightness follows the sparks left: three give 75, 50, 25.
		const int top = p.checkCol ? 10 : k;
		// a ball lying where it hit is drawn where it lies
		const float3 centre0 = p.checkCol ? record.drawPos : float3(p.pos);
		for (int j = 0; j < k; ++j) {
			SColor c;
			c.r = static_cast<std::uint8_t>((top - j) * 25);
			c.g = static_cast<std::uint8_t>((top - j) * 15);
			c.b = static_cast<std::uint8_t>((top - j) * 10);
			c.a = 1;
			const float3 at = centre0 - float3(p.speed.x, p.speed.y, p.speed.z) * 0.5f * static_cast<float>(j);
			AddSprite(dgun, at, p.radius * 1.3f, c, p.animParams2, p.animProgress2);
		}
	}
}
} // namespace ProjectileDraw
