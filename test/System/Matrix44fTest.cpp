// CMatrix44f: rotation senses and wrapping, the affine product shortcut and the
// full product, inversion, comparisons, decomposition, Euler angles, projections
// and the registry entries of the matrix, quaternion and transform.
#include "System/Matrix44f.h"

#include "System/Quaternion.h"
#include "System/Transform.h"
#include "System/creg/Class.h"
#include "System/creg/RuntimeTest.h"
#include "System/creg/Type.h"

#include "RegisteredLayout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {
// The float nearest to pi/2 lies slightly above it, so its cosine comes out near -4e-8 instead of
// 0. Axes turned by it are therefore compared with a tolerance.
constexpr float HalfPi = 1.5707964f;

// An eps of 0 asks for equal values. A NaN on either side fails for any eps.
void ExpectNear(const float4& expected, const float4& actual, float eps = 1e-6f)
{
	EXPECT_NEAR(expected.x, actual.x, eps);
	EXPECT_NEAR(expected.y, actual.y, eps);
	EXPECT_NEAR(expected.z, actual.z, eps);
	EXPECT_NEAR(expected.w, actual.w, eps);
}

void ExpectNear(const CMatrix44f& expected, const CMatrix44f& actual, float eps = 1e-5f)
{
	for (int i = 0; i < 16; i++)
		EXPECT_NEAR(expected[i], actual[i], eps) << "element " << i;
}

// The textbook product over all 16 elements, for comparison.
CMatrix44f NaiveProduct(const CMatrix44f& a, const CMatrix44f& b)
{
	// Elements are stored column by column: row r of column c sits at index c * 4 + r. The default
	// identity left here is overwritten in full by the loops.
	CMatrix44f r;
	for (int row = 0; row < 4; row++)
		for (int col = 0; col < 4; col++) {
			float sum = 0.0f;
			// Row of a times column of b. For row 0, column 1 this gives r[4] = a[0]*b[4] +
			// a[4]*b[5] + a[8]*b[6] + a[12]*b[7].
			for (int k = 0; k < 4; k++)
				sum += a[k * 4 + row] * b[col * 4 + k];
			r[col * 4 + row] = sum;
		}
	return r;
}

// Takes the elements in storage order, so the first four form the first column, not the first row.
// A shorter list leaves the rest of the identity in place; more than 16 values would write past
// the matrix.
CMatrix44f FromElements(std::initializer_list<float> elements)
{
	CMatrix44f m;
	int i = 0;
	for (float e : elements)
		m[i++] = e;
	return m;
}

// A general matrix without any zero element, so that every term of a product matters.
const CMatrix44f Dense = FromElements({2, 1, -1, 0.5f, 3, -2, 1, 0.25f, 1, 4, 2, -1, -3, 2, 5, 2});

// Answers the clip-space hook in place of the rendering layer, which this
// program does not link; the hook goes back to its default afterwards.
class ClipSpaceControl {
public:
	// The hook is installed for the whole program, so it must be in place before the projection
	// under test is built.
	explicit ClipSpaceControl(bool on)
	{
		SMatrixHooks hooks;
		// The two lambdas have different types; the unary plus turns both into plain function
		// pointers, which gives the conditional expression one common type.
		hooks.clipSpaceControl = on ? +[] { return true; } : +[] { return false; };
		InstallMatrixHooks(hooks);
	}
	// Goes back to the default hooks and not to those installed before, so an inner control inside
	// the scope of another would end the outer one's effect as well.
	~ClipSpaceControl() { ResetMatrixHooks(); }
	// A copy would reset the hooks when destroyed, while the original still counts on them.
	ClipSpaceControl(const ClipSpaceControl&) = delete;
	ClipSpaceControl& operator=(const ClipSpaceControl&) = delete;
};

// Pins the sense of each turn through the images of the three axes. RotateX(+90 degrees) sends y
// to -z, while Rotate by the same angle about x sends y to +z, so swapping one call for the other
// needs a change of sign.
TEST(CMatrix44f, AxisRotationsTurnTheOppositeWayFromRotateAboutAnAxis)
{
	struct Case {
		const char* why;
		std::function<void(CMatrix44f&)> apply;
		float4 x, y, z;
	};
	const Case cases[] = {
	    {"RotateX posts the rotation of -angle",
	     [](CMatrix44f& m) { m.RotateX(HalfPi); },
	     {1, 0, 0, 0},
	     {0, 0, -1, 0},
	     {0, 1, 0, 0}},
	    {"RotateY posts the rotation of -angle",
	     [](CMatrix44f& m) { m.RotateY(HalfPi); },
	     {0, 0, 1, 0},
	     {0, 1, 0, 0},
	     {-1, 0, 0, 0}},
	    {"RotateZ posts the rotation of -angle",
	     [](CMatrix44f& m) { m.RotateZ(HalfPi); },
	     {0, -1, 0, 0},
	     {1, 0, 0, 0},
	     {0, 0, 1, 0}},
	    {"Rotate about z turns the axes by +angle",
	     [](CMatrix44f& m) { m.Rotate(HalfPi, float3(0, 0, 1)); },
	     {0, 1, 0, 0},
	     {-1, 0, 0, 0},
	     {0, 0, 1, 0}},
	    {"Rotate about x turns the axes by +angle",
	     [](CMatrix44f& m) { m.Rotate(HalfPi, float3(1, 0, 0)); },
	     {1, 0, 0, 0},
	     {0, 0, 1, 0},
	     {0, -1, 0, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Starting from a translation shows that the rotations turn the three axis columns and
		// leave the position alone, which is compared without tolerance below.
		CMatrix44f m(float3(7, 8, 9));
		c.apply(m);
		ExpectNear(c.x, m.GetCol(0));
		ExpectNear(c.y, m.GetCol(1));
		ExpectNear(c.z, m.GetCol(2));
		ExpectNear(float4(7, 8, 9, 1), m.GetCol(3), 0.0f);
	}
}

TEST(CMatrix44f, AxisRotationsWrapTheAngleIntoOneTurn)
{
	CMatrix44f small;
	small.RotateX(0.1f);
	CMatrix44f turned;
	// Adding 0.1 to the float 2 pi rounds, since floats are coarser around 6.4 than around 0.1, so
	// the two results agree only within a tolerance.
	turned.RotateX(6.2831855f + 0.1f);
	ExpectNear(small, turned);

	// A negative angle goes through the same reduction as its positive equivalent.
	CMatrix44f negative;
	negative.RotateX(-0.1f);
	CMatrix44f wrapped;
	wrapped.RotateX(-0.1f + 6.2831855f);
	// No tolerance here: both angles have to reduce to values with identical sines and cosines.
	EXPECT_EQ(wrapped, negative);
}

// Rotations about different axes do not commute, so the order is part of the contract. The exact
// comparison also requires the constructor and RotateEulerXYZ to yield the same floats as the
// chained calls.
TEST(CMatrix44f, AngleConstructorAppliesXThenYThenZ)
{
	CMatrix44f expected;
	expected.RotateX(0.3f).RotateY(-0.7f).RotateZ(1.1f);
	EXPECT_EQ(expected, CMatrix44f(0.3f, -0.7f, 1.1f));
	CMatrix44f euler;
	euler.RotateEulerXYZ(float3(0.3f, -0.7f, 1.1f));
	EXPECT_EQ(expected, euler);
}

TEST(CMatrix44f, ProductShortcutIgnoresTheFourthRowOfTheFirstTwoRightColumns)
{
	// The translation (1, 2, 3) is what the shortcut loses: a full product adds it to a result
	// column, multiplied by the w of the matching right column.
	CMatrix44f a(float3(1, 2, 3));
	CMatrix44f b;
	b[3] = 1.0f;
	b[7] = 1.0f;
	const CMatrix44f shortcut = a * b;
	ExpectNear(float4(1, 0, 0, 0), shortcut.GetCol(0), 0.0f);
	ExpectNear(float4(0, 1, 0, 0), shortcut.GetCol(1), 0.0f);

	// With w = 1, column 0 becomes (1, 0, 0, 0) + (1, 2, 3, 1) = (2, 2, 3, 1), and column 1
	// becomes (0, 1, 0, 0) + (1, 2, 3, 1) = (1, 3, 3, 1).
	const CMatrix44f full = a.MulFull(b);
	ExpectNear(float4(2, 2, 3, 1), full.GetCol(0), 0.0f);
	ExpectNear(float4(1, 3, 3, 1), full.GetCol(1), 0.0f);
}

TEST(CMatrix44f, ProductsAgreeWithTheTextbookProduct)
{
	struct Case {
		const char* why;
		CMatrix44f b;
		bool shortcutExact;
	};
	CMatrix44f affine(0.4f, -1.2f, 2.0f);
	affine.Translate(3, -4, 5).Scale(float3(2, 0.5f, -1));
	// What decides is the w of the first two columns of b. It is 0 in both projections, so the
	// shortcut stays exact for them although a perspective matrix is not affine; Dense has 0.5 and
	// 0.25 there.
	const Case cases[] = {
	    {"affine right operand", affine, true},
	    {"perspective projection", CMatrix44f::PerspProj(1.5f, 0.7f, 1.0f, 1000.0f), true},
	    {"orthographic projection", CMatrix44f::OrthoProj(-3, 5, -2, 4, 0.5f, 100), true},
	    {"general right operand", Dense, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CMatrix44f expected = NaiveProduct(Dense, c.b);
		ExpectNear(expected, Dense.MulFull(c.b), 1e-3f);
		if (c.shortcutExact) {
			ExpectNear(expected, Dense * c.b, 1e-3f);
			// The two operators differ in the side they multiply on: post <<= b gives post * b,
			// and pre >>= a gives a * pre. Both must match operator* to the last bit.
			CMatrix44f post(Dense);
			post <<= c.b;
			EXPECT_EQ(Dense * c.b, post);
			CMatrix44f pre(c.b);
			pre >>= Dense;
			EXPECT_EQ(Dense * c.b, pre);
		} else {
			// equals skips the fourth row, so the error has to show in the other three. It does:
			// column 0 lacks 0.5 times the fourth column of Dense, which is (-1.5, 1, 2.5, 1).
			EXPECT_FALSE((Dense * c.b).equals(expected));
		}
	}
}

TEST(CMatrix44f, GeneralInverseFailsOnlyOnAnExactlyZeroDeterminant)
{
	CMatrix44f zeroColumn(0.3f, 0.2f, 0.1f);
	zeroColumn.SetCol(1, float4(0, 0, 0, 0));
	// The elements of Dense are small multiples of 0.25, so the products in the determinant carry
	// no rounding error and cancel to exactly 0. Less even values could leave a tiny remainder and
	// count as invertible.
	CMatrix44f twoEqualColumns(Dense);
	twoEqualColumns.SetCol(2, Dense.GetCol(0));
	// This is the identity with 1e-20 in the corner, so its determinant is 1e-20: tiny, yet not
	// zero.
	CMatrix44f nearlySingular;
	nearlySingular[0] = 1e-20f;

	struct Case {
		const char* why;
		CMatrix44f m;
		bool ok;
	};
	const Case cases[] = {
	    {"a zero column gives the identity and false", zeroColumn, false},
	    {"two equal columns give the identity and false", twoEqualColumns, false},
	    {"the identity inverts to itself", CMatrix44f(), true},
	    {"a nearly singular matrix is still inverted", nearlySingular, true},
	    {"a general matrix", Dense, true},
	    {"a perspective projection", CMatrix44f::PerspProj(1.5f, 0.7f, 1.0f, 1000.0f), true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Starts as the opposite of the expected answer, so the check below fails if Invert leaves
		// the flag unwritten.
		bool ok = !c.ok;
		const CMatrix44f inverse = c.m.Invert(&ok);
		EXPECT_EQ(c.ok, ok);
		CMatrix44f inPlace(c.m);
		EXPECT_EQ(c.ok, inPlace.InvertInPlace());
		EXPECT_EQ(inverse, inPlace);
		if (!c.ok) {
			EXPECT_TRUE(inverse.IsIdentity());
			continue;
		}
		// Picks out the nearly singular case by the exact float stored in it. That case is checked
		// after the loop through its one large element, 1 / 1e-20 = 1e20.
		if (c.m[0] != 1e-20f)
			ExpectNear(CMatrix44f(), c.m.MulFull(inverse), 1e-4f);
	}
	EXPECT_FLOAT_EQ(1e20f, nearlySingular.Invert()[0]);
}

TEST(CMatrix44f, AffineInverseUndoesRotationAndTranslation)
{
	CMatrix44f m(float3(5, -6, 7));
	m.RotateEulerZXY(float3(0.5f, 1.3f, -2.2f));
	const CMatrix44f inverse = m.InvertAffine();
	ExpectNear(CMatrix44f(), m * inverse);
	ExpectNear(CMatrix44f(), inverse * m);
	ExpectNear(m.Invert(), inverse);

	// The fourth row is left as it was.
	CMatrix44f odd(m);
	// A matrix with such a row is not affine, so what InvertAffine returns for it is not its
	// inverse. Callers need a fourth row of 0, 0, 0, 1.
	odd[3] = 0.25f;
	EXPECT_EQ(0.25f, odd.InvertAffine()[3]);
}

TEST(CMatrix44f, EqualsToleratesRoundingAndIgnoresTheFourthRow)
{
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		const char* why;
		int index;
		float value;
		bool equals;
		bool same;
	};
	// Each case changes one element of an identity. Index 15 is the w of the last column, 12 the x
	// of the translation, and 4 an element that is 0 in the base. The tolerance around 0 thus lies
	// between 1e-5 and 1e-3.
	const Case cases[] = {
	    {"only the fourth row differs", 15, 2.0f, true, false},
	    {"a difference below the tolerance", 12, 1e-5f, true, false},
	    {"a difference above the tolerance", 12, 1e-3f, false, false},
	    {"negative zero equals zero", 4, -0.0f, true, true},
	    {"NaN never equals", 4, NaN, false, false},
	};
	const CMatrix44f base;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CMatrix44f other;
		other[c.index] = c.value;
		EXPECT_EQ(c.equals, base.equals(other));
		EXPECT_EQ(c.same, base == other);
	}
	CMatrix44f withNaN;
	// NaN differs from itself as a float, so comparing elements alone would answer false here, as
	// it does for the two separate objects above.
	withNaN[4] = NaN;
	EXPECT_TRUE(withNaN == withNaN) << "the same object compares equal";
}

TEST(CMatrix44f, RotationTestsRejectReflectionsAndScaling)
{
	CMatrix44f rotTran(float3(10, 20, 30));
	rotTran.RotateEulerXYZ(float3(0.3f, 0.4f, 0.5f));
	CMatrix44f reflection;
	reflection.Scale(float3(-1, 1, 1));
	CMatrix44f scaled;
	scaled.Scale(float3(1.2f, 1, 1));
	CMatrix44f projective(rotTran);
	// The translation matters here. With 0.5 in the fourth row the 4x4 determinant is 1 - 0.5 * (x
	// axis dot translation), which would stay 1 for a zero translation. The upper 3x3 part is
	// still a pure rotation.
	projective[3] = 0.5f;

	struct Case {
		const char* why;
		CMatrix44f m;
		bool orthoNormal, rot, rotOrRotTran;
	};
	const Case cases[] = {
	    {"identity", CMatrix44f(), true, true, true},
	    {"rotation with translation", rotTran, true, true, true},
	    {"reflection has determinant -1", reflection, true, false, false},
	    {"scaled axis is not unit length", scaled, false, false, false},
	    {"a non-affine fourth row changes Det4 only", projective, true, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.orthoNormal, c.m.IsOrthoNormal());
		EXPECT_EQ(c.rot, c.m.IsRotMatrix());
		EXPECT_EQ(c.rotOrRotTran, c.m.IsRotOrRotTranMatrix());
	}
}

TEST(CMatrix44f, DecompositionKeepsTheSignOfTheDeterminantInTheXScale)
{
	struct Case {
		const char* why;
		float3 scale;
	};
	const Case cases[] = {
	    {"positive scale", {2, 3, 4}},
	    {"mirrored x", {-2, 3, 4}},
	    {"mirrored y folds into x", {2, -3, 4}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CMatrix44f rotation;
		// The axis has unit length, as 0.36 + 0.64 = 1.
		rotation.Rotate(0.7f, float3(0.6f, 0.0f, 0.8f));
		CMatrix44f m(rotation);
		m.SetPos(float3(1, -2, 3));
		m.Scale(c.scale);
		const auto [t, r, s] = m.DecomposeIntoTRS();
		EXPECT_TRUE(t.equals(float3(1, -2, 3), float3(1e-6f, 1e-6f, 1e-6f)));
		// A rotation cannot hold a reflection, so the sign goes into the x scale. For (2, -3, 4)
		// the product is -24 and the expected scale is (-2, 3, 4); the rotation then has its x and
		// y axes negated, which keeps its determinant at +1.
		const float signX = (c.scale.x * c.scale.y * c.scale.z > 0.0f) ? 1.0f : -1.0f;
		EXPECT_NEAR(signX * std::abs(c.scale.x), s.x, 1e-5f);
		EXPECT_NEAR(std::abs(c.scale.y), s.y, 1e-5f);
		EXPECT_NEAR(std::abs(c.scale.z), s.z, 1e-5f);
		const CMatrix44f back = r.ToRotMatrix();
		EXPECT_TRUE(back.IsRotMatrix()) << back.str();
		// Rebuilding from the parts gives the matrix back.
		CMatrix44f rebuilt(back);
		// Same order as when m was built: rotation, position, then scale. Scale multiplies the
		// axis columns and leaves the position as set.
		rebuilt.SetPos(t);
		rebuilt.Scale(s);
		EXPECT_TRUE(rebuilt.equals(m)) << rebuilt.str() << m.str();
	}
}

TEST(CMatrix44f, EulerAnglesOfTheIdentityComeFromTheGeneralCase)
{
	const float3 angles = CMatrix44f().GetEulerAnglesRgtHand(1e-4f);
	EXPECT_EQ(0.0f, angles.x);
	EXPECT_EQ(0.0f, angles.z);
	EXPECT_EQ(0.0f, angles.y);
	// -0.0 compares equal to 0.0, so the checks above cannot tell the two apart; the sign bit is
	// what reveals the path taken.
	EXPECT_TRUE(std::signbit(angles.y)) << "candidate A negates asin(0)";
}

TEST(CMatrix44f, EulerAnglesRecoverTheRightHandedDecomposition)
{
	struct Case {
		const char* why;
		float3 angles;
	};
	// The y angles stay strictly between -pi/2 and pi/2. Every such rotation can also be written
	// as (x + pi, pi - y, z + pi), so a y outside that range could come back as the other triple.
	const Case cases[] = {
	    {"small angles", {0.1f, 0.2f, 0.3f}},
	    {"mixed signs", {-1.0f, 0.6f, 2.5f}},
	    {"near the lower pole", {0.4f, -1.4f, -0.2f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Rotate pre-multiplies, so this builds Rz * Ry * Rx.
		CMatrix44f m;
		m.Rotate(c.angles.x, RgtVector).Rotate(c.angles.y, UpVector).Rotate(c.angles.z, FwdVector);
		const float3 got = m.GetEulerAnglesRgtHand(1e-4f);
		EXPECT_TRUE(got.equals(c.angles, float3(1e-4f, 1e-4f, 1e-4f))) << got.str();
		// The transpose of a rotation is its inverse, and read with the left-handed convention it
		// must give the same three angles. The copy keeps m itself out of the transposition.
		EXPECT_TRUE(
		    CMatrix44f(m).Transpose().GetEulerAnglesLftHand(1e-4f).equals(c.angles, float3(1e-4f, 1e-4f, 1e-4f)));
	}

	// At the pole only x and y are determined.
	CMatrix44f pole;
	pole.Rotate(0.5f, RgtVector).Rotate(HalfPi, UpVector);
	// At this pole the first and third rotations turn about the same axis, so just their
	// combination can be read back. z is reported as exactly 0 and x takes the whole 0.5.
	const float3 got = pole.GetEulerAnglesRgtHand(1e-2f);
	EXPECT_EQ(HalfPi, got.y);
	EXPECT_EQ(0.0f, got.z);
	EXPECT_NEAR(0.5f, got.x, 1e-4f);
}

TEST(CMatrix44f, StrPrintsRowByRow)
{
	EXPECT_EQ("m44(\n1.000 0.000 0.000 0.000\n0.000 1.000 0.000 0.000\n0.000 0.000 1.000 0.000\n"
	          "0.000 0.000 0.000 1.000)",
	          CMatrix44f().str());
	// The position is stored at indices 12 to 14 but printed at the ends of the first three lines.
	// No line break follows the last row.
	EXPECT_EQ("m44(\n1.000 0.000 0.000 4.000\n0.000 1.000 0.000 5.000\n0.000 0.000 1.000 6.000\n"
	          "0.000 0.000 0.000 1.000)",
	          CMatrix44f(float3(4, 5, 6)).str());
}

TEST(CMatrix44f, ProjectionsMapTheirVolumeOntoClipSpace)
{
	// The view looks down -z, so the near distance 0.5 is the plane z = -0.5, mapped to -1, and
	// the far distance 100 is z = -100, mapped to +1.
	const CMatrix44f ortho = CMatrix44f::OrthoProj(-3, 5, -2, 4, 0.5f, 100);
	ExpectNear(float4(-1, -1, -1, 1), ortho * float4(-3, -2, -0.5f, 1));
	ExpectNear(float4(1, 1, 1, 1), ortho * float4(5, 4, -100, 1));

	const CMatrix44f persp = CMatrix44f::PerspProj(2.0f, 0.5f, 1.0f, 100.0f);
	// Without a constant term, clip w follows the depth of the point. Element 9 would shift y with
	// depth and is 0 because the frustum is symmetric.
	EXPECT_EQ(0.0f, persp[15]);
	EXPECT_EQ(0.0f, persp[9]);
	// At distance 1 the half height is 0.5 and the half width 2.0 * 0.5 = 1, so this point is the
	// upper corner of the near plane.
	const float4 nearCorner = persp * float4(1, 0.5f, -1, 1);
	ExpectNear(float4(1, 1, -1, 1), nearCorner * (1.0f / nearCorner.w), 1e-5f);
	const float4 farCentre = persp * float4(0, 0, -100, 1);
	EXPECT_NEAR(1.0f, farCentre.z / farCentre.w, 1e-5f);
	// The frustum form with the same bounds is the same matrix.
	ExpectNear(persp, CMatrix44f::PerspProj(-1, 1, -0.5f, 0.5f, 1.0f, 100.0f), 1e-6f);
}

TEST(CMatrix44f, ClipOrthoProjFitsDepthToTheClipConvention)
{
	struct Case {
		const char* why;
		bool clipControl;
		float nearDepth, farDepth;
	};
	// Both conventions agree at z = -1 and part at z = 1. Without control depth is -z; with it,
	// depth is (1 - z) / 2, so -1 gives 1 and 1 gives 0.
	const Case cases[] = {
	    {"without clip-space control z is negated", false, 1, -1},
	    {"with clip-space control depth lands in [0, 1]", true, 1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ClipSpaceControl control(c.clipControl);
		const CMatrix44f m = CMatrix44f::ClipOrthoProj01();
		ExpectNear(float4(-1, -1, c.nearDepth, 1), m * float4(0, 0, -1, 1));
		ExpectNear(float4(1, 1, c.farDepth, 1), m * float4(1, 1, 1, 1));
	}
}

TEST(CMatrix44f, LookAtViewPutsTheEyeAtTheOriginLookingDownMinusZ)
{
	const float3 eye(3, 4, 5);
	const float3 target(3, 4, -5);
	const CMatrix44f view = CMatrix44f::LookAtView(eye, target, UpVector);
	// The direction is normalised with the fast inverse square root.
	ExpectNear(float4(0, 0, 0, 1), view * float4(eye, 1), 1e-4f);
	// The target is 10 units ahead. An error in the direction grows with that distance, hence the
	// wider tolerance.
	ExpectNear(float4(0, 0, -10, 1), view * float4(target, 1), 1e-3f);
	// With w = 0 this is a direction, which the translation of the view does not affect.
	ExpectNear(float4(0, 1, 0, 0), view * float4(UpVector, 0), 1e-4f);
	// An up vector that is not unit length scales the side and up rows.
	const CMatrix44f scaledUp = CMatrix44f::LookAtView(eye, target, float3(0, 2, 0));
	// Forward (0, 0, -1) crossed with up (0, 2, 0) gives a side of length 2, and side crossed with
	// forward an up of length 2. Callers who want a rigid view must pass a unit vector.
	EXPECT_NEAR(2.0f, scaledUp[0], 1e-4f);
	EXPECT_NEAR(2.0f, scaledUp[5], 1e-4f);
}

TEST(CMatrix44f, SetUpVectorRebuildsTheAxesAroundUp)
{
	CMatrix44f m(float3(1, 2, 3));
	m.SetUpVector(RgtVector);
	EXPECT_TRUE(m.GetX().equals(float3(0, 1, 0), float3(1e-4f, 1e-4f, 1e-4f))) << m.str();
	// The up vector is stored exactly as passed; the two other axes are computed and need a
	// tolerance.
	EXPECT_TRUE(m.GetY().equals(RgtVector, float3(0, 0, 0)));
	EXPECT_TRUE(m.GetZ().equals(float3(0, 0, 1), float3(1e-4f, 1e-4f, 1e-4f))) << m.str();
	EXPECT_TRUE(m.GetPos().equals(float3(1, 2, 3), float3(0, 0, 0)));
}

TEST(CMatrix44f, MathTypesAreRegisteredWithTheirLayout)
{
	// Class entries give size and alignment; member entries give type, size, offset and alignment.
	// Transform shows there is no padding: 16 + 12 + 4 = 32 bytes.
	const ExpectedClass cases[] = {
	    {&CMatrix44f::creg_class, "CMatrix44f", 64, 64, {{"m", "float[16]", 64, 0, 4}}},
	    {&CQuaternion::creg_class,
	     "CQuaternion",
	     16,
	     16,
	     {{"x", "float", 4, 0, 4}, {"y", "float", 4, 4, 4}, {"z", "float", 4, 8, 4}, {"r", "float", 4, 12, 4}}},
	    {&Transform::creg_class,
	     "Transform",
	     32,
	     16,
	     {{"r", "CQuaternion", 16, 0, 16}, {"t", "float3", 12, 16, 4}, {"s", "float", 4, 28, 4}}},
	};
	for (const ExpectedClass& c : cases)
		ExpectRegisteredLayout(c);
	std::vector<creg::Class*> classes = {&CMatrix44f::creg_class, &CQuaternion::creg_class, &Transform::creg_class};
	std::string findings;
	EXPECT_TRUE(creg::RuntimeTest(classes, [&](int, const std::string& line) { findings += line + "\n"; })) << findings;
}

TEST(CMatrix44f, RegistryConstructsTheIdentity)
{
	// The buffer has to meet the 64-byte alignment registered for the class, as the object is
	// built in place.
	alignas(64) unsigned char memory[64];
	// Bytes of 0xff make every float a NaN, so an element the constructor misses cannot pass for
	// part of an identity.
	std::memset(memory, 0xff, sizeof(memory));
	creg::System::GetClass("CMatrix44f")->CreateInstance(sizeof(CMatrix44f), memory);
	EXPECT_TRUE(reinterpret_cast<const CMatrix44f*>(memory)->IsIdentity());
}
} // namespace
