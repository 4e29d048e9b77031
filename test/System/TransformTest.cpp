// Transform: point and direction mapping, composition, matrix conversion,
// inversion with its scale guard, interpolation and the shared constants.
#include "System/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const float3 Eps(1e-4f, 1e-4f, 1e-4f);

Transform Sample(float s)
{
	// The axis has unit length (0.1296 + 0.2304 + 0.64 = 1), so the rotation is a proper one and
	// only the scale differs between samples.
	return {CQuaternion::MakeFrom(0.9f, float3(0.36f, 0.48f, 0.8f)), float3(4, -5, 6), s};
}

TEST(Transform, MapsPointsAndDirections)
{
	const Transform t = Sample(2.0f);
	const float3 p(1, 2, 3);
	// Spells out the order of the mapping: scale first, then rotate, then translate. Because the
	// translation comes last, it is neither scaled nor rotated.
	EXPECT_TRUE((t * p).equals(t.r.Rotate(p * 2.0f) + t.t, Eps));
	const float4 direction = t * float4(1, 0, 0, 0);
	EXPECT_TRUE(direction.xyz().equals(t.r.Rotate(float3(2, 0, 0)), Eps)) << "a direction is not translated";
	EXPECT_EQ(0.0f, direction.w);
	const float4 point = t * float4(p, 1);
	EXPECT_TRUE(point.xyz().equals(t * p, Eps));
	EXPECT_TRUE(t.ToMatrix().equals(CMatrix44f(t.ToMatrix())));
	EXPECT_TRUE((t.ToMatrix() * p).equals(t * p, Eps));
}

TEST(Transform, CompositionAppliesTheRightOperandFirst)
{
	const Transform a = Sample(2.0f);
	const Transform b(CQuaternion::MakeFrom(-0.4f, UpVector), float3(1, 1, -1), 0.5f);
	const float3 p(0.3f, -1.2f, 2.0f);
	EXPECT_TRUE(((a * b) * p).equals(a * (b * p), Eps));
	// Addition is not composition: the translations add up to (5, -4, 5), but the scale is
	// expected to be 1, not 2 + 0.5.
	const Transform sum = a + b;
	EXPECT_TRUE(sum.t.equals(a.t + b.t, Eps));
	EXPECT_EQ(1.0f, sum.s);
}

TEST(Transform, MatrixConversionRoundTripsAndSignsTheScaleByTheDeterminant)
{
	const Transform sample = Sample(1.0f);
	struct Case {
		const char* why;
		float3 matrixScale;
		float expectedScale;
	};
	const Case cases[] = {
	    {"unit scale", {1, 1, 1}, 1.0f},
	    {"uniform scale", {2.5f, 2.5f, 2.5f}, 2.5f},
	    {"mirrored in x: the scale carries the sign", {-1.5f, 1.5f, 1.5f}, -1.5f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CMatrix44f m = sample.r.ToRotMatrix();
		m.Scale(c.matrixScale);
		m.SetPos(sample.t);
		// Scaling by (-1.5, 1.5, 1.5) gives a determinant of -3.375, and its negative sign moves
		// into the single scale value. The rotation must still come back as the one the matrix was
		// built from.
		const Transform back = Transform::FromMatrix(m);
		EXPECT_NEAR(c.expectedScale, back.s, 1e-5f);
		EXPECT_TRUE(back.r.equals(sample.r));
		EXPECT_TRUE(back.t.equals(sample.t, Eps));
		// One scale number cannot record which axis was mirrored, so the matrix is rebuilt and
		// compared only for positive scales.
		if (c.expectedScale > 0.0f) {
			EXPECT_TRUE(back.ToMatrix().equals(m)) << back.ToMatrix().str() << m.str();
		}
	}
}

TEST(Transform, InversionRefusesTinyAndNegativeScales)
{
	struct Case {
		const char* why;
		float s;
		bool inverted;
	};
	const Case cases[] = {
	    {"negative scale", -1.0f, false},
	    {"scale at the limit", 1e-4f, false},
	    {"unit scale", 1.0f, true},
	    {"double scale", 2.0f, true},
	};
	const float3 points[] = {{0, 0, 0}, {1, 2, 3}, {-7, 0.5f, 4}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const Transform t = Sample(c.s);
		// Both ways of inverting are held to the same expectations, for refusal as well as for
		// success.
		for (const Transform& inverse : {t.InvertAffine(), t.InvertAffineNormalized()}) {
			if (!c.inverted) {
				// A refused inversion hands back its input. A caller therefore gets no error value
				// and has to check the scale beforehand. The limit itself, 1e-4, still counts as
				// refused.
				EXPECT_TRUE(inverse.r.equals(t.r) && inverse.t.binarySame(t.t) && inverse.s == t.s);
				continue;
			}
			EXPECT_TRUE((t * inverse).IsIdentity());
			for (const float3& p : points)
				EXPECT_TRUE((t * (inverse * p)).equals(p, Eps)) << p.str();
		}
	}
}

TEST(Transform, LerpBlendsTranslationAndScaleAndSlerpsTheRotation)
{
	const Transform a(CQuaternion::MakeFrom(0.2f, FwdVector), float3(0, 0, 0), 1.0f);
	const Transform b(CQuaternion::MakeFrom(1.0f, FwdVector), float3(10, -4, 2), 3.0f);
	// A quarter of the way gives translation (2.5, -1, 0.5) and scale 1 + 0.25 * 2 = 1.5. Both
	// rotations share an axis, so the slerp reduces to the angle 0.2 + 0.25 * 0.8 = 0.4.
	const Transform mid = Transform::Lerp(a, b, 0.25f);
	EXPECT_TRUE(mid.t.equals(float3(2.5f, -1, 0.5f), Eps));
	EXPECT_FLOAT_EQ(1.5f, mid.s);
	EXPECT_TRUE(mid.r.equals(CQuaternion::MakeFrom(0.4f, FwdVector)));
}

TEST(Transform, ScaleSignFollowsTheArgument)
{
	Transform t = Sample(2.0f);
	// Only the sign of the argument is used: -0.1 turns 2 into -2, and 3 turns it back into 2
	// without changing the magnitude.
	t.SetScaleSign(-0.1f);
	EXPECT_EQ(-2.0f, t.s);
	t.SetScaleSign(3.0f);
	EXPECT_EQ(2.0f, t.s);
}

TEST(Transform, ZeroIsNotTheIdentity)
{
	EXPECT_TRUE(Transform().IsIdentity());
	EXPECT_FALSE(Transform::Zero().IsIdentity());
	EXPECT_EQ(0.0f, Transform::Zero().r.SqNorm());
	EXPECT_EQ(0.0f, Transform::Zero().s);
	// A scale of 1 is not enough for the identity; this sample still rotates and translates.
	EXPECT_FALSE(Sample(1.0f).IsIdentity());
}
} // namespace
