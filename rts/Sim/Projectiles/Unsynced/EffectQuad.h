// What the effect classes share when they draw: colours from bytes, the one
// textured quad of an atlas entry, the camera frame, the drawing time and the
// texture-by-name save hook. Main thread (drawing, saving); unsynced.
#pragma once

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/Color.h"

#include <cstdint>
#include <string>

namespace creg {
class ISerializer;
}

namespace effects {
inline SColor Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

/// One quad with the entry's corners (x, y), (z, y), (z, w), (x, w) in that order.
inline void AddQuad(const AtlasedTexture& t, const float3& p0, const float3& p1, const float3& p2, const float3& p3,
                    SColor c)
{
	CExpGenSpawnable::AddEffectsQuadImpl(t.pageNum, {p0, t.x, t.y, c}, {p1, t.z, t.y, c}, {p2, t.z, t.w, c},
	                                     {p3, t.x, t.w, c});
}

inline const EffectCamera& Camera()
{
	return ThreadEffectCamera();
}

/// The local player's own camera, for level-of-detail choices.
inline const EffectCamera& PlayerCamera()
{
	return ThreadPlayerCamera();
}

/// The fraction of the simulation frame passed at drawing time.
inline float TimeOffset()
{
	return CExpGenSpawnable::drawTimeOffset;
}

/// Turns c about the unit axis by angle (Rodrigues' formula).
float3 RotateAbout(const float3& c, const float3& axis, float angle);

/// Saves tex by its name in atlas and on loading looks the name up again; an empty
/// or unknown name gives fallback.
void SerializeTexture(creg::ISerializer* s, IEffectAtlas* atlas, AtlasedTexture*& tex, AtlasedTexture* fallback);
} // namespace effects
