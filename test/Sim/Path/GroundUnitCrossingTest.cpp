// A thousand real ground units ordered across a walled 1024 x 1024 map with the
// hierarchical path manager: all arrive, and every unit's positions and waypoints
// are the same bits on 1, 2 and 8 pool threads.
#include "Sim/Path/GroundUnitPathing.h"

#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <vector>

namespace {
constexpr int CrossingRovers = 1000;
constexpr int CrossingFrameLimit = 5000;

uint64_t MixCrossing(uint64_t h, const float3& v)
{
	for (const float f : {v.x, v.y, v.z})
		h = (h ^ std::bit_cast<uint32_t>(f)) * 0x100000001B3ull;
	return h;
}

struct SCrossingRun {
	uint64_t hash = 0xCBF29CE484222325ull;
	int frames = 0;
	int arrived = 0;
	double msPerFrame = 0.0;
};
} // namespace

class CGroundUnitCrossingTest : public CGroundUnitPathingTest {
protected:
	SCrossingRun Cross(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		RestartManager();
		// Ten columns on the west side to ten columns on the east side, rows shuffled so that paths cross.
		std::vector<CUnit*> units;
		std::vector<float3> goals;
		for (int i = 0; i < CrossingRovers; ++i) {
			const int col = i % 10, row = i / 10;
			units.push_back(Rover(20 + col * 12, 12 + row * 10));
			goals.emplace_back((900 + col * 10) * 8.0f, 0.0f, (12 + (row * 37) % 100 * 10) * 8.0f);
			if (units.back() == nullptr)
				return {};
			Mover(units.back())->StartMoving(goals.back(), 8.0f);
		}

		SCrossingRun run;
		const auto t0 = std::chrono::steady_clock::now();
		int moving = CrossingRovers;
		while (moving > 0 && run.frames < CrossingFrameLimit) {
			Frame();
			++run.frames;
			moving = 0;
			for (const CUnit* u : units) {
				const CGroundMoveType* mt = Mover(u);
				run.hash = MixCrossing(MixCrossing(MixCrossing(run.hash, u->pos), mt->currWayPoint), mt->nextWayPoint);
				moving += (mt->progressState == AMoveType::Active) ? 1 : 0;
			}
		}
		const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
		run.msPerFrame = ms.count() / run.frames;
		for (std::size_t i = 0; i < units.size(); ++i) {
			const bool there =
			    Mover(units[i])->progressState == AMoveType::Done && (units[i]->pos - goals[i]).Length2D() < 40.0f;
			run.arrived += there ? 1 : 0;
		}
		std::cout << threads << " threads: " << run.arrived << " of " << CrossingRovers << " arrived in " << run.frames
		          << " frames, " << run.msPerFrame << " ms per frame\n";
		return run;
	}
};

TEST_F(CGroundUnitCrossingTest, AThousandUnitsArriveWithTheSameBitsOnAnyThreadCount)
{
	StartWorld(WalledGridWorld());
	const SCrossingRun one = Cross(1);
	EXPECT_EQ(one.arrived, CrossingRovers);
	for (const int threads : {2, 8}) {
		const SCrossingRun other = Cross(threads);
		EXPECT_EQ(other.hash, one.hash) << threads << " threads";
		EXPECT_EQ(other.frames, one.frames) << threads << " threads";
		EXPECT_EQ(other.arrived, one.arrived) << threads << " threads";
	}
}
