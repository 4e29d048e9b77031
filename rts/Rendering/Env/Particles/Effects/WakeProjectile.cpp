/*
 * Moves, grows and turns a flat square on the water, with its brightness driven by two rates. The
 * constructor turns the fade-in time into a step and a count of updates; Update spends that count
 * before it lets the wake end, and Draw carries size and angle on by the time since the last
 * update.
 */
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

CR_BIND_DERIVED(CWakeProjectile, CProjectile)
CR_REG_METADATA(CWakeProjectile, (CR_MEMBER(alpha), CR_MEMBER(alphaFalloff), CR_MEMBER(alphaAdd),
                                  CR_MEMBER(alphaAddTime), CR_MEMBER(size), CR_MEMBER(sizeExpansion),
                                  CR_MEMBER(rotation), CR_MEMBER(rotSpeed)))

CWakeProjectile::CWakeProjectile(const CUnit* owner, const float3& p, const float3& s, float startSize,
                                 float sizeExpansion, float alpha, float alphaFalloff, float fadeupTime)
    : CProjectile(p, s, owner, false, false, false), alphaFalloff(alphaFalloff), size(startSize),
      sizeExpansion(sizeExpansion)
{
	pos.y = 0.0f;
	speed.y = 0.0f;
	// A fade-in time beyond the int range (or NaN) gives none rather than an undefined count.
	alphaAddTime = (fadeupTime > 0.0f && fadeupTime < 2.0e9f) ? static_cast<int>(fadeupTime) : 0;
	// An alpha of 0.5 over a time of 10 adds 0.05 per update. A time below 1 truncates to a count
	// of 0 and so gives no step.
	alphaAdd = (alphaAddTime != 0) ? (alpha / fadeupTime) : 0.0f;
	const float r1 = guRNG.NextFloat();
	rotation = r1 * math::TWOPI;
	const float r2 = guRNG.NextFloat();
	rotSpeed = (r2 - 0.5f) * math::TWOPI * 0.01f;
	checkCol = false;
	if (effectResources.waterRendererID == 2) {
		alpha = 0.0f;
		alphaAddTime = 0;
		size = 0.0f;
	}
}

void CWakeProjectile::Update()
{
	pos += float3(speed.x, speed.y, speed.z);
	alpha -= alphaFalloff;
	size += sizeExpansion;
	drawRadius = size;
	rotation += rotSpeed;
	// The falloff above also applies during the fade-in, so the net gain is alphaAdd -
	// alphaFalloff. The end is tested only after the count runs out, which keeps a wake that
	// starts at alpha 0 alive.
	if (alphaAddTime != 0) {
		--alphaAddTime;
		alpha += alphaAdd;
	} else if (alpha < 0.0f) {
		deleteMe = true;
		alpha = 0.0f;
	}
}

void CWakeProjectile::Draw(const float3& drawPos) const
{
	const float t = effects::TimeOffset();
	const std::uint8_t g = EffectByte(alpha * 255.0f);
	const float theta = rotation + rotSpeed * t;
	const float s = size + sizeExpansion * t;
	const float c = math::cos(theta);
	const float n = math::sin(theta);
	// Both half-axes have length s and stand at right angles, so the square's sides are 2 * s
	// long.
	const float3 a = float3(c, 0.0f, n) * s;
	const float3 b = float3(-n, 0.0f, c) * s;
	const float3& p = drawPos;
	effects::AddQuad(*effectResources.textures.wakeprojectiletex, p + a + b, p - a + b, p - a - b, p + a - b,
	                 effects::Rgba(g, g, g, g));
}
