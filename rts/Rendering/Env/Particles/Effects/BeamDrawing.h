// What the drawn instant-hit shots (beams, large beams, lightning) share: the
// camera-facing frame of a straight beam, quads with one colour per corner in
// an atlas entry's rectangle and billboards. Drawing only; main thread;
// unsynced.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamColors.h"
#include "System/Color.h"
#include "System/float3.h"

#include <array>
#include <cstdint>

namespace beams {
/// The frame of a beam from start to end as the active camera sees it.
struct Frame {
	Frame(const float3& start, const float3& end)
	{
		const float3 mid = (start + end) * 0.5f;
		const float3 camDir = (mid - ThreadEffectCamera().pos).SafeNormalize();
		dir = (end - start).SafeNormalize();
		side = camDir.cross(dir).SafeNormalize();
		back = camDir.cross(side);
	}
	float3 dir;
	float3 side;
	float3 back;
};

/// Four corners with their texture coordinates and colours, in order.
struct Corner {
	float3 pos;
	float u;
	float v;
	SColor color;
};

inline void AddQuad(const AtlasedTexture& tex, const std::array<Corner, 4>& c, const float3& animParams,
                    const float& animProgress)
{
	CExpGenSpawnable::AddEffectsQuadImpl(tex.pageNum, {c[0].pos, c[0].u, c[0].v, c[0].color},
	                                     {c[1].pos, c[1].u, c[1].v, c[1].color}, {c[2].pos, c[2].u, c[2].v, c[2].color},
	                                     {c[3].pos, c[3].u, c[3].v, c[3].color}, animParams, animProgress);
}

/// The ribbon from a to b of half-width s across side, with u0..u1 and the whole height of
/// tex; ca at a's corners, cb at b's.
inline void AddRibbon(const AtlasedTexture& tex, const float3& a, const float3& b, const float3& side, float s,
                      float u0, float u1, SColor ca, SColor cb, const float3& animParams, const float& animProgress)
{
	AddQuad(tex,
	        {Corner{a - side * s, u0, tex.y, ca}, Corner{b - side * s, u1, tex.y, cb},
	         Corner{b + side * s, u1, tex.w, cb}, Corner{a + side * s, u0, tex.w, ca}},
	        animParams, animProgress);
}

/// A square of half-size f around c facing the active camera, with the whole of tex.
inline void AddBillboard(const AtlasedTexture& tex, const float3& c, float f, SColor color, const float3& animParams,
                         const float& animProgress)
{
	const float3& r = ThreadEffectCamera().right;
	const float3& u = ThreadEffectCamera().up;
	AddQuad(tex,
	        {Corner{c - r * f - u * f, tex.x, tex.y, color}, Corner{c + r * f - u * f, tex.z, tex.y, color},
	         Corner{c + r * f + u * f, tex.z, tex.w, color}, Corner{c - r * f + u * f, tex.x, tex.w, color}},
	        animParams, animProgress);
}
} // namespace beams
