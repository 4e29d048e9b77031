#include "Sim/World/CollisionHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
CollisionVolume MakeVolume(int type, const float3& scales, int axis = CollisionVolume::COLVOL_AXIS_Z)
{
	CollisionVolume v;
	v.InitShape(scales, float3(), type, CollisionVolume::COLVOL_HITTEST_CONT, axis);
	return v;
}

TEST(CollisionHandler, SegmentStartingInsideABoxHitsWithCodesTwo)
{
	const CollisionVolume box = MakeVolume(CollisionVolume::COLVOL_TYPE_BOX, {10, 10, 10});
	CMatrix44f m(0.3f, 1.1f, 0.0f);
	m.SetPos({100, 5, 40});
	CollisionQuery q;
	ASSERT_TRUE(CCollisionHandler::Intersect(&box, m, {101, 6, 41}, {300, 6, 41}, &q));
	EXPECT_EQ(q.entryCode, 2);
	EXPECT_EQ(q.exitCode, 2);
	EXPECT_EQ(q.entryPos, float3());
	EXPECT_EQ(q.exitPos, float3()) << "inside hits carry no points, not even transformed ones";
}

TEST(CollisionHandler, SegmentCasesPerShape)
{
	struct Case {
		CollisionVolume v;
		float3 p0, p1;
		bool hit;
		int entryCode, exitCode;
		const char* why;
	};
	const CollisionVolume sphere = MakeVolume(CollisionVolume::COLVOL_TYPE_SPHERE, {10, 10, 10});
	const CollisionVolume ellipsoid = MakeVolume(CollisionVolume::COLVOL_TYPE_ELLIPSOID, {2, 4, 6});
	const CollisionVolume cylinder =
	    MakeVolume(CollisionVolume::COLVOL_TYPE_CYLINDER, {10, 20, 10}, CollisionVolume::COLVOL_AXIS_Y);
	const Case cases[] = {
	    {sphere, {-20, 0, 0}, {-6, 0, 0}, false, 0, 0, "ends before the sphere, though the line crosses it"},
	    {sphere, {1, 1, 0}, {30, 0, 0}, true, 2, 2, "starts inside the sphere"},
	    {sphere, {-20, 0, 0}, {20, 0, 0}, true, 1, 1, "passes through"},
	    {sphere, {-20, 0, 0}, {0, 0, 0}, true, 1, 0, "ends inside: entry only"},
	    // Half scales (1, 2, 3); the start sits 2^-10 before the top of the ellipsoid,
	    // close enough for the discriminant to stay within 1e-10 of 0.
	    {ellipsoid, {-0.0009765625f, 2, 0}, {5, 2, 0}, true, 1, 0, "touches: an entry point only"},
	    {cylinder, {-2, 20, 0}, {8, 0, 0}, true, 1, 1, "enters through the top cap, leaves through the side"},
	    {cylinder, {0, 30, 0}, {0, -30, 0}, true, 1, 1, "runs along the axis through both caps"},
	    {cylinder, {-20, 0, 0}, {1, 0, 0}, true, 1, 0, "enters through the side, ends inside"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CollisionQuery q;
		EXPECT_EQ(CCollisionHandler::Intersect(&c.v, CMatrix44f(), c.p0, c.p1, &q), c.hit);
		EXPECT_EQ(q.entryCode, c.entryCode);
		EXPECT_EQ(q.exitCode, c.exitCode);
		if (q.entryCode == 1 && q.exitCode == 1) {
			EXPECT_LE(q.entryT, q.exitT) << "the entry comes first along the segment";
		}
	}
}

// A segment in world space brought into a volume's frame in double precision, each axis
// divided by its half scale: the reference the float tests are measured against. Only the
// round axes count (all three of an ellipsoid, the two across a cylinder).
struct ScaledSegment {
	double s[3], d[3]; // start, start-to-end
	bool round[3];

	double SqRadius() const { return Sum(s, s); }
	double Sum(const double* u, const double* v) const
	{
		double r = 0;
		for (int i = 0; i < 3; ++i)
			r += round[i] ? u[i] * v[i] : 0.0;
		return r;
	}
	// Where the segment from outside first meets the round surface, as a fraction of the
	// segment (negative: the line misses it).
	double Entry() const
	{
		const double a = Sum(d, d), b = Sum(s, d), c = SqRadius() - 1;
		const double disc = b * b - a * c;
		return disc < 0 ? -1.0 : (-b - std::sqrt(disc)) / a;
	}
};

ScaledSegment ToScaledFrame(const CollisionVolume& v, const CMatrix44f& m, const float3& p0, const float3& p1)
{
	ScaledSegment r{};
	const float3& h = v.GetHScales();
	const double hs[3] = {h.x, h.y, h.z};
	const float3 axes[3] = {m.GetX(), m.GetY(), m.GetZ()};
	const float3 pos = m.GetPos();
	for (int i = 0; i < 3; ++i) {
		const auto local = [&](const float3& p) {
			return (double(p.x) - pos.x) * axes[i].x + (double(p.y) - pos.y) * axes[i].y +
			       (double(p.z) - pos.z) * axes[i].z;
		};
		r.s[i] = local(p0) / hs[i];
		r.d[i] = (local(p1) - local(p0)) / hs[i];
		r.round[i] = v.GetVolumeType() != CollisionVolume::COLVOL_TYPE_CYLINDER || i != v.GetPrimaryAxis();
	}
	return r;
}

// Far from the segment's start the round tests must still find the surface: a line through
// a point just inside a small volume hits it, one along the tangent plane just outside
// misses it, a segment that stops short of the surface misses, and every entry lies on the
// surface at its distance along the segment.
TEST(CollisionHandler, FarVolumesAreHitOnTheirSurfaceOnly)
{
	struct Case {
		int type;
		float3 scales, angles;
		float k;      // the line passes through k times a surface point, along its tangent plane
		float range;  // from the start to that point
		float length; // of the segment
		bool hit;
	};
	constexpr int E = CollisionVolume::COLVOL_TYPE_ELLIPSOID, C = CollisionVolume::COLVOL_TYPE_CYLINDER;
	const float3 sphere(4, 4, 4), ellipsoid(4, 10, 6), cylinder(4, 6, 400), turned(0.3f, 1.1f, 0.4f);
	// The sphere's entry for k = 0.5 lies sqrt(0.75) * 2 = 1.73 before the point.
	const Case cases[] = {
	    {E, sphere, {}, 0.97f, 20, 40, true},
	    {E, sphere, {}, 1.03f, 20, 40, false},
	    {E, sphere, {}, 0.97f, 1000, 2000, true},
	    {E, sphere, {}, 1.03f, 1000, 2000, false},
	    {E, sphere, {}, 0.97f, 3000, 6000, true},
	    {E, sphere, {}, 1.03f, 3000, 6000, false},
	    {E, sphere, {}, 0.5f, 1000, 998.1f, false},
	    {E, sphere, {}, 0.5f, 1000, 998.4f, true},
	    {E, ellipsoid, turned, 0.97f, 2000, 4000, true},
	    {E, ellipsoid, turned, 1.03f, 2000, 4000, false},
	    {E, ellipsoid, turned, 0.9f, 4000, 8000, true},
	    {C, cylinder, {}, 0.97f, 20, 40, true},
	    {C, cylinder, {}, 1.03f, 20, 40, false},
	    {C, cylinder, turned, 0.97f, 1000, 2000, true},
	    {C, cylinder, turned, 1.03f, 1000, 2000, false},
	    {C, cylinder, turned, 0.97f, 3000, 6000, true},
	    {C, cylinder, turned, 1.03f, 3000, 6000, false},
	};
	// Aimed across the cylinder's axis (z), nearly parallel to its caps.
	const float3 aim(0.3f, 0.5f, 0.0f), hint(1.0f, 0.2f, 0.001f);
	for (const Case& c : cases) {
		SCOPED_TRACE(::testing::Message() << "type " << c.type << " scales " << c.scales.str() << " k " << c.k
		                                  << " range " << c.range << " length " << c.length);
		const CollisionVolume v = MakeVolume(c.type, c.scales);
		const float3& h = v.GetHScales();
		const float3 surface = h * (aim / aim.Length());
		const float3 normal = surface / v.GetHSqScales();
		float3 along = hint - normal * (hint.dot(normal) / normal.dot(normal));
		along = along / along.Length();
		CMatrix44f m(c.angles.x, c.angles.y, c.angles.z);
		m.SetPos({500, 30, 700});
		const float3 l0 = surface * c.k - along * c.range;
		const float3 p0 = m * l0, p1 = m * (l0 + along * c.length);

		CollisionQuery q;
		const bool hit = CCollisionHandler::Intersect(&v, m, p0, p1, &q);
		EXPECT_EQ(hit, c.hit);
		if (!hit || !c.hit)
			continue;
		EXPECT_EQ(q.entryCode, 1);
		const ScaledSegment at = ToScaledFrame(v, m, q.entryPos, q.entryPos);
		EXPECT_NEAR(at.SqRadius(), 1.0, 1e-3) << "on the surface";
		EXPECT_NEAR(q.entryPos.distance(p0), ToScaledFrame(v, m, p0, p1).Entry() * p0.distance(p1), 2e-3 * h.x)
		    << "at its distance along the segment";
	}
}

TEST(CollisionHandler, CylinderCapEntryAndSideExitPoints)
{
	const CollisionVolume cyl =
	    MakeVolume(CollisionVolume::COLVOL_TYPE_CYLINDER, {10, 20, 10}, CollisionVolume::COLVOL_AXIS_Y);
	CMatrix44f m;
	m.SetPos({100, 0, 0});
	CollisionQuery q;
	ASSERT_TRUE(CCollisionHandler::Intersect(&cyl, m, {98, 20, 0}, {108, 0, 0}, &q));
	EXPECT_NEAR(q.entryPos.x, 103, 1e-3);
	EXPECT_NEAR(q.entryPos.y, 10, 1e-3);
	EXPECT_NEAR(q.exitPos.x, 105, 1e-3);
	EXPECT_NEAR(q.exitPos.y, 6, 1e-3);
}

// A segment parallel to the caps crosses neither cap plane: above or below the cylinder it
// misses, whatever its path across the circle, and between the caps only the side counts.
TEST(CollisionHandler, SegmentsParallelToTheCapsHitOnlyBetweenThem)
{
	struct Case {
		int axis;
		float3 p0, p1;
		bool hit;
		const char* why;
	};
	constexpr int X = CollisionVolume::COLVOL_AXIS_X, Y = CollisionVolume::COLVOL_AXIS_Y,
	              Z = CollisionVolume::COLVOL_AXIS_Z;
	// Radius 5 across the axis, half length 10 along it.
	const Case cases[] = {
	    {Y, {0, 12, 0}, {20, 12, 0}, false, "above, starting over the top cap"},
	    {Y, {0, -12, 0}, {20, -12, 0}, false, "below, starting under the bottom cap"},
	    {Y, {-5.1f, 12, 0}, {20, 12, 0}, false, "above, starting just off the circle"},
	    {Y, {-20, 8, 0}, {20, 8, 0}, true, "between the caps, through the side"},
	    {Y, {0, 10, 0}, {20, 10, 0}, true, "in the top cap's plane, starting on the cap"},
	    {X, {12, 0, 0}, {12, 20, 0}, false, "beyond the cap at +x"},
	    {X, {-12, 0, 0}, {-12, 20, 0}, false, "beyond the cap at -x"},
	    {X, {8, -20, 0}, {8, 20, 0}, true, "between the caps of an x cylinder"},
	    {Z, {0, 0, 12}, {0, 20, 12}, false, "beyond the cap at +z"},
	    {Z, {0, 0, -12}, {20, 0, -12}, false, "beyond the cap at -z"},
	    {Z, {-20, 0, 8}, {20, 0, 8}, true, "between the caps of a z cylinder"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		float3 scales(10, 10, 10);
		(c.axis == X ? scales.x : (c.axis == Y ? scales.y : scales.z)) = 20;
		const CollisionVolume cyl = MakeVolume(CollisionVolume::COLVOL_TYPE_CYLINDER, scales, c.axis);
		CollisionQuery q;
		EXPECT_EQ(CCollisionHandler::IntersectCylinder(&cyl, c.p0, c.p1, &q), c.hit);
	}
}

TEST(CollisionHandler, SegmentParallelToABoxFaceOutsideItsSlabMisses)
{
	const CollisionVolume box = MakeVolume(CollisionVolume::COLVOL_TYPE_BOX, {10, 10, 10});
	CollisionQuery q;
	EXPECT_FALSE(CCollisionHandler::IntersectBox(&box, {-20, 6, 0}, {20, 6, 0}, &q));
	EXPECT_TRUE(CCollisionHandler::IntersectBox(&box, {-20, 4, 0}, {20, 4, 0}, &q));
}

// The same bits, or both NaN (which NaN an operation gives back is the compiler's choice).
bool SameBits(float a, float b)
{
	return (a != a && b != b) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBits(const float3& a, const float3& b)
{
	return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

void ExpectSameQuery(const CollisionQuery& got, const CollisionQuery& want)
{
	EXPECT_EQ(got.entryCode, want.entryCode);
	EXPECT_EQ(got.exitCode, want.exitCode);
	EXPECT_TRUE(SameBits(got.entryT, want.entryT) && SameBits(got.exitT, want.exitT));
	EXPECT_TRUE(SameBits(got.entryPos, want.entryPos) && SameBits(got.exitPos, want.exitPos));
}

// An object's segment test places the volume at the object's matrix moved by the
// mid-position and the volume's offsets; it must give the bits of the test against that
// matrix product, whatever the zeros' signs, the axis planes and non-finite values.
TEST(CollisionHandler, ObjectSegmentTestsMatchTheVolumeMatrixBitForBit)
{
	constexpr float Inf = std::numeric_limits<float>::infinity();
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	const float3 scales(20, 12, 16);
	const int types[] = {CollisionVolume::COLVOL_TYPE_SPHERE, CollisionVolume::COLVOL_TYPE_ELLIPSOID,
	                     CollisionVolume::COLVOL_TYPE_BOX, CollisionVolume::COLVOL_TYPE_CYLINDER};
	const float3 offsets[] = {{0, 0, 0}, {-0.0f, 0, -0.0f}, {1, -2, 3}, {-100, 0, 0}};
	const float3 mids[] = {{0, 5, 0}, {-0.0f, -0.0f, -0.0f}, {0, -5, 0}};
	const float3 places[] = {{100, 5, 40}, {0, 0, 0}, {-0.0f, -5, 0}, {100, 0, -0.0f}, {Inf, 0, 0}};
	struct Segment {
		float3 p0, p1;
	};
	const Segment segments[] = {
	    {{60, 5, 40}, {140, 5, 40}},       {{101, 6, 41}, {300, 6, 41}}, {{-0.0f, 0, -0.0f}, {0, 0, 0}},
	    {{-30, -0.0f, 0}, {30, 0, -0.0f}}, {{0, 30, 0}, {0, -30, 0}},    {{100, -0.0f, 40}, {100, 40, 40}},
	    {{Inf, 0, 0}, {0, 0, 0}},          {{0, NaN, 0}, {10, 0, 0}},    {{80, 4, 30}, {80, 4, 30}},
	};
	const CMatrix44f rotated(0.3f, 1.1f, 0.0f);
	for (const int type : types) {
		for (const float3& off : offsets) {
			CollisionVolume v;
			v.InitShape(scales, off, type, CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Y);
			sim_world_test::CPlainSolidObject o;
			for (const float3& mid : mids) {
				o.relMidPos = mid;
				for (const float3& at : places) {
					for (const bool turn : {false, true}) {
						CMatrix44f m = turn ? rotated : CMatrix44f();
						m.SetPos(at);
						CMatrix44f placed = m;
						placed.Translate(mid);
						placed.Translate(off);
						for (const Segment& s : segments) {
							SCOPED_TRACE(::testing::Message() << "type " << type << " offsets " << off.str() << " mid "
							                                  << mid.str() << " at " << at.str() << " turned " << turn
							                                  << " from " << s.p0.str() << " to " << s.p1.str());
							CollisionQuery got;
							CollisionQuery want;
							const bool hit = CCollisionHandler::Intersect(&v, placed, s.p0, s.p1, &want);
							EXPECT_EQ(CCollisionHandler::DetectHit(&o, &v, m, s.p0, s.p1, &got, true), hit);
							ExpectSameQuery(got, want);
							if (turn)
								continue;
							// a translation alone, as shields are placed
							CollisionQuery shifted;
							EXPECT_EQ(CCollisionHandler::DetectHitTranslated(&o, &v, at, s.p0, s.p1, &shifted, true),
							          hit);
							ExpectSameQuery(shifted, want);
						}
					}
				}
			}
		}
	}
}

// Where the processor has them, segment tests run with the wide instructions: for every
// shape and axis, turned and plain placements, offsets and mid offsets, and segments that
// start inside, pass near, miss or are not finite, they give the plain tests' very bits.
TEST(CollisionHandler, WideSegmentTestsGiveThePlainTestsBits)
{
	if (!CCollisionHandler::HasWideTests())
		GTEST_SKIP() << "this processor takes the plain tests only";
	constexpr float Inf = std::numeric_limits<float>::infinity();
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	uint32_t seed = 77u;
	const auto draw = [&seed](float lo, float hi) {
		seed = seed * 1664525u + 1013904223u;
		return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
	};
	const int types[] = {CollisionVolume::COLVOL_TYPE_SPHERE, CollisionVolume::COLVOL_TYPE_ELLIPSOID,
	                     CollisionVolume::COLVOL_TYPE_BOX, CollisionVolume::COLVOL_TYPE_CYLINDER};
	const float3 fixedEnds[][2] = {{{-0.0f, 0, -0.0f}, {0, 0, 0}}, {{Inf, 0, 0}, {0, 0, 0}}, {{0, NaN, 0}, {10, 0, 0}}};
	int hits = 0;
	for (int i = 0; i < 3000; ++i) {
		CollisionVolume v;
		const float3 scales(draw(2, 60), draw(2, 60), draw(2, 60));
		const float3 off = (i % 3 == 0) ? float3(draw(-20, 20), draw(-20, 20), draw(-20, 20)) : float3();
		v.InitShape(scales, off, types[i % 4], CollisionVolume::COLVOL_HITTEST_CONT, (i / 4) % 3);
		sim_world_test::CPlainSolidObject o;
		o.relMidPos = float3(draw(-5, 5), draw(0, 20), draw(-5, 5));
		CMatrix44f m = (i % 2 == 0) ? CMatrix44f(draw(-3, 3), draw(-3, 3), draw(-3, 3)) : CMatrix44f();
		const float3 at(draw(0, 400), draw(-10, 30), draw(0, 400));
		m.SetPos(at);
		float3 p0 = at + float3(draw(-80, 80), draw(-40, 40), draw(-80, 80));
		float3 p1 = at + float3(draw(-80, 80), draw(-40, 40), draw(-80, 80));
		if (i % 50 < 3) {
			p0 = fixedEnds[i % 50][0];
			p1 = fixedEnds[i % 50][1];
		}
		SCOPED_TRACE(::testing::Message()
		             << "case " << i << " type " << types[i % 4] << " from " << p0.str() << " to " << p1.str());
		CollisionQuery plain;
		CollisionQuery wide;
		const bool hit = CCollisionHandler::PlacedSegmentTest(&o, &v, m, p0, p1, &plain, false);
		ASSERT_EQ(CCollisionHandler::PlacedSegmentTest(&o, &v, m, p0, p1, &wide, true), hit);
		ExpectSameQuery(wide, plain);
		hits += hit ? 1 : 0;
	}
	// Both answers must come often for the comparison to show anything.
	EXPECT_GT(hits, 300);
	EXPECT_LT(hits, 2700);
}

class CollisionObjectTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		sim_world_test::SetMapSize(16, 16);
		groundBlockingObjectMap.Init(16 * 16);
		obj.pos = obj.midPos = float3(60, 0, 60);
		obj.collisionVolume = MakeVolume(CollisionVolume::COLVOL_TYPE_BOX, {16, 16, 16});
		m.SetPos(obj.pos);
	}
	void TearDown() override { groundBlockingObjectMap.Kill(); }

	sim_world_test::CPlainSolidObject obj;
	CMatrix44f m;
};

TEST_F(CollisionObjectTest, VoidAndIgnoredObjectsAreNeverHit)
{
	CollisionQuery q;
	ASSERT_TRUE(CCollisionHandler::DetectHit(&obj, m, {0, 0, 60}, {120, 0, 60}, &q, false));
	obj.physicalState |= CSolidObject::PHYS_IN_VOID;
	EXPECT_FALSE(CCollisionHandler::DetectHit(&obj, m, {0, 0, 60}, {120, 0, 60}, &q, true));
	EXPECT_FALSE(CCollisionHandler::MouseHit(&obj, m, {0, 0, 60}, {120, 0, 60}, &obj.collisionVolume, &q));
	obj.physicalState &= ~CSolidObject::PHYS_IN_VOID;
	obj.collisionVolume.SetIgnoreHits(true);
	EXPECT_FALSE(CCollisionHandler::DetectHit(&obj, m, {0, 0, 60}, {120, 0, 60}, &q, true));
	EXPECT_EQ(q.entryCode, 0);
}

TEST_F(CollisionObjectTest, FootprintTestsStayInsideTheirRowAndTheBoundingSphere)
{
	obj.collisionVolume.SetDefaultToFootPrint(true);
	obj.collisionVolume.SetUseContHitTest(false);
	obj.xsize = obj.zsize = 1;
	groundBlockingObjectMap.AddGroundBlockingObject(&obj);
	ASSERT_EQ(obj.mapPos, int2(7, 7));

	CollisionQuery q;
	EXPECT_TRUE(CCollisionHandler::DetectHit(&obj, m, {60, 0, 60}, {61, 0, 60}, &q, false));
	EXPECT_EQ(q.entryCode, 2);
	EXPECT_FALSE(CCollisionHandler::Collision(&obj, &obj.collisionVolume, m, {52, 0, 60}, nullptr))
	    << "inside the bounding sphere, but on a free square";

	// Just outside the bounding sphere of a volume that covers the occupied square.
	obj.collisionVolume = MakeVolume(CollisionVolume::COLVOL_TYPE_SPHERE, {2, 2, 2});
	obj.collisionVolume.SetDefaultToFootPrint(true);
	EXPECT_FALSE(CCollisionHandler::Collision(&obj, &obj.collisionVolume, m, {61.01f, 0, 60}, nullptr));

	// The square left of column 0 is not the last square of the row above.
	sim_world_test::CPlainSolidObject edge;
	edge.pos = float3(15 * 8 + 4, 0, 4);
	groundBlockingObjectMap.AddGroundBlockingObject(&edge);
	EXPECT_TRUE(CCollisionHandler::CollisionFootPrint(&edge, {15 * 8 + 4, 0, 4}));
	EXPECT_FALSE(CCollisionHandler::CollisionFootPrint(&edge, {-4, 0, 12}));
	EXPECT_FALSE(CCollisionHandler::CollisionFootPrint(&edge, {-1.0e30f, 0, 1.0e30f}));
	edge.physicalState |= CSolidObject::PHYS_IN_AIR;
	EXPECT_FALSE(CCollisionHandler::CollisionFootPrint(&edge, {15 * 8 + 4, 0, 4}));
}
} // namespace
