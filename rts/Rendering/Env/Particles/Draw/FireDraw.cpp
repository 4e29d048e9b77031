/*
 * Draws a fire shot from its two particle lists: subParticles2 as explo sprites alone,
 * subParticles as an explo sprite that ends early plus a smoke sprite. Ages are moved on by the
 * time offset, so size, spin and fade advance between simulation frames.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/FireProjectile.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <cstdint>

namespace ProjectileDraw {
namespace {
	const AtlasedTexture* AtlasEntry(const char* name)
	{
		IEffectAtlas* atlas = effectResources.textureAtlas;
		return (atlas != nullptr) ? atlas->GetTexture(name) : nullptr;
	}

	// Spins a square of side 2 * size in the camera plane. The sine taken a quarter turn ahead
	// serves as the cosine, so d1 and d2 stay perpendicular; at angle 0 they lie along right and
	// minus up.
	void DrawParticle(const CFireProjectile::SubParticle& p, float age, float size, const AtlasedTexture& tex, SColor c)
	{
		const float theta = age * p.rotSpeed;
		const float s = math::sin(theta);
		const float k = math::sin(theta + math::HALFPI);
		const float3& r = effects::Camera().right;
		const float3& u = effects::Camera().up;
		const float3 d1 = (r * k + u * s) * size;
		const float3 d2 = (r * s - u * k) * size;
		effects::AddQuad(tex, p.pos - d1 - d2, p.pos + d1 - d2, p.pos + d1 + d2, p.pos - d1 + d2, c);
	}
} // namespace

void DrawFire(const CFireProjectile& shot, const SProjectileDrawRecord&)
{
	const AtlasedTexture* explo = AtlasEntry("explo");
	if (explo == nullptr)
		return;
	const float offset = shot.ageSpeed * effects::TimeOffset();
	for (const CFireProjectile::SubParticle& p : shot.subParticles2) {
		const float a = p.age + offset;
		const std::uint8_t g = EffectByte((1.0f - a) * 255.0f);
		DrawParticle(p, a, a * p.maxSize, *explo, effects::Rgba(g, g, g, 1));
	}
	for (const CFireProjectile::SubParticle& p : shot.subParticles) {
		const float a = p.age + offset;
		// Age times its inverse square root is about the square root of the age, so growth is
		// quick at first: age 0.25 already gives half of maxSize.
		const float size = p.maxSize * (a * FastInvSqrt(a));
		// The limit, about 0.763, lies just before 1 - 1.3 * a reaches zero, so the brightness
		// stays positive.
		if (a < 1.0f / 1.31f) {
			const std::uint8_t g = EffectByte((1.0f - 1.3f * a) * 255.0f);
			DrawParticle(p, a, size, *explo, effects::Rgba(g, g, g, 1));
		}
		// Smoke opacity rises from 0 to 255 at half age and falls back to 0 at age 1; its grey is
		// 0.6 of that, so 200 gives 120.
		const float alpha = (a < 0.5f) ? 510.0f * a : 510.0f - 510.0f * a;
		const std::uint8_t q = EffectByte(alpha);
		const AtlasedTexture* smoke = effectResources.SmokeTexture(p.smokeType);
		DrawParticle(p, a, size, *smoke,
		             effects::Rgba(EffectByte(static_cast<float>(q) * 0.6f), EffectByte(static_cast<float>(q) * 0.6f),
		                           EffectByte(static_cast<float>(q) * 0.6f), q));
	}
}
} // namespace ProjectileDraw
