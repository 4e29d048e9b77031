// Twenty thousand mixed effects updated by the handler's parallel pass end in
// the same state on one, two and eight worker threads (the smoke that wreck
// fragments emit, whose number follows a randomised particle count, aside),
// and the synced state is left alone.
#include "EffectTestUtil.h"

#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Rendering/Env/Particles/Effects/WreckProjectile.h"
#include "System/GlobalRNG.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {
std::uint64_t MixIn(std::uint64_t h, float v)
{
	return (h ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001B3ull;
}

/// What an effect's update changes: position, speed and the drawing fields.
std::uint64_t StateOf(const CProjectile* p)
{
	std::uint64_t h = 0xCBF29CE484222325ull ^ std::hash<std::string>()(typeid(*p).name());
	for (const float v : {p->pos.x, p->pos.y, p->pos.z, p->speed.x, p->speed.y, p->speed.z, p->speed.w, p->drawRadius,
	                      p->radius, p->dir.x, p->dir.y, p->dir.z})
		h = MixIn(h, v);
	return (h ^ (p->deleteMe ? 1u : 0u)) * 0x100000001B3ull;
}
} // namespace

class EffectDeterminismTest : public CEffectWorldTest {
protected:
#if defined(TARNEL_TSAN)
	// Ten chunks of the parallel pass still give each of eight workers its own;
	// the race stress needs no more, the other builds run the full mix.
	static constexpr int NumEffects = 10000;
#else
	static constexpr int NumEffects = 20000;
#endif
	static constexpr int NumFrames = 40;

	void TearDown() override
	{
		ThreadPool::SetThreadCount(1);
		ThreadPool::SetMaxThreadsOverride(0);
		CEffectWorldTest::TearDown();
	}

	static void MakeMix()
	{
		for (int i = 0; i < NumEffects; ++i) {
			const float f = static_cast<float>(i);
			const float3 p(100.0f + static_cast<float>(i % 800), 30.0f + static_cast<float>(i % 97), 100.0f + static_cast<float>(i % 700));
			const float3 v(0.01f * static_cast<float>(i % 13) - 0.06f, 0.5f, 0.02f * static_cast<float>(i % 7) - 0.06f);
			switch (i % 10) {
			case 0: NewProjectile<CSmokeProjectile2>(nullptr, p, p + v * 20.0f, v, 20.0f + f * 0.001f, 4.0f, 0.2f, 0.5f); break;
			case 1: NewProjectile<CBubbleProjectile>(nullptr, p - float3(0, 200, 0), v, 30, 4.0f, 0.1f, 1.0f); break;
			case 2: NewProjectile<CDirtProjectile>(nullptr, p, v, 25.0f, 3.0f, 0.1f, 0.95f, float3(0.5f, 0.4f, 0.3f)); break;
			case 3: NewProjectile<CHeatCloudProjectile>(nullptr, p, v, 30.0f, 8.0f); break;
			case 4: NewProjectile<CMuzzleFlame>(p, v, float3(0, 0, 1), 0.5f); break;
			case 5: NewProjectile<CWakeProjectile>(nullptr, p, v, 4.0f, 0.2f, 1.0f, 0.05f, 5.0f); break;
			case 6: NewProjectile<CWreckProjectile>(nullptr, p, v * 4.0f, 0.0f); break;
			case 7: NewProjectile<CExploSpikeProjectile>(nullptr, p, v * 8.0f, 3.0f, 1.0f, 1.0f, 0.05f); break;
			case 8: NewProjectile<CSpherePartProjectile>(nullptr, p, (i % 8) * 4, (i % 4) * 4, 1.5f, 1.0f, 30, float3(1, 1, 1)); break;
			default: NewProjectile<CSmokeProjectile2>(nullptr, p, p, v, 35.0f, 6.0f, 0.1f, 0.3f); break;
			}
		}
	}

	/// Per frame, the sorted states of every live effect but the wreck smoke.
	std::vector<std::uint64_t> Run(int threads)
	{
		ThreadPool::SetMaxThreadsOverride(8);
		ThreadPool::SetThreadCount(threads);
		projectileHandler.Kill();
		projectileHandler.Init();
		projectileHandler.maxParticles = 10000;
		gs->frameNum = 0;
		guRNG.SetSeed(77, true);
		MakeMix();
		std::vector<std::uint64_t> frames;
		for (int f = 0; f < NumFrames; ++f) {
			gs->frameNum = f;
			projectileHandler.Update();
			std::vector<std::uint64_t> states;
			for (const CProjectile* p : Registry(false)) {
				if (typeid(*p) != typeid(CSmokeProjectile))
					states.push_back(StateOf(p));
			}
			std::sort(states.begin(), states.end());
			std::uint64_t h = states.size();
			for (const std::uint64_t s : states)
				h = (h ^ s) * 0x100000001B3ull;
			frames.push_back(h);
		}
		return frames;
	}
};

TEST_F(EffectDeterminismTest, MixedEffectsInTheParallelPassEndAlikeOnOneTwoAndEightThreads)
{
	gsRNG.SetSeed(4242, true);
	const std::vector<std::uint64_t> one = Run(1);
	EXPECT_EQ(Run(2), one);
	EXPECT_EQ(Run(8), one);
	EXPECT_TRUE(Registry(true).empty()) << "no synced projectile appeared";
	std::remove_reference_t<decltype(gsRNG)> fresh;
	fresh.SetSeed(4242, true);
	EXPECT_EQ(gsRNG.NextInt(1u << 30), fresh.NextInt(1u << 30)) << "the synced generator was not drawn from";
}
