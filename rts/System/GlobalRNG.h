// The engine's random numbers: PCG32 (PCG-XSH-RR, 64-bit state, 32-bit output)
// and the generator template CGlobalRNG behind the synced generator gsRNG and
// the unsynced guRNG. The globals are used from the main thread only, without
// locks; gsRNG is synced: every client draws it in the same order with the
// same bounds. Local instances belong to their creators.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <utility>

class PCG32 {
public:
	static constexpr uint64_t Multiplier = 6364136223846793005ull;
	static constexpr uint64_t DefaultState = 0x853C49E6748FEA9Bull;
	static constexpr uint64_t DefaultStream = 0xDA3E39CB94B95BDBull;

	PCG32() { Seed(DefaultState, DefaultStream); }

	/// The reference seeding: stream s selects inc = 2s + 1, then the seed is mixed in.
	void Seed(uint64_t initState, uint64_t stream)
	{
		state = 0;
		inc = (stream << 1) | 1u;
		Next();
		state += initState;
		Next();
	}

	uint32_t Next()
	{
		const uint64_t old = state;
		state = old * Multiplier + inc;
		const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
		const uint32_t rot = static_cast<uint32_t>(old >> 59);
		return (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
	}

	uint64_t state = 0;
	uint64_t inc = 0;
};

/// A generator with a call-through pair of draw functions, so that a debugging
/// form (which reports every draw to a callback) can be switched in.
template <typename RNG, bool synced, bool debuggable> class CGlobalRNG {
public:
	using DebugCallback = void (*)(uint32_t bound, uint32_t result);

	uint32_t gnext_r() { return pcg.Next(); }
	/// Uniform in [0, bound) without modulo bias; a bound of 0 returns the raw draw.
	uint32_t gbnext_r(uint32_t bound)
	{
		if (bound == 0)
			return pcg.Next();
		const uint32_t threshold = (0u - bound) % bound;
		for (;;) {
			const uint32_t r = pcg.Next();
			if (r >= threshold)
				return r % bound;
		}
	}
	uint32_t gnext_d() requires debuggable
	{
		const uint32_t r = gnext_r();
		debugCallback(0, r);
		return r;
	}
	uint32_t gbnext_d(uint32_t bound) requires debuggable
	{
		const uint32_t r = gbnext_r(bound);
		debugCallback(bound, r);
		return r;
	}

	// The release forms are called directly when active: same draw, no indirect call.
	uint32_t NextInt() { return (nextFunc == &Release) ? gnext_r() : nextFunc(*this); }
	uint32_t NextInt(uint32_t bound)
	{
		return (bnextFunc == &BoundedRelease) ? gbnext_r(bound) : bnextFunc(*this, bound);
	}
	/// In [0, 1), in steps of 2^-24.
	float NextFloat() { return static_cast<float>(NextInt(1u << 24)) * (1.0f / (1u << 24)); }
	/// A point inside the unit sphere with its y component scaled by yScale.
	float3 NextVector(float yScale = 1.0f)
	{
		float3 v;
		do {
			v.x = 2.0f * NextFloat() - 1.0f;
			v.y = (2.0f * NextFloat() - 1.0f) * yScale;
			v.z = 2.0f * NextFloat() - 1.0f;
		} while ((v.x * v.x + v.y * v.y) + v.z * v.z > 1.0f);
		return v;
	}

	/// Synced generators use one fixed stream, unsynced ones a stream of their own.
	void SetSeed(uint64_t seed, bool init)
	{
		const uint64_t stream = synced ? PCG32::DefaultStream : reinterpret_cast<uintptr_t>(this);
		pcg.Seed(seed, stream);
		lastSeed = seed;
		if (init)
			initSeed = seed;
	}
	uint64_t GetLastSeed() const { return lastSeed; }
	/// A saved game's seeds, beside its generator state (which they do not touch).
	void RestoreSeeds(uint64_t last, uint64_t init)
	{
		lastSeed = last;
		initSeed = init;
	}
	uint64_t GetInitSeed() const { return initSeed; }

	/// Reports every draw to callback until DisableDebug.
	void EnableDebug(DebugCallback callback) requires debuggable
	{
		debugCallback = callback;
		nextFunc = [](CGlobalRNG& r) { return r.gnext_d(); };
		bnextFunc = [](CGlobalRNG& r, uint32_t bound) { return r.gbnext_d(bound); };
	}
	void DisableDebug()
	{
		debugCallback = nullptr;
		nextFunc = &Release;
		bnextFunc = &BoundedRelease;
	}

	RNG pcg;

private:
	static uint32_t Release(CGlobalRNG& r) { return r.gnext_r(); }
	static uint32_t BoundedRelease(CGlobalRNG& r, uint32_t bound) { return r.gbnext_r(bound); }

	DebugCallback debugCallback = nullptr;
	// The active draws: the release forms, or the debugging forms while a callback listens.
	uint32_t (*nextFunc)(CGlobalRNG&) = &Release;
	uint32_t (*bnextFunc)(CGlobalRNG&, uint32_t) = &BoundedRelease;
	uint64_t initSeed = 0;
	uint64_t lastSeed = 0;
};

using CGlobalSyncedRNG = CGlobalRNG<PCG32, true, true>;
using CGlobalUnsyncedRNG = CGlobalRNG<PCG32, false, false>;

/// The simulation's generator.
extern CGlobalSyncedRNG gsRNG;
/// Unsynced effects, drawing and file-name tags.
extern CGlobalUnsyncedRNG guRNG;

namespace tarnel {
/// Shuffles [first, last) with n - 1 bounded draws from rng, from the back.
template <typename It, typename Rng> void random_shuffle(It first, It last, Rng& rng)
{
	const auto n = static_cast<uint32_t>(last - first);
	for (uint32_t i = n; i >= 2; i--)
		std::swap(first[i - 1], first[rng.NextInt(i)]);
}
} // namespace tarnel
