// NURBS curve evaluation: knot-vector validation, end points, rational
// weights, parameter ranges and sampling, and refusal of malformed input.
#include "System/Nurbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
using Points = std::vector<float4>;
using Knots = std::vector<float>;
constexpr float NurbsNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
// Tolerance per component for points that went through the basis function arithmetic.
const float3 NurbsEps(1e-5f, 1e-5f, 1e-5f);

// The fourth component is the weight of the point; with all weights at 1 the curve is an ordinary
// B-spline.
const Points Three = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 1, 1}};
const Points Five = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}};

TEST(NURBS, ValidationChecksDegreeLengthOrderRangeAndMultiplicity)
{
	struct Case {
		const char* why;
		int p;
		Points P;
		Knots U;
		float u;
		bool valid;
	};
	// A valid vector holds points + degree + 1 knots: 3 + 2 + 1 = 6 for Three and 5 + 2 + 1 = 8
	// for Five. An interior knot may repeat at most as often as the degree, so two copies of 0.5
	// pass for a quadratic and three do not.
	const Case cases[] = {
	    {"clamped quadratic", 2, Three, {0, 0, 0, 1, 1, 1}, 0.5f, true},
	    {"interior double knot", 2, Five, {0, 0, 0, 0.5f, 0.5f, 1, 1, 1}, 0.5f, true},
	    {"interior triple knot exceeds the degree", 2, Five, {0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1}, 0.5f, false},
	    {"negative degree", -1, Three, {0, 0, 0, 1, 1, 1}, 0.5f, false},
	    {"degree not below the point count", 3, Three, {0, 0, 0, 0, 1, 1, 1}, 0.5f, false},
	    {"knot vector one short", 2, Three, {0, 0, 0, 1, 1}, 0.5f, false},
	    {"decreasing knots", 2, Three, {0, 0, 0.6f, 0.4f, 1, 1}, 0.5f, false},
	    {"knot above one", 2, Three, {0, 0, 0, 1, 1, 1.5f}, 0.5f, false},
	    {"parameter below zero", 2, Three, {0, 0, 0, 1, 1, 1}, -0.1f, false},
	    {"parameter above one", 2, Three, {0, 0, 0, 1, 1, 1}, 1.1f, false},
	    {"end points count, parameter 1", 2, Three, {0, 0, 0, 1, 1, 1}, 1.0f, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.valid, NURBS::isValidNURBS(c.p, c.P, c.U, c.u));
	}
}

TEST(NURBS, ClampedCurveStartsAndEndsOnItsEndPoints)
{
	const Knots U = {0, 0, 0, 1, 1, 1};
	EXPECT_TRUE(NURBS::SolveNURBS(2, Three, U, 0.0f).equals(Three.front().xyz(), NurbsEps));
	EXPECT_TRUE(NURBS::SolveNURBS(2, Three, U, 1.0f).equals(Three.back().xyz(), NurbsEps));
	// With unit weights this is the quadratic Bezier curve.
	for (float u : {0.25f, 0.5f, 0.8f}) {
		SCOPED_TRACE(u);
		// The Bernstein form of the same curve. At u = 0.5 the factors are 0.25, 0.5 and 0.25,
		// which gives the point (1, 1, 0.25).
		const float3 bezier =
		    Three[0].xyz() * ((1 - u) * (1 - u)) + Three[1].xyz() * (2 * u * (1 - u)) + Three[2].xyz() * (u * u);
		EXPECT_TRUE(NURBS::SolveNURBS(2, Three, U, u).equals(bezier, NurbsEps));
	}
}

TEST(NURBS, WeightsMakeExactConics)
{
	// A quarter of the unit circle as a rational quadratic.
	const float w = std::sqrt(0.5f);
	// Positions are stored without their weight multiplied in. At u = 0.5 both x and y are (0.25 +
	// 0.5w) / (0.5 + 0.5w) = 0.7071, so the length is 1; equal weights would give 0.75 and leave
	// the circle.
	const Points arc = {{1, 0, 0, 1}, {1, 1, 0, w}, {0, 1, 0, 1}};
	for (float u : {0.1f, 0.5f, 0.9f}) {
		SCOPED_TRACE(u);
		EXPECT_NEAR(1.0f, NURBS::SolveNURBS(2, arc, {0, 0, 0, 1, 1, 1}, u).Length(), 1e-5f);
	}
}

TEST(NURBS, SolveRefusesInvalidCurvesAndSpansBelowTheDegree)
{
	struct Case {
		const char* why;
		int p;
		Knots U;
		float u;
	};
	// In the last case 0.05 lies between knots 0 and 0.1, which is span 0. A quadratic needs two
	// more knots before its span, so evaluation is refused although the parameter is within 0 to
	// 1.
	const Case cases[] = {
	    {"knot vector too short", 2, {0, 0, 1}, 0.5f},
	    {"empty knot vector", 2, {}, 0.5f},
	    {"NurbsNaN parameter", 2, {0, 0, 0, 1, 1, 1}, NurbsNaN},
	    {"parameter before the first full span of an unclamped vector", 2, {0, 0.1f, 0.2f, 0.8f, 0.9f, 1}, 0.05f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// A refusal is reported as the zero vector, which is also a legal point: Three itself
		// starts at the origin. A caller cannot tell the two apart from the result alone.
		EXPECT_TRUE(NURBS::SolveNURBS(c.p, Three, c.U, c.u).binarySame(ZeroVector));
	}
}

TEST(NURBS, ParameterRangeSkipsUnclampedEnds)
{
	struct Case {
		const char* why;
		int p;
		Knots U;
		float minU, maxU;
	};
	// For the unclamped quadratic the range runs from U[2] = 0.2 to the third knot from the end,
	// 0.8. Clamped ends give 0 and 1 even when the repeated knots are 0.2 and 0.7.
	const Case cases[] = {
	    {"clamped ends give 0 and 1", 2, {0, 0, 0, 1, 1, 1}, 0, 1},
	    {"clamped ends count whatever their value", 2, {0.2f, 0.2f, 0.2f, 0.7f, 0.7f, 0.7f}, 0, 1},
	    {"unclamped ends start and stop at the degree", 2, {0, 0.1f, 0.2f, 0.8f, 0.9f, 1}, 0.2f, 0.8f},
	    {"degree one is always clamped", 1, {0, 0.3f, 0.6f, 1}, 0, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.minU, NURBS::minU(c.p, Three, c.U));
		EXPECT_EQ(c.maxU, NURBS::maxU(c.p, Three, c.U));
	}
}

TEST(NURBS, CurveSamplingGivesStepsPlusOnePointsFromEndToEnd)
{
	const Knots U = {0, 0, 0, 0.5f, 0.5f, 1, 1, 1};
	// Four steps sample u = 0, 0.25, 0.5, 0.75 and 1, so index 2 falls exactly on the double knot.
	const std::vector<float3> points = NURBS::SolveNURBSCurve(2, Five, U, 4.0f);
	ASSERT_EQ(5u, points.size());
	EXPECT_TRUE(points.front().equals(Five.front().xyz(), NurbsEps));
	EXPECT_TRUE(points.back().equals(Five.back().xyz(), NurbsEps));
	// The double knot at 0.5 makes the curve pass through the middle point.
	EXPECT_TRUE(points[2].equals(Five[2].xyz(), NurbsEps)) << points[2].str();
	// The control points advance steadily in x, so samples that are out of order or repeated would
	// show up here.
	for (size_t i = 1; i < points.size(); i++)
		EXPECT_LT(points[i - 1].x, points[i].x);

	const std::vector<float3> single = NURBS::SolveNURBSCurve(2, Five, U, 0.0f);
	ASSERT_EQ(1u, single.size());
	EXPECT_TRUE(single[0].equals(Five.front().xyz(), NurbsEps)) << "no steps: only the start";
}

TEST(NURBS, CurveSamplingRefusesBadStepCountsAndMalformedCurves)
{
	struct Case {
		const char* why;
		int p;
		Knots U;
		float steps;
	};
	const Knots good = {0, 0, 0, 0.5f, 0.5f, 1, 1, 1};
	// Sampling reports refusal with an empty vector, unlike single evaluation. The step count is a
	// float, so negative, NaN and infinite values have to be turned away before it can size the
	// result.
	const Case cases[] = {
	    {"negative steps", 2, good, -3.0f},
	    {"NurbsNaN steps", 2, good, NurbsNaN},
	    {"infinite steps", 2, good, Inf},
	    {"empty knot vector", 2, {}, 4.0f},
	    {"degree above the point count", 7, good, 4.0f},
	    {"negative degree", -2, good, 4.0f},
	    {"triple interior knot", 2, {0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1}, 4.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_TRUE(NURBS::SolveNURBSCurve(c.p, Five, c.U, c.steps).empty());
	}
}

TEST(NURBS, FindSpanReturnsTheLastSpanWhenNoKnotIsGreater)
{
	const Knots U = {0, 0, 0, 0.5f, 1, 1, 1};
	struct Case {
		const char* why;
		int n;
		float u;
		int expected;
	};
	// Seven knots and degree 2 make four control points, so n = 3 is the last index. The span is
	// the i with U[i] <= u < U[i + 1]: 0.2 lies between U[2] = 0 and U[3] = 0.5 and gives 2. At u
	// = 1 no knot is greater, so the search ends on n.
	const Case cases[] = {
	    {"first span", 3, 0.2f, 2},
	    {"second span", 3, 0.7f, 3},
	    {"the end parameter", 3, 1.0f, 3},
	    {"n below the degree", 1, 0.2f, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.expected, NURBS::findSpan(c.n, 2, U, c.u));
	}
}
} // namespace
