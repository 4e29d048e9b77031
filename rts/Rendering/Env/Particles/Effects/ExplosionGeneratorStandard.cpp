// The standard explosion: a heat cloud, and, while the particle budget allows,
// smoke, dirt or splashes, bubbles, wreck fragments, wakes and spikes chosen by
// the explosion's damage, radius and surroundings; large explosions add a
// ground flash and a sphere even when the budget is spent. Every random value
// comes from guRNG, one draw per statement, in the order of the effect's
// parameters.
#include "Sim/Projectiles/ExplosionGenerator.h"

#include "Map/Ground.h"
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Rendering/Env/Particles/Effects/WreckProjectile.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "System/GlobalRNG.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <mutex>

namespace {
using CEG = CCustomExplosionGenerator;

/// What one explosion's effects are made from.
struct SBlast {
	float3 pos;
	const CUnit* owner;
	float radius;
	/// Effective damage and its square root.
	float d;
	float s;
	// Height of the blast above the ground; negative when it lies below it.
	float altitude;
	std::uint32_t flags;
};

// One draw per call. Callers keep each draw in a statement of its own because C++ leaves the
// evaluation order of operands and arguments open, and another order would hand the values to
// other parameters.
float Rand()
{
	return guRNG.NextFloat();
}

/// An effect count: truncated, 0 for anything below (or NaN), saturated above.
int Count(float n)
{
	return std::max(TarnelMath::SaturatingInt(n), 0);
}

/// The heat cloud's place: moved towards the viewer by 0.03 R, at most to 2 short of the camera.
float3 CloudPos(const float3& pos, float radius)
{
	float3 c = effectResources.camera.pos - pos;
	const float camDist = c.Length();
	if (camDist > 1e-12f)
		c /= camDist;
	// Radius 100 seen from 50 away moves the cloud by 3; from 4 away, 3 + 2 exceeds the distance
	// and it moves by 2. With the camera nearer than 2 the move is negative and pushes the cloud
	// back to that distance.
	const float move = (0.03f * radius + 2.0f > camDist) ? (camDist - 2.0f) : (0.03f * radius);
	return pos + c * move;
}

void MakeSmoke(const SBlast& b)
{
	float smokeDamage = b.d;
	if ((b.flags & (CEG::SpawnWater | CEG::SpawnAir)) != 0)
		smokeDamage *= 0.6f;
	if ((b.flags & CEG::SpawnUnderwater) != 0)
		smokeDamage *= 0.3f;
	// At or below 0.01 the division for rise is avoided; the zeros reach no puff, since the count
	// 0.6 * smokeDamage truncates to 0 there. A smokeDamage of 16 gives a root of 4, a rise of
	// about 0.71, 9 puffs and lifetimes between 80 and 150.
	const float smokeSqrt = (smokeDamage > 0.01f) ? math::sqrt(smokeDamage) : 0.0f;
	const float rise = (smokeDamage > 0.01f) ? (1.0f / (0.35f * smokeSqrt)) : 0.0f;
	for (int i = 0, n = Count(0.6f * smokeDamage); i < n; ++i) {
		float3 speed;
		speed.x = 0.2f * Rand() - 0.1f;
		speed.y = (0.3f * Rand() + 0.1f) * rise;
		speed.z = 0.2f * Rand() - 0.1f;
		const float3 v = guRNG.NextVector(1.0f);
		// The absolute value keeps the wanted place level with the blast or above it, so smoke
		// spreads sideways and up but not down.
		const float3 wantedPos = b.pos + float3(smokeDamage * v.x, math::fabs(smokeDamage * v.y), smokeDamage * v.z);
		const float ttl = (0.8f + 0.7f * Rand()) * (40.0f + 15.0f * smokeSqrt);
		// A null result ends this loop, and no more values are drawn for its remaining puffs. The
		// other loops here stop the same way, while the makers called after them still run.
		if (NewProjectile<CSmokeProjectile2>(b.owner, b.pos, wantedPos, speed, ttl, 4.0f * smokeSqrt, 0.4f, 0.6f) ==
		    nullptr)
			return;
	}
}

float DirtMult(float d)
{
	// Grows from 0.7 at no damage to 1.7 at 30 and stays there; 15 gives 1.2.
	return 0.7f + std::min(d, 30.0f) / 30.0f;
}

/// How clods of dirt or water splashes fly: the spread of their speed and place, their
/// rise (the first draw's factor, plus a step per clod), drop, size and colour.
struct SClodLook {
	// MakeDirt and MakeSplashes fill this struct by position, so the order of the fields must
	// match their initialiser lists.
	float speedSpread;
	float riseFactor;
	float riseBase;
	float riseStep;
	float placeSpread;
	float drop;
	float size;
	float sizeExpansion;
	float slowdown;
	float3 color;
};

void MakeClods(const SBlast& b, int n, const SClodLook& look)
{
	const float mult = DirtMult(b.d);
	for (int i = 0; i < n; ++i) {
		float3 speed;
		speed.x = (0.5f - Rand()) * look.speedSpread;
		// Dirt has no step, so its clods share one range. Splashes add 0.1 per clod: the
		// thirty-first starts 3 faster than the first, which draws the splash out into a column.
		speed.y = look.riseFactor * Rand() + look.riseBase + look.riseStep * static_cast<float>(i);
		speed.z = (0.5f - Rand()) * look.speedSpread;
		float3 p;
		p.x = b.pos.x - (0.5f - Rand()) * look.placeSpread * b.radius;
		// Clods start below the blast, by 2 plus the drop: dirt at damage 20 starts 6 lower.
		p.y = b.pos.y - 2.0f - look.drop;
		p.z = b.pos.z - (0.5f - Rand()) * look.placeSpread * b.radius;
		if (NewProjectile<CDirtProjectile>(b.owner, p, speed * mult, 90.0f + 2.0f * b.d, look.size, look.sizeExpansion,
		                                   look.slowdown, look.color) == nullptr)
			return;
	}
}

void MakeDirt(const SBlast& b)
{
	const SClodLook dirt = {
	    1.5f, 1.6f, 1.7f, 0.0f, 0.6f, 0.2f * b.d, 2.0f + 1.5f * b.s, 0.4f, 0.999f, float3(0.15f, 0.1f, 0.05f)};
	// The cap of 20 clods is reached at damage 25.
	MakeClods(b, Count(std::min(0.8f * b.d, 20.0f)), dirt);
}

void MakeSplashes(const SBlast& b)
{
	const SClodLook splash = {
	    0.2f, 0.8f, 0.0f, 0.1f, 0.2f, 2.0f * b.s, 2.0f + 2.0f * b.s, 0.3f, 0.99f, float3(1.0f, 1.0f, 1.0f)};
	// The cap of 40 splashes is reached at damage 50.
	MakeClods(b, Count(std::min(0.8f * b.d, 40.0f)), splash);
}

void MakeBubbles(const SBlast& b)
{
	for (int i = 0, n = Count(0.7f * b.d); i < n; ++i) {
		const float3 p = b.pos + guRNG.NextVector(1.0f) * 0.5f * b.radius;
		const float3 speed = guRNG.NextVector(1.0f) * 0.2f + float3(0.0f, 0.2f, 0.0f);
		// The lifetime lies between two and three times the damage, truncated to whole updates.
		const int ttl = Count(2.0f * b.d + Rand() * b.d);
		const float startSize = 1.0f + 2.0f * Rand();
		const float alpha = 0.5f + 0.3f * Rand();
		if (NewProjectile<CBubbleProjectile>(b.owner, p, speed, ttl, startSize, 0.02f, alpha) == nullptr)
			return;
	}
}

void MakeWreckFragments(const SBlast& b)
{
	// Three to eight fragments, plus one for each 25 of damage: damage 50 gives five to ten.
	const int n = static_cast<int>(guRNG.NextInt(6)) + 3 + Count(0.04f * b.d);
	const float mult2 = 0.7f + std::min(b.d, 30.0f) / 23.0f;
	for (int i = 0; i < n; ++i) {
		float3 base;
		// Close to the ground the upward speed is at least 1.8, so fragments are thrown clear of
		// it; from an altitude of 4 they may fly any way, down included.
		if (b.altitude < 4.0f) {
			base.x = 2.0f * (0.5f - Rand());
			base.y = 1.8f * Rand() + 1.8f;
			base.z = 2.0f * (0.5f - Rand());
		} else {
			base = guRNG.NextVector(1.0f) * 2.0f;
		}
		float3 p;
		p.x = b.pos.x - (0.5f - Rand()) * b.radius;
		p.y = b.pos.y;
		p.z = b.pos.z - (0.5f - Rand()) * b.radius;
		if (NewProjectile<CWreckProjectile>(b.owner, p, base * mult2, 90.0f + 2.0f * b.d) == nullptr)
			return;
	}
}

void MakeWakes(const SBlast& b)
{
	for (int i = 0, n = Count(0.5f * b.d); i < n; ++i) {
		const float3 p = b.pos + guRNG.NextVector(1.0f) * 0.2f * b.radius;
		const float3 speed = guRNG.NextVector(1.0f) * 0.003f * b.radius;
		const float alpha = 0.3f + 0.2f * Rand();
		// The divisor is at least 50, so the falloff stays finite. At damage 16 it runs from 62 to
		// 152, and a wake fades by about 0.013 to 0.005 per step.
		const float alphaFalloff = 0.8f / (90.0f * Rand() + 3.0f * b.s + 50.0f);
		if (NewProjectile<CWakeProjectile>(b.owner, p, speed, 4.0f * b.s, 0.03f * b.d, alpha, alphaFalloff, 1.0f) ==
		    nullptr)
			return;
	}
}

void MakeSpikes(const SBlast& b)
{
	// The common spike speed before the random factor: damage 16, with root 4, gives 0.35 * 56 /
	// 11.8, about 1.66.
	const float k = 0.35f * (3.0f * b.d + 8.0f) / (0.7f * b.s + 9.0f);
	// Only the air and the water let spikes point down.
	const bool upOnly = (b.flags & (CEG::SpawnWater | CEG::SpawnAir)) == 0;
	// At least eight spikes; damage 16 makes twelve.
	for (int i = 0, n = Count(b.s) + 8; i < n; ++i) {
		float3 sv = guRNG.NextVector(1.0f).SafeNormalize() * k;
		if (upOnly && sv.y < 0.0f)
			sv.y = -sv.y;
		const float3 speed = sv * (0.9f + 0.4f * Rand());
		// Each spike starts one step out along its own direction. The decay makes alpha 0.6 last
		// 0.75 * (s + 8) updates, which is 9 at damage 16.
		if (NewProjectile<CExploSpikeProjectile>(b.owner, b.pos + sv, speed, 0.1f * b.radius, 0.1f * b.radius, 0.6f,
		                                         0.8f / (b.s + 8.0f)) == nullptr)
			return;
	}
}

/// Steps 6 to 11: what only an unspent particle budget allows.
void MakeParticles(const SBlast& b)
{
	MakeSmoke(b);
	if ((b.flags & CEG::SpawnGround) != 0)
		MakeDirt(b);
	// Underwater is tested before water, so a blast with both flags makes bubbles and no splashes
	// or wakes. Dirt is decided apart from this chain and can come with any branch.
	if ((b.flags & CEG::SpawnUnderwater) != 0) {
		MakeBubbles(b);
	} else if ((b.flags & CEG::SpawnWater) != 0) {
		MakeSplashes(b);
		if (b.d >= 20.0f)
			MakeWreckFragments(b);
		MakeWakes(b);
	} else if ((b.flags & CEG::SpawnAir) == 0 && b.d >= 20.0f) {
		MakeWreckFragments(b);
	}
	if (b.radius > 10.0f && b.d > 4.0f)
		MakeSpikes(b);
}

void MakeFlashAndSphere(const SBlast& b)
{
	// Written as a negated test so that a NaN radius or damage also makes nothing.
	if (!(b.radius > 20.0f && b.d > 6.0f))
		return;
	const bool large = b.radius > 40.0f && b.d > 12.0f;
	const float ttl = 8.0f + 0.8f * b.s;
	// The lifetime passes 15 only when the root exceeds 8.75, that is from damage of about 76.6,
	// so smaller blasts get no flash however wide they are.
	if (0.7f * b.radius > b.altitude && ttl > 15.0f) {
		const float flashSize = std::max(2.0f * b.d, b.radius);
		const float flashAlpha = std::min(0.01f * b.d, 0.8f);
		const float circleAlpha = large ? std::min(0.01f * b.d, 0.5f) : 0.0f;
		const float circleGrowth = large ? (0.55f * (2.5f * b.d + 8.0f) / (0.7f * b.s + 9.0f)) : 0.0f;
		NewSpawnable<CStandardGroundFlash>(b.pos, circleAlpha, flashAlpha, flashSize, circleGrowth, ttl,
		                                   float3(1.0f, 1.0f, 0.7f));
	}
	// Outside the flash's test: a large blast gets its sphere at any altitude.
	if (large) {
		CSpherePartProjectile::CreateSphere(b.owner, 5 + Count(0.7f * b.s), std::min(0.02f * b.d, 0.7f),
		                                    0.5f * (2.5f * b.d + 8.0f) / (0.7f * b.s + 9.0f), b.pos,
		                                    float3(0.8f, 0.8f, 0.6f));
	}
}

// Fills the blast, then makes the heat cloud, the budgeted particles and the flash and sphere in
// that fixed order, which is also the order of the guRNG draws. It returns true even when some
// effects could not be created.
bool MakeStandardExplosion(const float3& pos, const float3& dir, float damage, float radius, float gfxMod, CUnit* owner,
                           const ExplosionHitObject& hitObject, bool withMutex)
{
	(void)dir, (void)hitObject;
	const float groundHeight = CGround::GetHeightReal(pos.x, pos.z, true);
	SBlast b;
	b.pos = pos;
	b.owner = owner;
	b.radius = radius;
	b.altitude = pos.y - groundHeight;
	b.flags = CEG::GetFlagsFromHeight(pos.y, groundHeight);
	const float3 cloudPos = CloudPos(pos, radius);

	// Taken only on request and held until return. No guRNG value is drawn and no projectile made
	// before this point, so with the mutex all of that happens under it.
	std::unique_lock<std::mutex> lock(CProjectile::mut, std::defer_lock);
	if (withMutex)
		lock.lock();
	// Damage 400 with radius 50 and gfxMod 1 gives min(20, 75) = 20. Zero stands first in the max
	// because a NaN then compares false and yields 0; negative values also end at 0, which keeps
	// the root valid.
	b.d = std::max(0.0f, std::min(0.05f * damage, 1.5f * radius) * gfxMod);
	b.s = math::sqrt(b.d);

	NewProjectile<CHeatCloudProjectile>(owner, cloudPos, float3(0.0f, 0.3f, 0.0f), 8.0f + 0.5f * b.s,
	                                    7.0f + 2.8f * b.d);
	// Read after the heat cloud is made, so a spent budget costs an explosion its particles but
	// not its glow.
	if (projectileHandler.GetParticleSaturation(true) < 1.0f)
		MakeParticles(b);
	MakeFlashAndSphere(b);
	return true;
}

// Before any game loads: a plain pointer, set before main.
const bool standardExplosionRegistered = (CStdExplosionGenerator::maker = &MakeStandardExplosion, true);
} // namespace
