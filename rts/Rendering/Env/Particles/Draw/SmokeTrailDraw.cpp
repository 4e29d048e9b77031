#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"
#include "Sim/World/GlobalSynced.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cstdint>

namespace ProjectileDraw {
namespace {
	/// One end (or the middle) of the ribbon as drawn this frame.
	struct RibbonPoint {
		float3 side;
		float halfWidth = 0.0f;
		SColor color;
	};

	RibbonPoint MakePoint(const CSmokeTrailProjectile& s, const float3& at, const float3& dir, float ageFraction,
	                      float halfWidth, bool hidden)
	{
		const EffectCamera& cam = effects::Camera();
		// The shadow pass looks along one direction everywhere.
		const float3 eye = (cam.camType == 2) ? cam.forward : (at - cam.pos).SafeNormalize();
		RibbonPoint p;
		p.side = eye.cross(dir).SafeNormalize();
		p.halfWidth = halfWidth;
		// Seen along its length the smoke is denser than seen from the side.
		const float alpha =
		    hidden ? 0.0f : std::clamp((math::fabs(eye.dot(dir)) + 0.7f) * (1.0f - ageFraction), 0.0f, 1.0f);
		// A grey above 1 saturates rather than wrapping round to black.
		const float grey = static_cast<float>(EffectByte(s.color * 255.0f));
		const std::uint8_t g = EffectByte(alpha * grey);
		p.color = effects::Rgba(g, g, g, EffectByte(alpha * 255.0f));
		return p;
	}
} // namespace

void DrawSmokeTrail(const CSmokeTrailProjectile& s, const SProjectileDrawRecord&)
{
	// Without a lifetime the segment is gone at its first update and has no age fraction.
	if (s.lifeTime <= 0 || s.texture == nullptr)
		return;
	const float age = (static_cast<float>(gs->frameNum) + effects::TimeOffset()) - static_cast<float>(s.creationTime);
	const float life = static_cast<float>(s.lifeTime);
	const float period = static_cast<float>(s.lifePeriod);
	const float t1 = age / life;
	const float t2 = (age + period) / life;
	const RibbonPoint a = MakePoint(s, s.pos1, s.dir1, t1, 1.0f + t1 * s.origSize, s.lastSegment);
	const RibbonPoint b = MakePoint(s, s.pos2, s.dir2, t2, 1.0f + t2 * s.origSize, s.firstSegment);
	const AtlasedTexture& t = *s.texture;
	const auto corner = [](const float3& at, const RibbonPoint& p, float sign, float u, float v) {
		return VA_TYPE_TC{at + p.side * (sign * p.halfWidth), u, v, p.color};
	};
	if (!s.drawSegmented) {
		CExpGenSpawnable::AddEffectsQuadImpl(t.pageNum, corner(s.pos1, a, -1.0f, t.x, t.y),
		                                     corner(s.pos2, b, -1.0f, t.z, t.y), corner(s.pos2, b, 1.0f, t.z, t.w),
		                                     corner(s.pos1, a, 1.0f, t.x, t.w));
		return;
	}
	const float tm = (age + 0.5f * period) / life;
	const RibbonPoint m = MakePoint(s, s.midpos, s.middir, tm, (tm + 0.2f) * s.origSize, false);
	const float um = t.x + (t.z - t.x) * 0.5f;
	CExpGenSpawnable::AddEffectsQuadImpl(t.pageNum, corner(s.pos1, a, -1.0f, t.x, t.y),
	                                     corner(s.midpos, m, -1.0f, um, t.y), corner(s.midpos, m, 1.0f, um, t.w),
	                                     corner(s.pos1, a, 1.0f, t.x, t.w));
	CExpGenSpawnable::AddEffectsQuadImpl(t.pageNum, corner(s.midpos, m, -1.0f, um, t.y),
	                                     corner(s.pos2, b, -1.0f, t.z, t.y), corner(s.pos2, b, 1.0f, t.z, t.w),
	                                     corner(s.midpos, m, 1.0f, um, t.w));
}
} // namespace ProjectileDraw
