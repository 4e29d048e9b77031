/*
 * Checks height lookups and ray, plane and trajectory tests against the ground of small generated
 * maps. Each test that needs terrain loads its own, flat or bumpy, and expected values come from
 * the corner heights, from simple geometry or from a slow sampler that walks the same segment.
 * Distances are in world units with 8 to a square, and -1 stands for no hit.
 */
#include "Map/Ground.h"

#include "Map/ReadMap.h"
#include "MapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {
class GroundTest : public CLoadedMapTest {
protected:
	/// A 128x128 map whose corner (x, z) is (x * 3 + z * 5) % 64, raised by 100.
	void LoadBumpy()
	{
		// Heights run from 100 to 163 and change from corner to corner, so a lookup that is off by
		// one gives another value. Corner (10, 5) is 55 + 100 = 155.
		LoadMap(MakeMapSpec(128, 128, [](int x, int z) { return uint16_t((x * 3 + z * 5) % 64 + 100); }));
	}
	// Corners lie row by row, 129 to a row on a map of 128 squares. Valid once a map is loaded.
	static float Corner(int x, int z) { return readMap->GetCornerHeightMapSynced()[z * mapDims.mapxp1 + x]; }
};

/// The first distance along [from, to], stepping `step` units, at which the ground is at or above the point.
float BruteForceHit(const float3& from, const float3& to, float step)
{
	// The two points must differ, as the direction is divided by their distance.
	const float3 d = to - from;
	const float len = d.Length();
	const float3 dir = d / len;
	for (float t = 0.0f; t <= len; t += step) {
		const float3 p = from + dir * t;
		// Points off the map are skipped and do not end the walk, since a segment may start
		// outside and enter later.
		if (p.x < 0.0f || p.z < 0.0f || p.x > float3::maxxpos + 1.0f || p.z > float3::maxzpos + 1.0f)
			continue;
		// The result is late by at most one step, as the crossing lies between this sample and the
		// one before. A miss gives -1, like the function under test.
		if (CGround::GetHeightReal(p.x, p.z) >= p.y)
			return t;
	}
	return -1.0f;
}
} // namespace

TEST_F(GroundTest, HeightsAtCornersCentresAndOutsideTheMap)
{
	LoadBumpy();
	// 80 / 8 and 40 / 8 are whole, so the point is corner (10, 5) itself and must match exactly.
	EXPECT_EQ(CGround::GetHeightReal(80.0f, 40.0f), Corner(10, 5));
	// the centre (dx = dz = 0.5) lies on the second triangle
	const float h11 = Corner(11, 6), h01 = Corner(10, 6), h10 = Corner(11, 5);
	// With corners of 163, 160 and 158 this gives 161.5 - 2.5 = 159. The fourth corner, (10, 5),
	// has no part in it.
	EXPECT_EQ(CGround::GetHeightReal(84.0f, 44.0f), ((1.0f - 0.5f) * (h01 - h11) + h11) + (1.0f - 0.5f) * (h10 - h11));

	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct {
		float x, z, expected;
		const char* why;
	} cases[] = {
	    {-100.0f, -100.0f, Corner(0, 0), "below the map reads corner (0, 0)"},
	    {nan, nan, Corner(0, 0), "NaN reads corner (0, 0)"},
	    {1e30f, 0.0f, CGround::GetHeightReal(1023.0f, 0.0f), "far beyond the edge reads maxxpos"},
	    {128 * 8 + 50.0f, 8.0f, CGround::GetHeightReal(1023.0f, 8.0f), "beyond the edge"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CGround::GetHeightReal(c.x, c.z), c.expected);
		// Nothing has changed the terrain since loading, so the original heights must answer the
		// same as the current ones.
		EXPECT_EQ(CGround::GetOrigHeight(c.x, c.z), c.expected);
	}

	// One value per square and 128 to a row, so index 128 is the start of row 1; z = 10 lies in
	// it.
	EXPECT_EQ(CGround::GetApproximateHeight(-50.0f, 10.0f), CReadMap::centerHeightMap[128]) << "column 0, row 1";
	EXPECT_EQ(CGround::GetSquare(float3(-5.0f, 0.0f, -70.0f)), 0);
	// NaN goes to column 0 and the huge z to the last row, 127.
	EXPECT_EQ(CGround::GetSquare(float3(nan, 0.0f, 1e20f)), 127 * 128);
	// The slope map has half the resolution, 64 to a row, so the last row starts at 63 * 64.
	EXPECT_EQ(CGround::GetSlope(-1.0f, 1e9f), CReadMap::slopeMap[63 * 64]);
	const float3 n = CGround::GetSmoothNormal(300.0f, 300.0f);
	EXPECT_NEAR(n.Length(), 1.0f, 1e-4f);
}

TEST_F(GroundTest, RaysAboveTheTerrain)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }));
	const float3 a(100.0f, 50.0f, 100.0f);
	// The start is above all terrain, and a ray that does not descend from there cannot hit.
	EXPECT_EQ(CGround::LineGroundCol(a, float3(300.0f, 60.0f, 100.0f)), -1.0f) << "rising";
	EXPECT_EQ(CGround::LineGroundCol(a, float3(300.0f, 50.0f, 100.0f)), -1.0f) << "level";
	// descending: moved down to the highest terrain (0), the skipped distance is the result
	EXPECT_FLOAT_EQ(CGround::LineGroundCol(a, float3(300.0f, -50.0f, 100.0f)),
	                std::sqrt(100.0f * 100.0f + 50.0f * 50.0f));
	// No horizontal movement at all, so the distance comes from the height alone.
	EXPECT_FLOAT_EQ(CGround::LineGroundCol(a, float3(100.0f, -50.0f, 100.0f)), 50.0f) << "vertical";
	EXPECT_EQ(CGround::LineGroundCol(float3(100.0f, -5.0f, 100.0f), float3(200.0f, -10.0f, 100.0f)), 0.0f)
	    << "starting in the ground";
	EXPECT_EQ(CGround::LineGroundCol(float3(-500.0f, 5.0f, -500.0f), float3(-400.0f, -5.0f, -500.0f)), -1.0f)
	    << "outside the map";
}

// Between a height store and the area's recalculation the ray meets the ground the face
// normals still describe, however far above the corners it now passes: what the walk
// answered before the squares above the ground were skipped.
TEST_F(GroundTest, RaysMeetTheNormalsAsTheyStandUntilTheRecalculation)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }));
	const int w = mapDims.mapxp1;
	// Sets corner column 20 in every row, the last one included, and leaves the normals as they
	// are. The test depends on that gap between the two.
	const auto setRidge = [&](float h) {
		for (int z = 0; z <= mapDims.mapy; ++z)
			readMap->SetCornerHeightSynced(z * w + 20, h);
	};
	// Covers the squares on both sides of corner column 20, whose faces change with it.
	const SRectangle ridge(19, 0, 21, mapDims.mapy);
	setRidge(100.0f);
	readMap->UpdateHeightMapSynced(ridge);
	// The highest terrain has to rise to 100 first: a level ray at 30 above terrain of 0 would
	// count as a miss.
	readMap->UpdateHeightBounds();
	ASSERT_EQ(readMap->GetCurrMaxHeight(), 100.0f);

	// level at 30 along row 12: square 19 rises from 0 at x 152 to 100 at x 160
	const float3 from(100.0f, 30.0f, 100.0f);
	const float3 to(250.0f, 30.0f, 100.0f);
	// The face climbs 100 over 8 units, 12.5 per unit, so it reaches 30 after 2.4 units, at x
	// 154.4. Less the start at 100, the distance is 54.4.
	const float hit = 152.0f + 30.0f / 12.5f - 100.0f;
	EXPECT_NEAR(CGround::LineGroundCol(from, to), hit, 1e-3f) << "the ridge";

	// Two ways to flatten the ridge, through the setter and through the raw array; neither may
	// disturb the normals.
	const struct {
		const char* name;
		std::function<void()> store;
	} cases[] = {
	    {"stored one by one", [&] { setRidge(0.0f); }},
	    {"written through the array", [&] {
		     float* corners = readMap->GetCornerHeightMapSyncedMutable();
		     for (int z = 0; z <= mapDims.mapy; ++z)
			     corners[z * w + 20] = 0.0f;
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Rebuilds the ridge together with its normals, as the case before left both flat.
		setRidge(100.0f);
		readMap->UpdateHeightMapSynced(ridge);
		c.store();
		// Row 12 is the one the ray runs along. With its corner at 0, a hit below can come from
		// the normals alone.
		ASSERT_EQ(Corner(20, 12), 0.0f);
		EXPECT_NEAR(CGround::LineGroundCol(from, to), hit, 1e-3f) << "flat corners, the ridge's normals";
		EXPECT_NEAR(CGround::LineGroundCol(from, to, false), hit, 1e-3f) << "unsynced";
		readMap->UpdateHeightMapSynced(ridge);
		EXPECT_EQ(CGround::LineGroundCol(from, to), -1.0f) << "recalculated";
	}
}

TEST_F(GroundTest, RaysAgreeWithABruteForceSampler)
{
	LoadBumpy();
	// A fixed seed, so a failing index can be run again.
	std::mt19937 rng(5);
	// The map is 1024 units wide, so segments may start or end up to 50 units outside it.
	std::uniform_real_distribution<float> pos(-50.0f, 1074.0f);
	// starts above the highest corner (163), ends anywhere from below the lowest to above it
	std::uniform_real_distribution<float> height(170.0f, 300.0f);
	int hits = 0;
	for (int i = 0; i < 300; ++i) {
		SCOPED_TRACE(i);
		float3 from, to;
		from.x = pos(rng);
		from.y = height(rng);
		from.z = pos(rng);
		to.x = pos(rng);
		// Gives end heights between -50 and 80, while the lowest corner is at 100.
		to.y = height(rng) - 220.0f;
		to.z = pos(rng);
		const float d = CGround::LineGroundCol(from, to);
		const float ref = BruteForceHit(from, to, 0.05f);
		if (ref < 0.0f) {
			EXPECT_EQ(d, -1.0f);
			continue;
		}
		++hits;
		// The sampler steps by 0.05 and may be late by that much; 0.1 leaves room for rounding.
		EXPECT_NEAR(d, ref, 0.1f);
	}
	// Keeps the loop from passing on misses alone.
	EXPECT_GT(hits, 50);

	// same row, same column
	for (const auto& seg : {std::pair{float3(10.0f, 300.0f, 12.0f), float3(500.0f, 50.0f, 13.0f)},
	                        std::pair{float3(20.0f, 300.0f, 900.0f), float3(21.0f, 50.0f, 30.0f)}}) {
		// z 12 and 13 both lie in row 1, x 20 and 21 both in column 2, so each walk crosses
		// squares along one axis.
		EXPECT_NEAR(CGround::LineGroundCol(seg.first, seg.second), BruteForceHit(seg.first, seg.second, 0.05f), 0.1f);
	}
}

TEST_F(GroundTest, LinePlaneCollisions)
{
	const float maxf = std::numeric_limits<float>::max();
	// Three kinds of answer: a distance, -1 for no meeting within the length, and the largest
	// float for a ray that lies in the plane.
	const struct {
		float3 from, dir;
		float length, height, expected;
		const char* why;
	} cases[] = {
	    {{0, 10, 0}, {0, -1, 0}, 100, 0, 10, "down onto the plane"},
	    {{0, 0, 0}, {0, -1, 0}, 100, 0, 0, "starting on the plane"},
	    {{0, 0, 0}, {1, 0, 0}, 100, 0, maxf, "level at plane height"},
	    {{0, -5, 0}, {0, -1, 0}, 100, 0, -1, "starting below"},
	    {{0, 10, 0}, {0, -1, 0}, 5, 0, -1, "ending above"},
	    {{0, 10, 0}, {0, -1, 0}, -5, 0, -1, "negative length"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CGround::LinePlaneCol(c.from, c.dir, c.length, c.height), c.expected);
	}
}

TEST_F(GroundTest, WaterAndTrajectories)
{
	// A sample of 0 now stands for -50, which puts the whole ground 50 under the water level of 0.
	LoadMap(MakeMapSpec(
	    128, 128, [](int, int) { return uint16_t(0); }, -50.0f, 50.0f));
	const float3 from(100.0f, 100.0f, 100.0f), down(0.0f, -1.0f, 0.0f);
	// From 100 straight down it is 100 to the water and 150 to the ground.
	EXPECT_FLOAT_EQ(CGround::LineGroundWaterCol(from, down, 500.0f, true), 100.0f) << "water first";
	EXPECT_FLOAT_EQ(CGround::LineGroundWaterCol(from, down, 500.0f, false), 150.0f) << "ground only";

	// Puts the ground back at 0 for the trajectories. At a distance of 8 the curve is still at 3.6
	// and at 16 it is at -15.6, so the answer is the step and not the exact crossing at 10.
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }));
	// y = 10 - 0.1 d^2 drops below 0 past d = 10; the first step of 8 beyond is 16
	EXPECT_EQ(
	    CGround::TrajectoryGroundCol(float3(100.0f, 10.0f, 100.0f), float3(1.0f, 0.0f, 0.0f), 100.0f, 0.0f, -0.1f),
	    16.0f);
	EXPECT_EQ(CGround::TrajectoryGroundCol(float3(100.0f, 10.0f, 100.0f), float3(1.0f, 0.0f, 0.0f), 100.0f, 0.0f, 0.0f),
	          -1.0f)
	    << "never descends";
	// 3e9 is more than a 32-bit int can hold, so the walk has to be cut to the map before steps
	// are counted.
	EXPECT_EQ(CGround::TrajectoryGroundCol(float3(100.0f, 10.0f, 100.0f), float3(1.0f, 0.0f, 0.0f), 3e9f, 0.0f, 1e-20f),
	          -1.0f)
	    << "a huge length ends within the map";

	const float2 args(10.0f, 1000.0f);
	const float d = CGround::SimTrajectoryGroundColDist(float3(100.0f, 50.0f, 100.0f), float3(0.6f, 0.8f, 0.0f),
	                                                    float3(0.0f, -0.5f, 0.0f), args);
	// A range and not an exact value; the lower bound also rules out the -1 of a miss.
	EXPECT_GT(d, 100.0f);
	EXPECT_LT(d, 300.0f);
	// Straight up with no acceleration: there is no horizontal distance to step along, and the
	// call must still return.
	EXPECT_EQ(CGround::SimTrajectoryGroundColDist(float3(100.0f, 50.0f, 100.0f), float3(0.0f, 1.0f, 0.0f),
	                                              float3(0.0f, 0.0f, 0.0f), args),
	          -1.0f)
	    << "never moves horizontally";
}
