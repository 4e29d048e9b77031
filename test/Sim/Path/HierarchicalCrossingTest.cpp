// A thousand units ordered across a 1024 x 1024 map with walls and scattered rocks,
// each following its path with a small waypoint walker (one waypoint at a time, from
// a parallel loop like the movement phase). Everyone must arrive, and the waypoints
// every unit was given must be the same bits for 1, 2 and 8 pool threads.
#include "Sim/Path/HierarchicalManagerFixture.h"

#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// The hash of every walker's waypoints (TestGolden.h): the same in every build.
constexpr uint64_t GoldenWaypoints = 0x90F9AAC3F583B806ull;
constexpr int CrossingUnits = 1000;
constexpr int CrossingMaxFrames = 3000;
constexpr float WalkerSpeed = 24.0f;
constexpr float WalkerRadius = 16.0f;
constexpr float ArriveDist = 40.0f;

struct SLcg {
	uint32_t s;
	uint32_t Next(uint32_t n)
	{
		s = s * 1664525u + 1013904223u;
		return (s >> 8) % n;
	}
};

struct SWalker {
	CSolidObject* owner = nullptr;
	float3 pos;
	float3 goal;
	unsigned pathId = 0;
	float3 waypoint;
	bool needWaypoint = true;
	bool arrived = false;
	bool failed = false;
	uint64_t hash = 1469598103934665603ull;

	void Mix(const float3& w)
	{
		for (const float v : {w.x, w.y, w.z}) {
			hash ^= std::bit_cast<uint32_t>(v);
			hash *= 1099511628211ull;
		}
	}
};

class CHierarchicalCrossingTest : public CHierarchicalManagerTest {
protected:
	/// Runs the whole crossing on `threads` pool threads; the hash of every unit's waypoints.
	uint64_t Cross(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		pathManager = &nullPathManager;
		manager.reset();
		manager = std::make_unique<HAPFS::CPathManager>();
		pathManager = manager.get();
		manager->Finalize();
		gs->frameNum = 0;

		const MoveDef* md = &moveDefHandler.moveDefs[0];
		std::vector<SWalker> units(CrossingUnits);
		SLcg rng{777};
		for (int i = 0; i < CrossingUnits; i++) {
			SWalker& u = units[std::size_t(i)];
			const int x = 8 + int(rng.Next(140));
			const int z = 8 + int(rng.Next(1000));
			const int goalX = 900 + int(rng.Next(110));
			const int goalZ = 8 + int(rng.Next(1000));
			u.pos = SquarePos(x, z);
			u.goal = SquarePos(goalX, goalZ);
			u.owner = MakeOwner(u.pos);
			u.pathId = manager->RequestPath(u.owner, md, u.pos, u.goal, WalkerRadius, true, false);
			EXPECT_NE(u.pathId, 0u);
		}

		int frame = 0;
		int remaining = CrossingUnits;
		for (; frame < CrossingMaxFrames && remaining > 0; frame++) {
			gs->frameNum = frame;
			manager->Update();
			for_mt(0, CrossingUnits, [&](int i) { Step(units[std::size_t(i)]); });
			remaining = 0;
			for (const SWalker& u : units)
				remaining += (!u.arrived && !u.failed) ? 1 : 0;
		}

		int arrived = 0, failed = 0;
		uint64_t hash = 0;
		for (const SWalker& u : units) {
			arrived += u.arrived ? 1 : 0;
			failed += u.failed ? 1 : 0;
			hash = hash * 31 + u.hash;
		}
		EXPECT_EQ(arrived, CrossingUnits) << threads << " threads: " << failed << " failed, " << remaining
		                                  << " still walking after " << frame << " frames";
		return hash;
	}

	void Step(SWalker& u)
	{
		if (u.arrived || u.failed)
			return;
		if (u.needWaypoint) {
			const float3 w = manager->NextWayPoint(u.owner, u.pathId, 0, u.pos, WalkerRadius, true);
			if (w.x == -1.0f && w.z == -1.0f) {
				u.failed = true;
				return;
			}
			if (w.y == -1.0f)
				return; // not searched yet: wait for the next frame
			u.waypoint = w;
			u.needWaypoint = false;
			u.Mix(w);
		}
		float3 d = u.waypoint - u.pos;
		d.y = 0.0f;
		const float len = d.Length2D();
		u.pos = (len <= WalkerSpeed) ? float3(u.waypoint.x, u.pos.y, u.waypoint.z) : u.pos + d * (WalkerSpeed / len);
		u.owner->pos = u.pos;
		if ((u.pos - u.waypoint).SqLength2D() < WalkerRadius * WalkerRadius)
			u.needWaypoint = true;
		if ((u.pos - u.goal).SqLength2D() < ArriveDist * ArriveDist)
			u.arrived = true;
	}
};
} // namespace

TEST_F(CHierarchicalCrossingTest, AThousandUnitsArriveWithTheSameWaypointsOnAnyThreadCount)
{
	StartManager(WalledGridWorld(), {"{name = 'tank', footprintX = 2}"});
	const uint64_t one = Cross(1);
	EXPECT_GOLDEN(GoldenWaypoints, one);
	EXPECT_EQ(Cross(2), one);
	EXPECT_EQ(Cross(8), one);
}
