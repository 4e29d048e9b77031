/*
 * Draws a torpedo without a model as a plain coloured shape: four quads form a square tube along
 * its direction and four more close the nose. All corners share one texture coordinate, so the
 * texture adds no pattern.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/TorpedoProjectile.h"

#include <array>
#include <cstdint>

namespace ProjectileDraw {
void DrawTorpedo(const CTorpedoProjectile& p, const SProjectileDrawRecord& record)
{
	if (p.model != nullptr)
		return;
	const float3& dir = p.dir;
	float3 s = dir.cross(float3(0.0f, 1.0f, 0.0f));
	// A nearly vertical direction has almost no cross product with the up axis, and normalising
	// that would give no usable side, so the x axis stands in.
	if (s.SqLength() < 0.001f)
		s = float3(1.0f, 0.0f, 0.0f);
	else
		s.SafeNormalize();
	const float3 u = dir.cross(s);
	const float3 at = record.drawPos;
	const std::array<float3, 4> ring = {at + s * 2.0f, at + u * 2.0f, at - s * 2.0f, at - u * 2.0f};
	const float3 front = dir * 12.0f;
	const float3 tip = at + dir * 14.4f;

	SColor c;
	c.r = 60;
	c.g = 60;
	c.b = 100;
	c.a = 255;
	const AtlasedTexture* tex = EffectTexture("torpedotexture");
	const std::uint32_t page = (tex != nullptr) ? tex->pageNum : 0;
	const float tx = p.texx;
	const float ty = p.texy;
	const auto quad = [&](const float3& a, const float3& b, const float3& e, const float3& f) {
		CExpGenSpawnable::AddEffectsQuadImpl(page, {a, tx, ty, c}, {b, tx, ty, c}, {e, tx, ty, c}, {f, tx, ty, c});
	};
	for (std::size_t i = 0; i < ring.size(); ++i) {
		const float3& a = ring[i];
		const float3& b = ring[(i + 1) % ring.size()];
		quad(a, b, b + front, a + front);
	}
	for (std::size_t i = 0; i < ring.size(); ++i) {
		const float3& a = ring[i];
		const float3& b = ring[(i + 1) % ring.size()];
		// The repeated tip folds the quad into a triangle, reaching 2.4 beyond the tube's end.
		quad(a + front, b + front, tip, tip);
	}
}
} // namespace ProjectileDraw
