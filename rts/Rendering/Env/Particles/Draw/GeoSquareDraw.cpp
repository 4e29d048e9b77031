#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"

#include <bit>
#include <cstdint>

namespace ProjectileDraw {
namespace {
	/// Two Newton steps from the bit-trick estimate; vectors of (almost) no length stay.
	float3 FastNormalize(const float3& v)
	{
		const float q = v.SqLength();
		if (!(q > 1e-12f))
			return v;
		float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(q) >> 1));
		y = y * (1.5f - 0.5f * q * y * y);
		y = y * (1.5f - 0.5f * q * y * y);
		return v * y;
	}
} // namespace

void DrawGeoSquare(const CGeoSquareProjectile& q, const SProjectileDrawRecord&)
{
	// the segment never moves: its own points are where it is drawn
	const AtlasedTexture* tex = effectResources.textures.geosquaretex;
	if (tex == nullptr)
		return;
	// premultiplied by the opacity
	const SColor c = effects::Rgba(EffectByte(q.a * q.r * 255.0f), EffectByte(q.a * q.g * 255.0f),
	                               EffectByte(q.a * q.b * 255.0f), EffectByte(q.a * 255.0f));
	const float3& cam = effects::Camera().pos;
	const float3 x1 = FastNormalize(FastNormalize(q.p1 - cam).cross(q.v1));
	const float3 x2 = FastNormalize(FastNormalize(q.p2 - cam).cross(q.v2));
	// the middle column: the strip shows the entry's profile across its width
	const float u = (tex->x + tex->z) * 0.5f;
	const VA_TYPE_TC c0{q.p1 - x1 * q.w1, u, tex->w, c};
	const VA_TYPE_TC c1{q.p1 + x1 * q.w1, u, tex->y, c};
	if (q.w2 != 0.0f) {
		CExpGenSpawnable::AddEffectsQuadImpl(tex->pageNum, c0, c1, {q.p2 + x2 * q.w2, u, tex->y, c},
		                                     {q.p2 - x2 * q.w2, u, tex->w, c});
		return;
	}
	const float h = tex->w - tex->y;
	CExpGenSpawnable::AddEffectsQuadImpl(tex->pageNum, c0, c1, {q.p2, u, tex->y + h * 0.5f, c},
	                                     {q.p2, u, tex->y + h * 1.5f, c});
}
} // namespace ProjectileDraw
