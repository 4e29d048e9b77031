/*
 * Turns a flame into smoke along a fan of puffs whose number and directions are fixed at
 * construction. Update only ages and moves the whole, while Draw derives spread, fade and the mix
 * of flame and smoke from age and size.
 */
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "System/GlobalRNG.h"

#include <bit>

CR_BIND_DERIVED(CMuzzleFlame, CProjectile)
CR_REG_METADATA(CMuzzleFlame,
                (CR_MEMBER(size), CR_MEMBER(age), CR_MEMBER(numFlame), CR_MEMBER(numSmoke), CR_MEMBER(randSmokeDir)))

namespace {
/// int(size * k) + 1, with no count at all for a negative or NaN size and at most max.
int PuffCount(float size, float k, int max)
{
	if (!(size >= 0.0f))
		return 0;
	// Compared as a float before the cast, so a huge or infinite size gives max instead of
	// overflowing the int. Size 2 with k 5 gives 11, if max allows it.
	const float n = size * k;
	return (n >= static_cast<float>(max - 1)) ? max : static_cast<int>(n) + 1;
}

/// x times an inverse square root of one Newton step: a fast square root.
float FastSqrt(float x)
{
	float g = std::bit_cast<float>(0x5F375A86 - (std::bit_cast<std::int32_t>(x) >> 1));
	g = g * (1.5f - 0.5f * x * g * g);
	return x * g;
}
} // namespace

CMuzzleFlame::CMuzzleFlame(const float3& p, const float3& s, const float3& d, float size)
    : CProjectile(p, s, nullptr, false, false, false), size(size)
{
	dir = d;
	// Needs dir from the line above.
	pos -= dir * size * 0.2f;
	castShadow = true;
	checkCol = false;
	numFlame = PuffCount(size, 3.0f, MaxSmoke);
	numSmoke = PuffCount(size, 5.0f, MaxSmoke);
	// Draw indexes this by puff up to numSmoke, so both must keep the same length. One guRNG value
	// is drawn per puff.
	randSmokeDir.resize(static_cast<std::size_t>(numSmoke));
	for (float3& v : randSmokeDir) {
		const float u = 0.4f * guRNG.NextFloat();
		v = dir + float3(u, u, u);
	}
}

void CMuzzleFlame::Update()
{
	++age;
	// A NaN size ends the flame at once instead of never.
	if (!(static_cast<float>(age) <= size * 30.0f + 4.0f))
		deleteMe = true;
	pos += float3(speed.x, speed.y, speed.z);
}

void CMuzzleFlame::Draw(const float3&) const
{
	if (numSmoke <= 0)
		return;
	// Falls from 1 to 0 over the span Update allows: size 2 lasts 64 updates and is at 0.5 at age
	// 32.
	const float life = std::max(1.0f - static_cast<float>(age) / (size * 30.0f + 4.0f), 0.0f);
	const float grown = static_cast<float>(age) + 2.0f;
	const float spread = FastSqrt(grown);
	const float half = 3.0f * spread;
	const EffectCamera& cam = effects::Camera();
	const float3 r = cam.right * half;
	const float3 u = cam.up * half;
	const AtlasedTexture& flame = *effectResources.textures.muzzleflametex;
	for (int j = 0; j < numSmoke; ++j) {
		const float3 p = pos + randSmokeDir[static_cast<std::size_t>(j)] * static_cast<float>(j + 2) * spread * 0.4f;
		// The smoke share. Puff 0 at life 0.75 has 20 * 0.25 * 0.1 = 0.5 and is all smoke from
		// life 0.5 on; farther puffs turn sooner.
		const float o = std::clamp(static_cast<float>(j + 20) * (1.0f - life) * 0.1f, 0.0f, 1.0f);
		const std::uint8_t grey = EffectByte(life * 180.0f * o);
		const SColor smoke = effects::Rgba(grey, grey, grey, EffectByte(life * 255.0f * o));
		effects::AddQuad(*effectResources.SmokeTexture(j), p - r - u, p + r - u, p + r + u, p - r + u, smoke);
		if (o < 1.0f) {
			const std::uint8_t c = EffectByte((1.0f - o) * 255.0f);
			effects::AddQuad(flame, p - r - u, p + r - u, p + r + u, p - r + u, effects::Rgba(c, c, c, 1));
		}
	}
}
