// A thousand real ground units ordered across a walled 1024 x 1024 map with the
// hierarchical path manager: all arrive, and every unit's positions and waypoints
// are the same bits on 1, 2 and 8 pool threads.
#include "Sim/Path/GroundUnitPathing.h"

#include "TestGolden.h"

#include <gtest/gtest.h>

namespace {
// The digest of the crossing (TestGolden.h): the same in every build.
constexpr uint64_t GoldenGroundUnitCrossing = 0xCA75AB5EAC9BB698ull;
} // namespace

TEST_F(CGroundUnitPathingTest, AThousandUnitsArriveWithTheSameBitsOnAnyThreadCount)
{
	StartWorld(WalledGridWorld());
	const SCrowdRun one = Cross(1, 1000, 900, 5000);
	EXPECT_EQ(one.arrived, 1000);
	CGoldenDigest digest;
	digest.Add(one.hash);
	digest.Add(one.frames);
	digest.Add(one.arrived);
	EXPECT_GOLDEN(GoldenGroundUnitCrossing, digest.Value());
	for (const int threads : {2, 8}) {
		const SCrowdRun other = Cross(threads, 1000, 900, 5000);
		EXPECT_EQ(other.hash, one.hash) << threads << " threads";
		EXPECT_EQ(other.frames, one.frames) << threads << " threads";
		EXPECT_EQ(other.arrived, one.arrived) << threads << " threads";
	}
}
