// Synced projectiles among many more unsynced effects that spawn effects of
// their own: the synced ids, positions and events of every frame are the same
// on one, two and eight worker threads.
#include "ProjectileTestUtil.h"

#include "System/GlobalRNG.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {
// An FNV-1a step over a whole 32-bit word. The multiplication follows the xor, so the result
// depends on the order of the values as well as on the values.
uint64_t Mix(uint64_t h, uint32_t v)
{
	return (h ^ v) * 0x100000001B3ull;
}

// Hashes the bits and not the value, so a difference in the last bit of a position counts.
uint64_t Mix(uint64_t h, float v)
{
	return Mix(h, std::bit_cast<uint32_t>(v));
}

struct RunRecord {
	std::vector<uint64_t> hashes;
	std::vector<uint32_t> checksums;
	std::size_t eventCount = 0;
	uint64_t eventHash = 0;
	std::size_t unsyncedAtEnd = 0;

	// Leaves out unsyncedAtEnd, which the test compares on its own.
	bool operator==(const RunRecord& o) const
	{
		return hashes == o.hashes && checksums == o.checksums && eventCount == o.eventCount && eventHash == o.eventHash;
	}
};
} // namespace

class ProjectileDeterminismTest : public CProjectileWorldTest {
protected:
	static constexpr int NumSynced = 5000;
	static constexpr int NumEffects = 20000;
	static constexpr int NumFrames = 600;

	// The thread settings belong to the whole process, so they are put back for the tests that
	// follow.
	void TearDown() override
	{
		ThreadPool::SetThreadCount(1);
		ThreadPool::SetMaxThreadsOverride(0);
		CProjectileWorldTest::TearDown();
	}

	// Every integer below 2^24 is exact in a float. Draw(-3, 3) with a drawn 2^23 gives -3 + 2^23
	// * 6 / 2^24 = 0.
	static float Draw(float lo, float hi)
	{
		return lo + static_cast<float>(gsRNG.NextInt(1u << 24)) * ((hi - lo) / (1u << 24));
	}

	/// A synced shot with a drawn place, speed and lifetime.
	static void Shoot()
	{
		// Each draw has its own statement because C++ leaves the evaluation order of function
		// arguments open, and the places must not depend on it.
		const float x = Draw(100.0f, 900.0f);
		const float z = Draw(100.0f, 900.0f);
		const float y = Draw(20.0f, 300.0f);
		const float vx = Draw(-3.0f, 3.0f);
		const float vy = Draw(0.0f, 4.0f);
		const float vz = Draw(-3.0f, 3.0f);
		CTestProjectile* p = NewProjectile<CTestProjectile>(float3(x, y, z), float3(vx, vy, vz), true);
		p->mygravity = -0.1f;
		p->ttl = 20 + static_cast<int>(gsRNG.NextInt(200));
	}

	// Starts every run from the same state: frame 0, the same seed and an empty handler. Only the
	// thread count differs, so any difference in the record comes from it.
	RunRecord Run(int threads)
	{
		ThreadPool::SetMaxThreadsOverride(8);
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gsRNG.SetSeed(4242, true);
		projectileHandler.Kill();
		projectileHandler.Init();

		CProjectileEventLog events;
		for (int i = 0; i < NumSynced; ++i)
			Shoot();
		for (int i = 0; i < NumEffects; ++i) {
			// The intervals run from 50 to 99 frames, which spreads the spawning over the frames.
			CTestProjectile* e = NewProjectile<CTestProjectile>(float3(500.0f, 100.0f, 500.0f),
			                                                     float3(0.0f, 0.1f, 0.0f), false);
			e->spawnEvery = 50 + (i % 50);
		}

		RunRecord r;
		for (int frame = 1; frame <= NumFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			projectileHandler.Update();
			// Replacements draw from the synced generator, so one shot dying in the wrong frame
			// would shift all later draws and show in every later hash.
			while (static_cast<int>(Registry(true).size()) < NumSynced)
				Shoot();
			uint64_t h = 0xCBF29CE484222325ull;
			// Walks the registry in its own order, so a changed order alters the hash even if the
			// same shots are alive.
			for (const CProjectile* p : Registry(true)) {
				h = Mix(Mix(h, static_cast<uint32_t>(p->id)), p->pos.x);
				h = Mix(Mix(h, p->pos.y), p->pos.z);
				CSyncChecker::Sync(&p->pos, sizeof(p->pos));
			}
			r.hashes.push_back(h);
			r.checksums.push_back(CSyncChecker::g_checksum);
		}
		// Unsynced events interleave with the synced ones in a schedule-dependent way only
		// for children; the synced ones are compared in order.
		for (const std::string& e : events.log) {
			// Render events come for effects too. What remains are the synced created and
			// destroyed events.
			if (e.rfind("render", 0) == 0)
				continue;
			++r.eventCount;
			for (const char ch : e)
				r.eventHash = Mix(r.eventHash, static_cast<uint32_t>(ch));
		}
		r.unsyncedAtEnd = Registry(false).size();
		return r;
	}
};

TEST_F(ProjectileDeterminismTest, SyncedIdsPositionsAndEventsMatchOnOneTwoAndEightThreads)
{
	const RunRecord one = Run(1);
	ASSERT_EQ(one.hashes.size(), static_cast<std::size_t>(NumFrames));
	// Each shot gives one created and one destroyed event, so the first 5000 account for at most
	// 10000.
	EXPECT_GT(one.eventCount, static_cast<std::size_t>(2 * NumSynced)) << "shots come and go";
	EXPECT_GT(one.unsyncedAtEnd, static_cast<std::size_t>(NumEffects)) << "effects spawned effects";
	for (const int threads : {2, 8}) {
		const RunRecord other = Run(threads);
		EXPECT_TRUE(other == one) << threads << " threads";
		EXPECT_EQ(other.unsyncedAtEnd, one.unsyncedAtEnd) << threads << " threads";
	}
}
