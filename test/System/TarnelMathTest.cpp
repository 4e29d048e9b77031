// TarnelMath: the heading table and its start-up tripwire, and the geometry
// helpers at the cases that matter (map clipping, degenerate inputs).
#include "System/TarnelMath.h"
#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <string>

namespace {
bool Same(const float3& a, const float3& b)
{
	return a.binarySame(b);
}

// Fills the heading table before each test. The map limits are static members of float3, so they
// are set back to -1 afterwards and a test that calls SetMap cannot influence the next one.
class TarnelMathTest : public testing::Test {
protected:
	void SetUp() override { TarnelMath::Init(); }
	void TearDown() override
	{
		float3::maxxpos = -1.0f;
		float3::maxzpos = -1.0f;
	}
	static void SetMap(float maxX, float maxZ)
	{
		float3::maxxpos = maxX;
		float3::maxzpos = maxZ;
	}
};

TEST_F(TarnelMathTest, InitAcceptsTheDeterministicHeadingTable)
{
	static_assert(std::bit_cast<uint32_t>(TarnelMath::HeadingToRad) == 0x38C90FDBu, "2 pi / 65536 as a float");
	EXPECT_NO_THROW(TarnelMath::Init());
	EXPECT_NO_THROW(TarnelMath::CheckHeadingTable());
}

// Init sets the deterministic mode before it fills the table, so a mode left
// behind by other code (here: round towards zero, flush to zero) cannot spoil it.
TEST_F(TarnelMathTest, InitRestoresTheFloatingPointModeBeforeFillingTheTable)
{
	const unsigned int saved = _mm_getcsr();
	// 0x6000 selects rounding toward zero; 0x8040 combines flush-to-zero (0x8000) with
	// denormals-are-zero (0x0040).
	_mm_setcsr((saved & ~0x6000u) | 0x6000u | 0x8040u);
	EXPECT_NO_THROW(TarnelMath::Init());
	// 0xE040 covers exactly the bits set above, so the exception masks and sticky flags are not
	// compared.
	EXPECT_EQ(0u, _mm_getcsr() & 0xE040u);
	_mm_setcsr(saved);
}

TEST_F(TarnelMathTest, PerturbedHeadingTableEntryFailsTheCheck)
{
	// This is a reference into the shared table, so the entry must be put back before the test
	// ends, or later checks of the table would fail.
	float2& e = TarnelMath::headingToVectorTable[1234];
	const float saved = e.x;
	// Stepping toward 2.0f moves the entry to the next larger float, the smallest change possible.
	e.x = std::nextafter(e.x, 2.0f);
	try {
		TarnelMath::CheckHeadingTable();
		ADD_FAILURE() << "a one-ulp change must fail the check";
	} catch (const unsupported_error& err) {
		EXPECT_EQ(std::string("Invalid headingToVectorTable checksum. Most likely your streflop library was not "
		                      "compiled with the correct options, or you are not using streflop at all."),
		          err.what());
	}
	e.x = saved;
	EXPECT_NO_THROW(TarnelMath::CheckHeadingTable());
}

TEST_F(TarnelMathTest, HeadingTableEntriesAtTheQuarterTurns)
{
	const float2& north = TarnelMath::headingToVectorTable[2048];
	EXPECT_EQ(0.0f, north.x);
	EXPECT_EQ(1.0f, north.y);
	const float2& east = TarnelMath::headingToVectorTable[3072];
	EXPECT_EQ(1.0f, east.x);
	// The nearest float to pi / 2 is slightly too large, so its cosine is a tiny negative number
	// instead of zero.
	EXPECT_NEAR(-4.37e-8f, east.y, 1e-10f);
	EXPECT_TRUE(Same(float3(TarnelMath::headingToVectorTable[0].x, 0.0f, TarnelMath::headingToVectorTable[0].y),
	                 GetVectorFromHeading(-32768)));
	EXPECT_TRUE(Same(float3(TarnelMath::headingToVectorTable[4095].x, 0.0f, TarnelMath::headingToVectorTable[4095].y),
	                 GetVectorFromHeading(32767)));
	// The expectations here agree with an index of heading / 16 + 2048, truncating toward zero:
	// -32768 gives 0, 32767 gives 4095, and both 15 and -15 give 2048. Heading 16 is the first to
	// reach entry 2049.
	EXPECT_TRUE(Same(FwdVector, GetVectorFromHeading(15)));
	EXPECT_TRUE(Same(FwdVector, GetVectorFromHeading(-15)));
	EXPECT_FALSE(Same(FwdVector, GetVectorFromHeading(16)));
}

TEST_F(TarnelMathTest, VectorFromHeadingAndPitchAtTheExtremes)
{
	EXPECT_TRUE(Same(float3(0.0f, 0.0f, 1.0f), GetVectorFromHAndPExact(0, 0)));
	// 16384 is a quarter of the 65536 steps in a full turn. The exact form must keep the small
	// cosine residue in z instead of snapping it to zero.
	const float3 east = GetVectorFromHAndPExact(16384, 0);
	EXPECT_EQ(1.0f, east.x);
	EXPECT_EQ(0.0f, east.y);
	EXPECT_NE(0.0f, east.z);
	EXPECT_NEAR(-4.37e-8f, east.z, 1e-10f);
	const float3 up = GetVectorFromHAndPExact(0, 16384);
	EXPECT_EQ(1.0f, up.y);
}

TEST_F(TarnelMathTest, LinePointDistanceClampsToTheSegment)
{
	// Start and end coincide here, so the distance is that to the single point: offsets 3 and 4
	// give 5. The next point lies past the end and is measured from (10, 0, 0), again 3 and 4. The
	// last one projects inside the segment and is 2 above it.
	EXPECT_FLOAT_EQ(5.0f, LinePointDist(float3(1, 1, 1), float3(1, 1, 1), float3(4, 1, 5)));
	EXPECT_NEAR(5.0f, LinePointDist(float3(0, 0, 0), float3(10, 0, 0), float3(13, 0, 4)), 1e-4f);
	EXPECT_NEAR(2.0f, LinePointDist(float3(0, 0, 0), float3(10, 0, 0), float3(4, 2, 0)), 1e-4f);
}

TEST_F(TarnelMathTest, ClosestPointOnShortLineIsItsStart)
{
	const float3 l1(5.0f, 0.0f, 5.0f);
	// The line is only 5e-5 long and the point lies far beyond its end, so plain clamping would
	// return the end. The exact comparison with l1 requires the start.
	EXPECT_TRUE(Same(l1, ClosestPointOnLine(l1, l1 + float3(5e-5f, 0.0f, 0.0f), float3(100.0f, 0.0f, 0.0f))));
	EXPECT_TRUE(Same(float3(4.0f, 0.0f, 0.0f), ClosestPointOnLine(float3(0, 0, 0), float3(10, 0, 0), float3(4, 3, 0))));
	EXPECT_TRUE(
	    Same(float3(10.0f, 0.0f, 0.0f), ClosestPointOnLine(float3(0, 0, 0), float3(10, 0, 0), float3(14, 3, 0))));
}

TEST_F(TarnelMathTest, ClosestPointOnRayBehindOriginLeavesOutputAlone)
{
	// The sevens are a marker: a rejected point must leave them in place, while the accepted point
	// replaces them with its projection.
	float3 out(7.0f, 7.0f, 7.0f);
	EXPECT_FALSE(ClosestPointOnRay(ZeroVector, RgtVector, float3(-1.0f, 5.0f, 0.0f), out));
	EXPECT_TRUE(Same(float3(7.0f, 7.0f, 7.0f), out));
	EXPECT_TRUE(ClosestPointOnRay(ZeroVector, RgtVector, float3(3.0f, 5.0f, 0.0f), out));
	EXPECT_TRUE(Same(float3(3.0f, 0.0f, 0.0f), out));
}

TEST_F(TarnelMathTest, PlanesMeetInALineOnBoth)
{
	const float4 floor(0.0f, 1.0f, 0.0f, -2.0f); // y = 2
	const float4 wall(1.0f, 0.0f, 0.0f, -3.0f);  // x = 3
	std::pair<float3, float3> line;
	ASSERT_TRUE(IntersectPlanes(floor, wall, line));
	// The direction is the cross product of the normals in argument order, (0, 1, 0) x (1, 0, 0) =
	// (0, 0, -1); swapping the planes would flip it. The z of the returned point is free along
	// this line and is therefore not checked.
	EXPECT_TRUE(float3(0.0f, 0.0f, -1.0f) == line.first);
	EXPECT_FLOAT_EQ(2.0f, line.second.y);
	EXPECT_FLOAT_EQ(3.0f, line.second.x);
	// A normal of twice the length is still parallel, so there is no single line to return.
	EXPECT_FALSE(IntersectPlanes(floor, float4(0.0f, 2.0f, 0.0f, 5.0f), line));
}

TEST_F(TarnelMathTest, CrossingLinesMeetAndSkewLinesDoNot)
{
	float3 out;
	// Each pair holds the direction first and a point second. The first line runs along x at z =
	// 5, the second along z at x = 3. Raising the first by 1 in y makes them skew, and the last
	// pair is parallel.
	ASSERT_TRUE(LinesIntersectionPoint({RgtVector, float3(0, 0, 5)}, {FwdVector, float3(3, 0, 0)}, out));
	EXPECT_TRUE(float3(3.0f, 0.0f, 5.0f) == out);
	EXPECT_FALSE(LinesIntersectionPoint({RgtVector, float3(0, 1, 5)}, {FwdVector, float3(3, 0, 0)}, out));
	EXPECT_FALSE(LinesIntersectionPoint({RgtVector, ZeroVector}, {RgtVector * 2.0f, FwdVector}, out));
}

TEST_F(TarnelMathTest, MapBoundaryOfRayAlongX)
{
	// The far edge lies one unit beyond the limit, at 100, which is why a ray from x = 50 leaves
	// after 50. The near edge is behind the start and gives a negative value. A miss is reported
	// as -1 for both.
	SetMap(99.0f, 99.0f);
	const auto [tNear, tFar] = GetMapBoundaryIntersectionPoints(float3(50, 0, 50), float3(1, 0, 0));
	EXPECT_LT(tNear, 0.0f);
	EXPECT_FLOAT_EQ(50.0f, tFar);
	const auto miss = GetMapBoundaryIntersectionPoints(float3(-10, 0, 50), float3(-1, 0, 0));
	EXPECT_EQ(-1.0f, miss.first);
	EXPECT_EQ(-1.0f, miss.second);
}

TEST_F(TarnelMathTest, ClampLineInMapClipsMissesAndKeepsInsideSegments)
{
	SetMap(99.0f, 99.0f);
	struct Case {
		float3 start, end;
		bool changed;
		float3 newStart, newEnd;
		const char* why;
	} cases[] = {
	    {{-50, 0, -50}, {-10, 0, -20}, true, {-1, -1, -1}, {-1, -1, -1}, "wholly outside: both ends to -1"},
	    {{10, 0, 10}, {20, 0, 30}, false, {10, 0, 10}, {20, 0, 30}, "wholly inside: unchanged"},
	    {{50, 0, 50}, {150, 0, 50}, true, {50, 0, 50}, {100, 0, 50}, "end clipped at the far edge"},
	    {{-50, 0, 50}, {50, 0, 50}, true, {0, 0, 50}, {50, 0, 50}, "start moved to the near edge"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// ClampLineInMap changes its arguments in place, so it gets copies and the case table
		// stays constant.
		float3 s = c.start;
		float3 e = c.end;
		EXPECT_EQ(c.changed, ClampLineInMap(s, e));
		EXPECT_TRUE(c.newStart == s) << s.str();
		EXPECT_TRUE(c.newEnd == e) << e.str();
	}
	// On a miss the ray form collapses the end onto the start, where the line form sets both ends
	// to -1.
	float3 end(-10, 0, -20);
	EXPECT_TRUE(ClampRayInMap(float3(-50, 0, -50), end));
	EXPECT_TRUE(Same(float3(-50, 0, -50), end));
	end = float3(150, 0, 50);
	EXPECT_TRUE(ClampRayInMap(float3(50, 0, 50), end));
	EXPECT_TRUE(float3(100, 0, 50) == end);
}

TEST_F(TarnelMathTest, RayAndPlaneIgnoreParallelSegments)
{
	const float4 ground(0.0f, 1.0f, 0.0f, 0.0f);
	float3 out;
	EXPECT_FALSE(RayAndPlaneIntersection(float3(0, 0, 0), float3(10, 0, 0), ground, false, out));
	// With the flag set, only a segment running against the plane normal counts: downward through
	// the ground hits, upward does not. The last segment stops at y = 5, short of the plane.
	ASSERT_TRUE(RayAndPlaneIntersection(float3(0, 10, 0), float3(0, -10, 0), ground, true, out));
	EXPECT_TRUE(float3(0, 0, 0) == out);
	EXPECT_FALSE(RayAndPlaneIntersection(float3(0, -10, 0), float3(0, 10, 0), ground, true, out));
	EXPECT_FALSE(RayAndPlaneIntersection(float3(0, 10, 0), float3(0, 5, 0), ground, false, out));
}

TEST_F(TarnelMathTest, ClipRayByPlanesTakesTheNearestFrontFacingCrossing)
{
	float3 p1(0, -10, 0);
	ClipRayByPlanes(float3(0, 10, 0), p1, {});
	EXPECT_TRUE(Same(float3(0, -10, 0), p1));
	// The planes lie at y = 0, y = 5 and y = 2, the last facing down. Going down from y = 10, the
	// segment meets y = 5 first, and p1 is moved there.
	ClipRayByPlanes(float3(0, 10, 0), p1, {float4(0, 1, 0, 0), float4(0, 1, 0, -5), float4(0, -1, 0, 2)});
	EXPECT_TRUE(float3(0, 5, 0) == p1);
	// The sphere is given as centre and radius. This one lies 1 beside the ray with radius 1, so
	// touching counts as a hit; the next is wholly behind the origin.
	EXPECT_TRUE(RayHitsSphere(float4(10, 0, 1, 1), ZeroVector, RgtVector));
	EXPECT_FALSE(RayHitsSphere(float4(-10, 0, 0, 1), ZeroVector, RgtVector));
}

TEST_F(TarnelMathTest, PointsInsideTrianglesAreProjectedOntoTheirPlane)
{
	const float3 a(0, 0, 0), b(10, 0, 0), c(0, 0, 10);
	EXPECT_TRUE(PointInsideTriangle(a, b, c, a));
	// The point floats 50 above the centroid and counts as inside because height is ignored. In
	// contrast, (8, 0, 8) is beyond the edge x + z = 10, but inside once the fourth corner is
	// added.
	EXPECT_TRUE(PointInsideTriangle(a, b, c, float3(10.0f / 3, 50.0f, 10.0f / 3)));
	EXPECT_FALSE(PointInsideTriangle(a, b, c, float3(8, 0, 8)));
	EXPECT_TRUE(PointInsideQuadrilateral(a, b, float3(10, 0, 10), c, float3(8, 0, 8)));
	// The weights come in the order a, b, c, so a point on b gives (0, 1, 0).
	const float3 w = GetTriangleBarycentric(a, b, c, float3(10, 0, 0));
	EXPECT_TRUE(float3(0, 1, 0) == w) << w.str();
}

TEST_F(TarnelMathTest, InterpolationStepsClampAndPropagateNaN)
{
	EXPECT_EQ(0.5f, smoothstep(0.0f, 1.0f, 0.5f));
	// NaN is the only float value unequal to itself, so two identical calls that differ prove that
	// equal edges yield NaN.
	EXPECT_NE(smoothstep(2.0f, 2.0f, 1.0f), smoothstep(2.0f, 2.0f, 1.0f));
	EXPECT_EQ(1.0f, linearstep(0.0f, 2.0f, 3.0f));
	EXPECT_EQ(0.0f, linearstep(0.0f, 2.0f, -3.0f));
	EXPECT_TRUE(Same(float3(0.0f, 0.5f, 1.0f), smoothstep(0.0f, 1.0f, float3(-1.0f, 0.5f, 2.0f))));
}

TEST_F(TarnelMathTest, HueToColourWrapsAboveOneHalf)
{
	// The expected colours fit a hue raised by 0.1 above one half: 0.55 becomes 0.65, and 0.95
	// becomes 1.05, which wraps to 0.05 and gives a green of 6 * 0.05 = 0.3.
	EXPECT_TRUE(float3(0.0f, 0.1f, 1.0f) == hs2rgb(0.55f, 1.0f)) << hs2rgb(0.55f, 1.0f).str();
	EXPECT_TRUE(float3(1.0f, 0.3f, 0.0f) == hs2rgb(0.95f, 1.0f)) << hs2rgb(0.95f, 1.0f).str();
	EXPECT_TRUE(Same(float3(1.0f, 0.0f, 0.0f), hs2rgb(0.0f, 0.0f)));
}

TEST(AABB, CornersAndSupportVertices)
{
	const AABB box{{0, 1, 2}, {10, 11, 12}};
	float3 corners[8];
	box.CalcCorners(corners);
	EXPECT_TRUE(Same(float3(0, 1, 2), corners[0]));
	EXPECT_TRUE(Same(float3(0, 1, 12), corners[1]));
	EXPECT_TRUE(Same(float3(10, 1, 2), corners[2]));
	EXPECT_TRUE(Same(float3(10, 11, 12), corners[7]));
	// GetVertexP picks the corner farthest along the direction and GetVertexN the opposite one.
	// For the zero y component the first takes the maximum, 11, and the second the minimum, 1.
	EXPECT_TRUE(Same(float3(0, 11, 12), box.GetVertexP(float3(-1, 0, 1))));
	EXPECT_TRUE(Same(float3(10, 1, 2), box.GetVertexN(float3(-1, 0, 1))));
	EXPECT_TRUE(Same(float3(0, 11, 5), box.ClampInto(float3(-5, 50, 5))));
}
} // namespace
