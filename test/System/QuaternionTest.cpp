// CQuaternion: construction from vectors, matrices and Euler angles, rotation,
// comparison, the guarded normalisations and inverses, and interpolation.
#include "System/Quaternion.h"

#include "System/Matrix44f.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float Pi = 3.1415927f;
constexpr float QuarterTurn = 1.5707964f;
const float3 Eps4(1e-4f, 1e-4f, 1e-4f);

// Compares with ==, so q and -q count as different here although equals() accepts both. A
// component of -0 still matches 0, which lets the zero and sign-flipped cases pass.
void ExpectSame(const CQuaternion& expected, const CQuaternion& actual)
{
	EXPECT_EQ(expected.x, actual.x);
	EXPECT_EQ(expected.y, actual.y);
	EXPECT_EQ(expected.z, actual.z);
	EXPECT_EQ(expected.r, actual.r);
}

::testing::AssertionResult Rotates(const CQuaternion& q, const float3& from, const float3& to)
{
	const float3 got = q.Rotate(from);
	if (got.equals(to, Eps4))
		return ::testing::AssertionSuccess();
	// The vectors go into the failure text because EXPECT_TRUE alone would only report that the
	// result was false.
	return ::testing::AssertionFailure() << from.str() << " went to " << got.str() << ", not " << to.str();
}

TEST(CQuaternion, FromDirectionTakesPlusZToTheDirection)
{
	// A quaternion stores the sine and cosine of half the angle, so a quarter turn needs sin 45° =
	// cos 45° = 0.7071. The +x row is thus axis +y times s, with s in r.
	const float s = std::sqrt(0.5f);
	struct Case {
		const char* why;
		float3 v;
		CQuaternion expected;
	};
	const Case cases[] = {
	    {"+z itself is the identity", {0, 0, 1}, {0, 0, 0, 1}},
	    {"+x is a quarter turn about +y", {1, 0, 0}, {0, s, 0, s}},
	    {"+y is a quarter turn about -x", {0, 1, 0}, {-s, 0, 0, s}},
	    {"-z is the half turn about +y, not the zero quaternion", {0, 0, -1}, {0, 1, 0, 0}},
	    {"an oblique direction", float3(0.3f, -0.5f, 0.6f).Normalized(), {0, 0, 0, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CQuaternion q = CQuaternion::MakeFrom(c.v);
		// The oblique row has no written-out result and marks this with an all-zero expected
		// value. It is still held to unit length and to taking +z onto the direction.
		if (c.expected.SqNorm() != 0.0f) {
			EXPECT_TRUE(q.equals(c.expected)) << q.x << " " << q.y << " " << q.z << " " << q.r;
		}
		EXPECT_TRUE(q.Normalized());
		EXPECT_TRUE(Rotates(q, FwdVector, c.v));
	}
}

TEST(CQuaternion, FromTwoVectorsTakesTheShortestRotation)
{
	struct Case {
		const char* why;
		float3 from, to;
		CQuaternion expected;
	};
	const float s = std::sqrt(0.5f);
	// For opposite vectors any perpendicular axis gives a shortest rotation, so these rows fix
	// which axis is chosen. Code relying on the half turn would notice if the axis changed.
	const Case cases[] = {
	    {"equal vectors give the identity", {1, 0, 0}, {1, 0, 0}, {0, 0, 0, 1}},
	    {"+x to +y is a quarter turn about +z", {1, 0, 0}, {0, 1, 0}, {0, 0, s, s}},
	    {"opposite x vectors turn half about +z", {1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}},
	    {"opposite y vectors turn half about -z", {0, 1, 0}, {0, -1, 0}, {0, 0, -1, 0}},
	    {"nearly opposite vectors count as opposite", {1, 0, 0}, float3(-1, 0.001f, 0).Normalized(), {0, 0, 1, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CQuaternion q = CQuaternion::MakeFrom(c.from, c.to);
		EXPECT_TRUE(q.equals(c.expected)) << q.x << " " << q.y << " " << q.z << " " << q.r;
		// The tolerance must exceed 0.001: the nearly opposite row is snapped to a half turn that
		// sends +x to exactly -x, while its target has y = 0.001. Eps4 would reject that.
		EXPECT_TRUE(q.Rotate(c.from).equals(c.to, float3(2e-3f, 2e-3f, 2e-3f)));
	}
}

TEST(CQuaternion, AxisAngleRotatesRightHanded)
{
	const CQuaternion q = CQuaternion::MakeFrom(QuarterTurn, FwdVector);
	EXPECT_TRUE(Rotates(q, RgtVector, UpVector));
	EXPECT_TRUE(Rotates(q, UpVector, -RgtVector));
	const float4 axisAngle = q.ToAxisAndAngle();
	EXPECT_TRUE(axisAngle.xyz().equals(FwdVector, Eps4));
	EXPECT_NEAR(QuarterTurn, axisAngle.w, 1e-5f);
	// The fourth component of a float4 is carried through.
	EXPECT_EQ(7.0f, q.Rotate(float4(1, 0, 0, 7)).w);
}

TEST(CQuaternion, ProductRotatesByTheRightOperandFirst)
{
	// For v = (0.2, 0.7, -0.4), q first gives (0.2, 0.4, 0.7) and then p gives (-0.4, 0.2, 0.7).
	// The opposite order ends at (-0.7, 0.4, 0.2), so the EXPECT_FALSE below shows that this v can
	// tell the two orders apart.
	const CQuaternion p = CQuaternion::MakeFrom(QuarterTurn, FwdVector);
	const CQuaternion q = CQuaternion::MakeFrom(QuarterTurn, RgtVector);
	const float3 v(0.2f, 0.7f, -0.4f);
	EXPECT_TRUE((p * q).Rotate(v).equals(p.Rotate(q.Rotate(v)), Eps4));
	EXPECT_FALSE((q * p).Rotate(v).equals(p.Rotate(q.Rotate(v)), Eps4));
}

TEST(CQuaternion, RotationMatrixRoundTripsThroughEveryBranch)
{
	struct Case {
		const char* why;
		CQuaternion q;
	};
	// The trace of a rotation matrix is 1 + 2 cos(angle): about 2.84 for 0.4 rad, -1 for a half
	// turn and -0.98 for 3 rad. Reading a quaternion back from a small or negative trace needs the
	// largest diagonal element instead, and each half turn makes a different one largest. The
	// oblique row adds off-diagonal terms in every position. Axes must have unit length, as (0.48,
	// -0.6, 0.64) does.
	const Case cases[] = {
	    {"positive trace", CQuaternion::MakeFrom(0.4f, float3(0.6f, 0.8f, 0.0f))},
	    {"half turn about x: m[0] largest", CQuaternion::MakeFrom(Pi, RgtVector)},
	    {"half turn about y: m[5] largest", CQuaternion::MakeFrom(Pi, UpVector)},
	    {"half turn about z: m[10] largest", CQuaternion::MakeFrom(Pi, FwdVector)},
	    {"large turn about an oblique axis", CQuaternion::MakeFrom(3.0f, float3(0.48f, -0.6f, 0.64f))},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CMatrix44f m = c.q.ToRotMatrix();
		EXPECT_TRUE(m.IsRotMatrix());
		// equals() is needed because q and -q produce the same matrix, so the sign cannot be
		// recovered.
		EXPECT_TRUE(CQuaternion::MakeFrom(m).equals(c.q));
		const float3 v(0.3f, -0.2f, 0.9f);
		// The round trip alone would also pass if writing and reading both used the transposed
		// matrix. Rotating a vector both ways rules that out.
		EXPECT_TRUE((m * v).equals(c.q.Rotate(v), Eps4));
	}
}

TEST(CQuaternion, EulerAnglesRoundTripInsideTheirRanges)
{
	struct Case {
		const char* why;
		float3 angles;
	};
	// The angle of the middle rotation is only recoverable within a quarter turn either way, about
	// 1.5708. The last row uses 1.5 for it, while the outer two angles may come close to a half
	// turn.
	const Case cases[] = {
	    {"small angles", {0.1f, 0.2f, 0.3f}},
	    {"negative angles", {-0.5f, -2.0f, -1.0f}},
	    {"bounded angle near its limit", {1.5f, 3.0f, -3.0f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_TRUE(CQuaternion::FromEulerYPR(c.angles).ToEulerYPR().equals(c.angles, float3(1e-3f, 1e-3f, 1e-3f)));
		// In the PYR order the middle rotation is about y, in YPR about x. Swapping x and y keeps
		// the bounded angle in the middle; without it the row with 3.0 would come back as a
		// different triple.
		const float3 pyr(c.angles.y, c.angles.x, c.angles.z);
		EXPECT_TRUE(CQuaternion::FromEulerPYR(pyr).ToEulerPYR().equals(pyr, float3(1e-3f, 1e-3f, 1e-3f)));
	}
	// The products of the axis rotations, as documented.
	const float3 a(0.3f, -0.8f, 1.2f);
	const CQuaternion qx = CQuaternion::MakeFrom(a.x, RgtVector);
	const CQuaternion qy = CQuaternion::MakeFrom(a.y, UpVector);
	const CQuaternion qz = CQuaternion::MakeFrom(a.z, FwdVector);
	// The right operand acts first, so both orders begin with z and differ only in whether x or y
	// follows.
	EXPECT_TRUE(CQuaternion::FromEulerPYR(a).equals(qx * qy * qz));
	EXPECT_TRUE(CQuaternion::FromEulerYPR(a).equals(qy * qx * qz));
}

TEST(CQuaternion, EqualsTreatsTheNegationAsTheSameRotation)
{
	// The two checks after the negation bracket the tolerance: scaling by 1.00001 moves a
	// component by at most 0.00001, while 0.01 rad more moves the largest difference to nearly
	// 0.005.
	const CQuaternion q = CQuaternion::MakeFrom(0.7f, float3(0, 0.6f, 0.8f));
	EXPECT_TRUE(q.equals(-q));
	EXPECT_TRUE(q.equals(q * 1.00001f));
	EXPECT_FALSE(q.equals(CQuaternion::MakeFrom(0.71f, float3(0, 0.6f, 0.8f))));
}

TEST(CQuaternion, GuardedOperationsLeaveTinyValuesAlone)
{
	struct Case {
		const char* why;
		CQuaternion input;
		// Lambdas without captures convert to this plain function pointer. The argument is taken
		// by value, so operations that change their object work on a copy and the table row stays
		// intact.
		CQuaternion (*apply)(CQuaternion);
		CQuaternion expected;
	};
	// The two tiny normalize rows hit different limits: 1e-7 has a squared norm of 1e-14, below
	// 1e-12, whereas 5e-5 has 2.5e-9 and is held back only by the limit on the norm. The last row
	// has squared norm 30 yet keeps r = 4: that inverse does not divide, so it is a true inverse
	// only for unit quaternions.
	const Case cases[] = {
	    {"inverse of zero stays zero", {0, 0, 0, 0}, [](CQuaternion q) { return q.Inverse(); }, {0, 0, 0, 0}},
	    {"inverse divides the conjugate by the squared norm",
	     {0, 0, 2, 0},
	     [](CQuaternion q) { return q.Inverse(); },
	     {0, 0, -0.5f, 0}},
	    {"normalize leaves a squared norm below 1e-12",
	     {1e-7f, 0, 0, 0},
	     [](CQuaternion q) { return q.Normalize(); },
	     {1e-7f, 0, 0, 0}},
	    {"normalize leaves a norm within 1e-4 of 0",
	     {5e-5f, 0, 0, 0},
	     [](CQuaternion q) { return q.Normalize(); },
	     {5e-5f, 0, 0, 0}},
	    {"normalize scales a regular quaternion",
	     {0, 3, 0, 4},
	     [](CQuaternion q) { return q.Normalize(); },
	     {0, 0.6f, 0, 0.8f}},
	    {"dividing by a tiny value does nothing",
	     {1, 2, 3, 4},
	     [](CQuaternion q) { return q /= 0.00005f; },
	     {1, 2, 3, 4}},
	    {"dividing by zero does nothing", {1, 2, 3, 4}, [](CQuaternion q) { return q /= 0.0f; }, {1, 2, 3, 4}},
	    {"dividing by 2 halves", {1, 2, 3, 4}, [](CQuaternion q) { return q /= 2.0f; }, {0.5f, 1, 1.5f, 2}},
	    {"the normalized inverse flips the vector part",
	     {1, 2, 3, 4},
	     [](CQuaternion q) { return q.InverseInPlaceNormalized(); },
	     {-1, -2, -3, 4}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ExpectSame(c.expected, c.apply(c.input));
	}
}

TEST(CQuaternion, SlerpTakesTheShorterArcAndFallsBackNearEqualRotations)
{
	// All turns in a pair share one axis, so the expected result is a turn by the interpolated
	// angle: from 0.2 to 1.2, t = 0.25 gives 0.45 and t = 0.5 gives 0.7.
	const CQuaternion a = CQuaternion::MakeFrom(0.2f, FwdVector);
	const CQuaternion b = CQuaternion::MakeFrom(1.2f, FwdVector);
	const CQuaternion closeA = CQuaternion::MakeFrom(0.5f, UpVector);
	const CQuaternion closeB = CQuaternion::MakeFrom(0.501f, UpVector);
	struct Case {
		const char* why;
		CQuaternion q1, q2;
		float t;
		CQuaternion expected;
	};
	const Case cases[] = {
	    {"identical rotations give q1", a, a, 0.3f, a},
	    {"q and -q give q1", a, -a, 0.7f, a},
	    {"halfway between two turns about z", a, b, 0.5f, CQuaternion::MakeFrom(0.7f, FwdVector)},
	    {"a quarter of the way", a, b, 0.25f, CQuaternion::MakeFrom(0.45f, FwdVector)},
	    {"the negated end point still takes the short way", a, -b, 0.5f, CQuaternion::MakeFrom(0.7f, FwdVector)},
	    {"rotations 0.001 apart give the midpoint for any t", closeA, closeB, 0.9f,
	     CQuaternion::MakeFrom(0.5005f, UpVector)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CQuaternion got = CQuaternion::SLerp(c.q1, c.q2, c.t);
		EXPECT_TRUE(got.equals(c.expected)) << got.x << " " << got.y << " " << got.z << " " << got.r;
		EXPECT_TRUE(got.Normalized());
	}
	// The loop compares with equals(), which would also accept -a. This demands that q1 itself
	// comes back, sign included.
	ExpectSame(a, CQuaternion::SLerp(a, -a, 0.7f));
	// The midpoint fallback ignores t: the same point for every t.
	ExpectSame(CQuaternion::SLerp(closeA, closeB, 0.1f), CQuaternion::SLerp(closeA, closeB, 0.9f));
	// Exact comparison matters: t = 0.9 would properly mean 0.5009 rad against the midpoint's
	// 0.5005, a gap small enough for a tolerant check to miss.
	ExpectSame(CQuaternion::Lerp(closeA, closeB, 0.5f), CQuaternion::SLerp(closeA, closeB, 0.9f));
}

TEST(CQuaternion, LerpNormalisesUnlessTheBlendVanishes)
{
	const CQuaternion q = CQuaternion::MakeFrom(0.8f, RgtVector);
	// A straight blend of two different unit quaternions is shorter than one, so the result has
	// unit length only if it is rescaled.
	EXPECT_TRUE(CQuaternion::Lerp(CQuaternion(), q, 0.5f).Normalized());
	// The halves cancel exactly, leaving nothing to normalise; the result must be zero, not NaN.
	// Unlike SLerp, Lerp does not flip the second operand to the nearer sign.
	ExpectSame(CQuaternion(0, 0, 0, 0), CQuaternion::Lerp(q, -q, 0.5f));
}
} // namespace
