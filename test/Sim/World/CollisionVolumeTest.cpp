/*
 * Checks the shape data a CollisionVolume derives from its inputs and the distances it measures
 * from them. The early tests build volumes from raw numbers or from shape and axis letters and
 * compare the normalised type, scales, axes and radii with hand-worked values. The distance tests
 * work first in the volume's own frame, where ellipsoids are held against a slower
 * double-precision solution, and then through an owner whose matrix, mid-position and piece tree
 * place the volume. One test sends a volume through the serializer and expects the derived values
 * back. The last test replaces process-wide hooks, so it must put the earlier ones back before it
 * ends.
 */
#include "Sim/World/CollisionVolume.h"

#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
using CV = CollisionVolume;

// Compares per component with gtest's 4-ULP float equality, so values that differ by rounding
// alone still pass. Failures don't stop the test, and the label tells which table row or property
// was wrong.
void ExpectVec(const float3& got, const float3& want, const std::string& what)
{
	EXPECT_FLOAT_EQ(got.x, want.x) << what;
	EXPECT_FLOAT_EQ(got.y, want.y) << what;
	EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

/// The exact distance from an exterior point to an ellipsoid in double precision:
/// the nearest point is a_i^2 p_i / (a_i^2 + t) for the one t > 0 that puts it on
/// the surface, found by bisection.
double ReferenceEllipsoidDistance(const float3& half, const float3& p)
{
	// Widened to double so that the reference's own rounding stays far below the tolerances of the
	// float results compared with it.
	const double a[3] = {half.x, half.y, half.z};
	const double q[3] = {p.x, p.y, p.z};
	// Positive while the candidate point for t lies outside the surface, zero on it. Each term
	// shrinks as t grows from 0, so for an exterior point there is a single root to bracket.
	auto surfaceExcess = [&](double t) {
		double s = 0.0;
		for (int i = 0; i < 3; i++) {
			const double r = a[i] * q[i] / (a[i] * a[i] + t);
			s += r * r;
		}
		return s - 1.0;
	};
	double lo = 0.0;
	double hi = 1.0;
	// Doubles hi until the root lies between lo and hi. With half axes (10, 5, 3) and the point
	// (15, 0, 0) the root is t = 50, as 10 * 15 / (100 + 50) = 1, and hi stops at 64.
	while (surfaceExcess(hi) > 0.0)
		hi *= 2.0;
	// 200 halvings take the bracket down to the resolution of a double, so no convergence test is
	// needed. The positive side always moves lo, which keeps the root between the two ends.
	for (int i = 0; i < 200; i++) {
		const double mid = (lo + hi) * 0.5;
		(surfaceExcess(mid) > 0.0 ? lo : hi) = mid;
	}
	double d2 = 0.0;
	for (int i = 0; i < 3; i++) {
		// Turns t into the nearest surface point. In the example above, 100 * 15 / 150 = 10, which
		// leaves a distance of 5.
		const double n = a[i] * a[i] * q[i] / (a[i] * a[i] + lo);
		d2 += (q[i] - n) * (q[i] - n);
	}
	return std::sqrt(d2);
}

// Takes the arguments in a different order from InitShape, with the offsets last so that they can
// be left out.
CollisionVolume MakeVolume(const float3& scales, int vType, int pAxis, const float3& offsets = float3())
{
	CollisionVolume v;
	v.InitShape(scales, offsets, vType, CV::COLVOL_HITTEST_CONT, pAxis);
	return v;
}
} // namespace

TEST(CollisionVolumeTest, DefaultIsUnitSphereTestedContinuously)
{
	const CollisionVolume v;
	EXPECT_EQ(v.GetVolumeType(), CV::COLVOL_TYPE_SPHERE);
	ExpectVec(v.GetScales(), float3(2, 2, 2), "full");
	ExpectVec(v.GetHScales(), float3(1, 1, 1), "half");
	ExpectVec(v.GetHSqScales(), float3(1, 1, 1), "squares");
	ExpectVec(v.GetHIScales(), float3(1, 1, 1), "reciprocals");
	ExpectVec(v.GetOffsets(), float3(0, 0, 0), "offsets");
	// Compared exactly, since a radius of 1 and its square have exact float values.
	EXPECT_EQ(v.GetBoundingRadius(), 1.0f);
	EXPECT_EQ(v.GetBoundingRadiusSq(), 1.0f);
	EXPECT_EQ(v.GetPrimaryAxis(), CV::COLVOL_AXIS_Z);
	EXPECT_EQ(v.GetSecondaryAxis(0), CV::COLVOL_AXIS_X);
	EXPECT_EQ(v.GetSecondaryAxis(1), CV::COLVOL_AXIS_Y);
	EXPECT_FALSE(v.IgnoreHits());
	EXPECT_TRUE(v.UseContHitTest());
	EXPECT_FALSE(v.DefaultToFootPrint());
	EXPECT_FALSE(v.DefaultToPieceTree());
}

// Each row gives raw input and what must be stored after normalising. The type numbers are 0 for
// an ellipsoid, 1 for a cylinder, 2 for a box and 3 for a sphere.
TEST(CollisionVolumeTest, InitShapeNormalisesTypeScalesAndAxes)
{
	struct Case {
		const char* what;
		float3 scales;
		int vType;
		int pAxis;
		int wantType;
		float3 wantScales;
		int wantAxes[3];
		float wantRadius;
	};
	// The radius is that of a sphere around the normalised shape, not the raw input. The y
	// cylinder {4, 20, 8} first gets the wider section 8, so its half lengths are 4 and 10 and the
	// radius is sqrt(16 + 100). Boxes use all three half lengths, ellipsoids and spheres the
	// longest one.
	const Case cases[] = {
	    {"equal ellipsoid is a sphere", {10, 10, 10}, 0, 2, 3, {10, 10, 10}, {2, 0, 1}, 5.0f},
	    {"flat ellipsoid gets 2% thickness", {100, 100, 1}, 0, 2, 0, {100, 100, 2}, {2, 0, 1}, 50.0f},
	    {"cylinder along y gets a round section", {4, 20, 8}, 1, 1, 1, {8, 20, 8}, {1, 0, 2}, std::sqrt(116.0f)},
	    {"cylinder along x", {30, 2, 6}, 1, 0, 1, {30, 6, 6}, {0, 1, 2}, std::sqrt(234.0f)},
	    {"cylinder along z", {2, 6, 30}, 1, 2, 1, {6, 6, 30}, {2, 0, 1}, std::sqrt(234.0f)},
	    {"box keeps its lengths", {2, 4, 6}, 2, 2, 2, {2, 4, 6}, {2, 0, 1}, std::sqrt(14.0f)},
	    {"sphere takes the longest axis", {1, 3, 2}, 3, 2, 3, {3, 3, 3}, {2, 0, 1}, 1.5f},
	    {"axes shorter than 1 are raised", {0.5f, 0, 3}, 2, 2, 2, {1, 1, 3}, {2, 0, 1}, std::sqrt(0.5f + 2.25f)},
	    {"negative type is an ellipsoid", {4, 6, 8}, -1, 2, 0, {4, 6, 8}, {2, 0, 1}, 4.0f},
	    {"type keeps two bits", {2, 4, 6}, 6, 2, 2, {2, 4, 6}, {2, 0, 1}, std::sqrt(14.0f)},
	    {"negative axis is x", {10, 2, 2}, 1, -2, 1, {10, 2, 2}, {0, 1, 2}, std::sqrt(26.0f)},
	    {"axis wraps modulo 3", {2, 10, 2}, 1, 4, 1, {2, 10, 2}, {1, 0, 2}, std::sqrt(26.0f)},
	};
	for (const Case& c : cases) {
		const CollisionVolume v = MakeVolume(c.scales, c.vType, c.pAxis, float3(1, 2, 3));
		EXPECT_EQ(v.GetVolumeType(), c.wantType) << c.what;
		ExpectVec(v.GetScales(), c.wantScales, c.what);
		// The half, squared and reciprocal scales must follow from the normalised lengths. For a
		// full length of 8 they are 4, 16 and 0.25.
		ExpectVec(v.GetHScales(), c.wantScales * 0.5f, c.what);
		ExpectVec(v.GetHSqScales(), c.wantScales * c.wantScales * 0.25f, c.what);
		ExpectVec(v.GetHIScales(), float3(2, 2, 2) / c.wantScales, c.what);
		ExpectVec(v.GetOffsets(), float3(1, 2, 3), c.what);
		EXPECT_EQ(v.GetPrimaryAxis(), c.wantAxes[0]) << c.what;
		EXPECT_EQ(v.GetSecondaryAxis(0), c.wantAxes[1]) << c.what;
		EXPECT_EQ(v.GetSecondaryAxis(1), c.wantAxes[2]) << c.what;
		EXPECT_FLOAT_EQ(v.GetBoundingRadius(), c.wantRadius) << c.what;
		EXPECT_FLOAT_EQ(v.GetBoundingRadiusSq(), c.wantRadius * c.wantRadius) << c.what;
	}
}

TEST(CollisionVolumeTest, HitTestKindFromInitShape)
{
	for (const int tType : {-1, 0, 1, 2}) {
		CollisionVolume v;
		v.InitShape(float3(4, 4, 4), float3(), CV::COLVOL_TYPE_BOX, tType, 0);
		// Of the values tried, the one equal to COLVOL_HITTEST_CONT must turn the continuous test
		// on, and the others, the negative one included, must leave it off.
		EXPECT_EQ(v.UseContHitTest(), tType == CV::COLVOL_HITTEST_CONT) << tType;
	}
}

TEST(CollisionVolumeTest, ShapeLettersAndLegacyShapeNames)
{
	// Definitions pass the first and the last letter of their type string.
	struct Case {
		std::string name;
		int wantType;
		int wantPrimary;
	};
	// An unknown first letter gives a sphere, as "footprint" shows, and an unknown axis letter
	// gives z, as "cylinder" does with its final r. The axis letter counts for cylinders alone:
	// "box" ends in x, yet its primary axis stays z.
	const Case cases[] = {
	    {"e", 0, 2},         {"Ellipsoid", 0, 2}, {"b", 2, 2},  {"B", 2, 2},    {"box", 2, 2},  {"s", 3, 2},
	    {"sphere", 3, 2},    {"footprint", 3, 2}, {"", 3, 2},   {"cylX", 1, 0}, {"cylY", 1, 1}, {"cylZ", 1, 2},
	    {"CylinderY", 1, 1}, {"cylinder", 1, 2},  {"cQ", 1, 2}, {"cx", 1, 0},   {"boxX", 2, 2}, {"ellY", 0, 2},
	};
	for (const Case& c : cases) {
		// front() and back() are undefined on an empty std::string, so an empty name is mapped to
		// a letter pair before either is called.
		const char shape = c.name.empty() ? 's' : c.name.front();
		const char axis = c.name.empty() ? 'z' : c.name.back();
		// The three lengths differ on purpose: equal ones would turn the ellipsoid rows into
		// spheres and hide the type chosen by the letter.
		const CollisionVolume v(shape, axis, float3(6, 8, 10), float3(0, 1, 0));
		EXPECT_EQ(v.GetVolumeType(), c.wantType) << '"' << c.name << '"';
		EXPECT_EQ(v.GetPrimaryAxis(), c.wantPrimary) << '"' << c.name << '"';
		EXPECT_TRUE(v.UseContHitTest()) << '"' << c.name << '"';
		ExpectVec(v.GetOffsets(), float3(0, 1, 0), c.name);
	}
	// Upper- and lower-case letters build the very same box.
	const CollisionVolume lower('b', 'z', float3(3, 5, 7), float3());
	const CollisionVolume upper('B', 'z', float3(3, 5, 7), float3());
	ExpectVec(lower.GetScales(), upper.GetScales(), "box scales");
	EXPECT_EQ(lower.GetBoundingRadius(), upper.GetBoundingRadius());
}

TEST(CollisionVolumeTest, PointSurfaceDistanceByShape)
{
	struct Case {
		const char* what;
		float3 scales;
		int vType;
		int pAxis;
		float3 point;
		float want;
	};
	// Points inside a shape have distance 0, not a negative depth. Outside, the excess beyond each
	// face or wall combines as a right triangle: at the cylinder rim, 6 - 3 = 3 sideways and 9 - 5
	// = 4 along the axis give 5.
	const Case cases[] = {
	    {"sphere centre", {10, 10, 10}, 3, 2, {0, 0, 0}, 0.0f},
	    {"inside sphere", {10, 10, 10}, 3, 2, {1, 2, 2}, 0.0f},
	    {"outside sphere", {10, 10, 10}, 3, 2, {0, 8, 0}, 3.0f},
	    {"box centre", {2, 2, 2}, 2, 2, {0, 0, 0}, 0.0f},
	    {"inside box", {2, 4, 6}, 2, 2, {0.9f, -1.9f, 2.9f}, 0.0f},
	    {"beside box face", {2, 4, 6}, 2, 2, {0, 0, -5}, 2.0f},
	    {"beyond box edge", {2, 2, 2}, 2, 2, {3, -4, 0}, std::sqrt(13.0f)},
	    {"beyond box corner", {2, 2, 2}, 2, 2, {2, 3, -4}, std::sqrt(1.0f + 4.0f + 9.0f)},
	    {"cylinder centre", {6, 6, 10}, 1, 2, {0, 0, 0}, 0.0f},
	    {"beyond cylinder cap on axis", {6, 6, 10}, 1, 2, {0, 0, 8}, 3.0f},
	    {"beyond y cylinder's lower cap", {6, 10, 6}, 1, 1, {1, -8, 1}, 3.0f},
	    {"beside cylinder wall", {6, 6, 10}, 1, 2, {0, 7, 4}, 4.0f},
	    {"beyond cylinder rim", {6, 6, 10}, 1, 2, {6, 0, 9}, 5.0f},
	    {"beside x cylinder wall", {10, 6, 6}, 1, 0, {-4, 0, -5}, 2.0f},
	    {"ellipsoid centre", {20, 10, 6}, 0, 2, {0, 0, 0}, 0.0f},
	    {"ellipsoid x tip", {20, 10, 6}, 0, 2, {15, 0, 0}, 5.0f},
	    {"ellipsoid y tip", {20, 10, 6}, 0, 2, {0, -9, 0}, 4.0f},
	    {"ellipsoid z tip", {20, 10, 6}, 0, 2, {0, 0, 10}, 7.0f},
	};
	for (const Case& c : cases) {
		const CollisionVolume v = MakeVolume(c.scales, c.vType, c.pAxis);
		// The absolute part of the tolerance is needed for the rows that expect 0, where the
		// relative part vanishes.
		EXPECT_NEAR(v.GetPointSurfaceDistance(CMatrix44f(), c.point), c.want, c.want * 0.001f + 1e-5f) << c.what;
	}
}

TEST(CollisionVolumeTest, EllipsoidDistanceWithinATenthOfAPercent)
{
	// A fixed seed makes a failing shape and point come up again on the next run.
	std::mt19937 rng(12345);
	std::uniform_real_distribution<float> axis(2.0f, 60.0f);
	std::uniform_real_distribution<float> coord(-80.0f, 80.0f);

	int tested = 0;
	for (int shape = 0; shape < 40; shape++) {
		float3 scales;
		// Drawn in separate statements because C++ leaves the evaluation order of function
		// arguments open, which could assign the draws to different axes.
		scales.x = axis(rng);
		scales.y = axis(rng);
		scales.z = axis(rng);
		const CollisionVolume v = MakeVolume(scales, CV::COLVOL_TYPE_ELLIPSOID, 2);
		ASSERT_EQ(v.GetVolumeType(), CV::COLVOL_TYPE_ELLIPSOID);
		const float3 h = v.GetHScales();
		for (int n = 0; n < 50; n++) {
			float3 p;
			p.x = coord(rng);
			p.y = coord(rng);
			p.z = coord(rng);
			const float got = v.GetEllipsoidDistance(p);
			// Dividing by the half scales maps the ellipsoid to a unit sphere, so a squared length
			// of at most 1 means inside or on the surface. Such points must give exactly 0 and
			// skip the reference, which is meant for exterior points.
			const float3 q = p / h;
			if (q.SqLength() <= 1.0f) {
				EXPECT_EQ(got, 0.0f);
				continue;
			}
			const double want = ReferenceEllipsoidDistance(h, p);
			EXPECT_NEAR(got, want, want * 0.001 + 1e-4) << "half " << h.str() << " point " << p.str();
			tested++;
		}
	}
	// Of the 2000 points drawn, more than half must lie outside, or the accuracy check would rest
	// on too few comparisons.
	EXPECT_GT(tested, 1000);
}

TEST(CollisionVolumeTest, EllipsoidDistanceStaysFiniteOnDegeneratePoints)
{
	// A spheroid (two equal axes) seen from a point on its long axis makes the
	// Newton step's determinant exactly zero; other cases sit on symmetry planes.
	struct Case {
		float3 scales;
		float3 point;
	};
	const Case cases[] = {
	    {{10, 10, 20}, {0, 0, 15}},  {{10, 10, 20}, {0, 0, -15}},  {{20, 10, 10}, {15, 0, 0}},
	    {{10, 20, 10}, {0, -15, 0}}, {{30, 10, 4}, {0, 0, 9}},     {{30, 10, 4}, {16, 0.0f, 0}},
	    {{50, 4, 4}, {0, 2.5f, 0}},  {{50, 4, 4}, {30, 0, 1e-3f}}, {{10, 10, 20}, {1e-6f, 0, 11}},
	    {{100, 100, 2}, {0, 0, 5}},  {{100, 100, 2}, {60, 0, 0}},  {{3, 7, 11}, {1e4f, -1e4f, 1e4f}},
	};
	for (const Case& c : cases) {
		const CollisionVolume v = MakeVolume(c.scales, CV::COLVOL_TYPE_ELLIPSOID, 2);
		const float got = v.GetEllipsoidDistance(c.point);
		const double want = ReferenceEllipsoidDistance(v.GetHScales(), c.point);
		// A division by a zero determinant would show up as an infinity or NaN, so this is checked
		// ahead of the accuracy.
		ASSERT_TRUE(std::isfinite(got)) << c.scales.str() << " " << c.point.str();
		EXPECT_NEAR(got, want, want * 0.001 + 1e-3) << c.scales.str() << " " << c.point.str();
	}
}

TEST(CollisionVolumeTest, SavedAndRebuiltFromSavedMembers)
{
	// The raw lengths (4, 20, 8) are normalised to (8, 20, 8) here, and the four flags set below
	// are the opposite of their defaults. A load that merely left a default-built volume would
	// therefore fail.
	CollisionVolume saved('c', 'y', float3(4, 20, 8), float3(1, -2, 3));
	saved.SetIgnoreHits(true);
	saved.SetUseContHitTest(false);
	saved.SetDefaultToFootPrint(true);
	saved.SetDefaultToPieceTree(true);

	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &saved, &CollisionVolume::creg_class);

	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	reader.LoadPackage(&stream, root, rootClass);
	// Fatal on purpose: the cast below is valid only if the loaded root really is a
	// CollisionVolume.
	ASSERT_EQ(rootClass, &CollisionVolume::creg_class);
	const CollisionVolume* loaded = static_cast<CollisionVolume*>(root);

	EXPECT_EQ(loaded->GetVolumeType(), CV::COLVOL_TYPE_CYLINDER);
	EXPECT_EQ(loaded->GetPrimaryAxis(), CV::COLVOL_AXIS_Y);
	EXPECT_EQ(loaded->GetSecondaryAxis(0), CV::COLVOL_AXIS_X);
	EXPECT_EQ(loaded->GetSecondaryAxis(1), CV::COLVOL_AXIS_Z);
	ExpectVec(loaded->GetScales(), float3(8, 20, 8), "full");
	// The half scales, their squares and reciprocals and the bounding radii aren't in the stream,
	// so loading has to recompute them from the full scales.
	ExpectVec(loaded->GetHScales(), float3(4, 10, 4), "half");
	ExpectVec(loaded->GetHSqScales(), float3(16, 100, 16), "squares");
	ExpectVec(loaded->GetHIScales(), float3(0.25f, 0.1f, 0.25f), "reciprocals");
	ExpectVec(loaded->GetOffsets(), float3(1, -2, 3), "offsets");
	EXPECT_EQ(loaded->GetBoundingRadius(), saved.GetBoundingRadius());
	EXPECT_EQ(loaded->GetBoundingRadiusSq(), saved.GetBoundingRadiusSq());
	EXPECT_TRUE(loaded->IgnoreHits());
	EXPECT_FALSE(loaded->UseContHitTest());
	EXPECT_TRUE(loaded->DefaultToFootPrint());
	EXPECT_TRUE(loaded->DefaultToPieceTree());
	// The reader created this instance through its creg class, so it is destroyed the same way,
	// after the last use of loaded.
	CollisionVolume::creg_class.DeleteInstance(root);

	// Only the full scales, offsets, type, axes and flags are stored.
	std::vector<std::string> names;
	// Members registered with the type "ignored" are skipped. The comparison below also fixes the
	// order of the names, so adding, renaming or moving a stored member fails here.
	for (const auto& m : CollisionVolume::creg_class.members)
		if (m.type->GetName() != "ignored")
			names.push_back(m.name);
	EXPECT_EQ(names,
	          (std::vector<std::string>{"fullAxisScales", "axisOffsets", "volumeType", "volumeAxes", "ignoreHits",
	                                    "useContHitTest", "defaultToFootPrint", "defaultToPieceTree"}));
}

TEST(CollisionVolumeTest, WorldPositionAndDistanceFollowTheOwner)
{
	// A unit at (100, 0, 200) facing world +x: its x axis (rightdir) is world +z.
	CUnit unit;
	unit.pos = float3(100, 0, 200);
	unit.frontdir = float3(1, 0, 0);
	unit.updir = float3(0, 1, 0);
	unit.rightdir = float3(0, 0, 1);
	unit.relMidPos = float3(0, 10, 0);
	// The unit's members are set directly, so midPos has to be kept in step with pos and relMidPos
	// by hand.
	unit.midPos = unit.pos + unit.relMidPos;

	const CollisionVolume box('b', 'z', float3(2, 2, 2), float3(5, 0, 0));
	// The offset's x runs along rightdir from the mid position: (100, 10, 200) plus 5 along +z. In
	// the next check the extra offset adds 1 along updir and 3 along frontdir, which is world +x.
	ExpectVec(box.GetWorldSpacePos(&unit), float3(100, 10, 205), "centre");
	ExpectVec(box.GetWorldSpacePos(&unit, float3(0, 1, 3)), float3(103, 11, 205), "centre with offset");

	// The unit's matrix maps the object's x onto -rightdir, so the box centre sits
	// at (100, 10, 195) in the distance's frame: one unit short of a point 5 away.
	EXPECT_NEAR(box.GetPointSurfaceDistance(&unit, nullptr, float3(100, 10, 190)), 4.0f, 1e-4f);
	EXPECT_NEAR(box.GetPointSurfaceDistance(&unit, nullptr, float3(100, 10, 195)), 0.0f, 1e-4f);
	EXPECT_NEAR(box.GetPointSurfaceDistance(&unit, nullptr, float3(100, 14, 195)), 3.0f, 1e-4f);

	CFeature feature;
	feature.relMidPos = float3(0, 4, 0);
	// The feature is placed through transMatrix, with relMidPos added on top: the sphere's centre
	// is (50, 4, 50) and its radius 3. The point at z = 60 is thus 10 - 3 = 7 away, and the second
	// one, 1 above the centre, is inside.
	feature.transMatrix = CMatrix44f(float3(50, 0, 50), float3(-1, 0, 0), float3(0, 1, 0), float3(0, 0, 1));
	const CollisionVolume sphere('s', 'z', float3(6, 6, 6), float3(0, 0, 0));
	EXPECT_NEAR(sphere.GetPointSurfaceDistance(&feature, nullptr, float3(50, 4, 60)), 7.0f, 1e-4f);
	EXPECT_NEAR(sphere.GetPointSurfaceDistance(&feature, nullptr, float3(50, 5, 50)), 0.0f, 1e-4f);
}

TEST(CollisionVolumeTest, PieceVolumesSitAtTheirPieceWhenTheOwnerUsesThePieceTree)
{
	// The model layer applies the piece's model-space matrix; here a piece 20 up and 4 to the side.
	const SCollisionVolumeHooks saved = CollisionVolumeHooks();
	SCollisionVolumeHooks hooks;
	// Stands in for the model layer by multiplying a fixed piece translation onto the owner's
	// matrix. It ignores the piece pointer.
	hooks.applyPieceMatrix = [](CMatrix44f& mat, const LocalModelPiece*) {
		mat <<= CMatrix44f(float3(4, 20, 0), float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1));
	};
	InstallCollisionVolumeHooks(hooks);
	// never dereferenced here: only the query above sees it
	const int pieceTag = 0;
	// No real piece has to be built: a non-null pointer is enough to tell these queries from the
	// one that passes nullptr.
	const auto* piece = reinterpret_cast<const LocalModelPiece*>(&pieceTag);

	CUnit unit;
	unit.pos = float3(100, 0, 100);
	unit.frontdir = float3(0, 0, 1);
	unit.updir = float3(0, 1, 0);
	unit.rightdir = float3(-1, 0, 0);
	unit.relMidPos = float3(0, 10, 0);
	const CollisionVolume pieceVolume('s', 'z', float3(2, 2, 2), float3(0, 1, 0));

	// the unit's x axis is -rightdir = world +x: the piece centre is (104, 21, 100)
	unit.collisionVolume.SetDefaultToPieceTree(true);
	// The owner's relMidPos of 10 isn't added for a piece: the height is 20 from the piece plus 1
	// from the volume's offset. The point at 25 is 4 above that centre, less the radius 1.
	EXPECT_NEAR(pieceVolume.GetPointSurfaceDistance(&unit, piece, float3(104, 25, 100)), 3.0f, 1e-4f);
	// without the piece tree, or without a piece, the volume sits at the owner's mid position
	EXPECT_NEAR(pieceVolume.GetPointSurfaceDistance(&unit, nullptr, float3(100, 15, 100)), 3.0f, 1e-4f);
	// The flag is read from the owner's volume, not from pieceVolume. Once it is off, the same
	// piece pointer has no effect, and the centre is (100, 11, 100), from the mid position plus
	// the offset.
	unit.collisionVolume.SetDefaultToPieceTree(false);
	EXPECT_NEAR(pieceVolume.GetPointSurfaceDistance(&unit, piece, float3(100, 15, 100)), 3.0f, 1e-4f);

	// The hooks outlive this test, so later tests in the process would otherwise see the fixed
	// piece matrix. The checks above are EXPECT ones, as a failing ASSERT would return before this
	// line.
	InstallCollisionVolumeHooks(saved);
}
