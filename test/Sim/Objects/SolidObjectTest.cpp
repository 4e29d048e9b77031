/*
 * Exercises the behaviour of a solid object: construction, orientation, movement, mass, drag, void
 * state, yardmap look-ups and its place in the blocking map. Most tests need just an object built
 * on the spot; those that depend on terrain use SolidObjectMapTest, which loads a small map and
 * builds a world on it. CRecordingSolidObject supplies a definition and a yardmap and notes damage
 * instead of applying it. The frame number and the sync checksum are global, so tests that set the
 * frame put it back to -1, and the checksum tests compare values taken within one test.
 */
#include "Sim/Objects/SolidObject.h"

#include "Map/Ground.h"
#include "Map/MapTestUtil.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Objects/SolidObjectDef.h"
#include "Sim/Rules/DamageArray.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {
using sim_world_test::CPlainSolidObject;

/// A solid object with a definition, a yardmap and a record of the damage dealt to it.
class CRecordingSolidObject : public CPlainSolidObject {
public:
	// Returns the object's own definition, so a test can change it between two calls.
	const SolidObjectDef* GetDef() const override { return &def; }
	// An empty yard stands for an object without a yardmap and is reported as null.
	const uint8_t* GetBlockMap() const override { return yard.empty() ? nullptr : yard.data(); }
	void DoDamage(const DamageArray& damages, const float3& impulse, CUnit* attacker, int weaponDefID,
	              int projectileID) override
	{
		(void)attacker;
		// The health is left alone, so Kill can be judged by the damage it asks for.
		hits.push_back({damages, impulse, weaponDefID, projectileID});
	}

	struct Hit {
		DamageArray damages;
		float3 impulse;
		int weaponDefID;
		int projectileID;
	};
	SolidObjectDef def;
	std::vector<uint8_t> yard;
	std::vector<Hit> hits;
};

// With eps 0 the components must be equal. Zero and minus zero still pass as equal, so a test that
// cares about the sign has to look at the sign bit itself.
void ExpectVec(const float3& actual, const float3& expected, float eps = 1e-5f)
{
	EXPECT_NEAR(actual.x, expected.x, eps);
	EXPECT_NEAR(actual.y, expected.y, eps);
	EXPECT_NEAR(actual.z, expected.z, eps);
}

/// A 128 x 128 map: flat land at height 64 west of corner column 24, sea bed at -100 east
/// of corner column 40, a slope between. With base -128 and top 65408 a sample is one unit.
class SolidObjectMapTest : public CLoadedMapTest {
protected:
	// A map square is 8 units wide, so 80 lies at corner column 10, on the flat land, and 400 at
	// column 50, over the flat sea bed.
	static constexpr float LandX = 80.0f;
	static constexpr float SeaX = 400.0f;
	static constexpr float MidZ = 256.0f;

	void SetUp() override
	{
		// A sample of 192 gives -128 + 192 = 64 and one of 28 gives -100. Between them the samples
		// fall by 10 per column, from 182 at column 25 to 42 at column 39.
		LoadMap(MakeMapSpec(
		    128, 128, [](int x, int) { return uint16_t(x <= 24 ? 192 : (x >= 40 ? 28 : 192 - (x - 24) * 10)); },
		    -128.0f, 65408.0f));
		SSimWorldSpec world;
		// The map must be loaded before the world is built with its map service; TearDown undoes
		// the two in reverse order.
		world.services = SimServices({ESimService::Map});
		SimWorld::Build(world);
	}
	void TearDown() override
	{
		SimWorld::Kill();
		UnloadMap();
	}

	/// Counts the object in the blocking cell of a world position.
	static bool CellHolds(const float3& p, const CSolidObject* o)
	{
		const auto view = groundBlockingObjectMap.GetCellUnsafeConst(p);
		for (const CSolidObject* c : view.inlined) {
			// Compared by address, so another object in the same cell does not count.
			if (c == o)
				return true;
		}
		return false;
	}
};
} // namespace

TEST(SolidObject, NewObjectHasTheDocumentedDefaults)
{
	// Set before the object exists, because the frame is stamped during construction; putting the
	// global back afterwards must not change the stamp.
	gs->frameNum = 42;
	const CPlainSolidObject o;
	gs->frameNum = -1;

	EXPECT_EQ(o.id, -1);
	EXPECT_EQ(o.health, 0.0f);
	EXPECT_EQ(o.maxHealth, 1.0f);
	EXPECT_EQ(o.mass, 100000.0f);
	EXPECT_EQ(o.physicalState, uint32_t(CSolidObject::PHYS_ON_GROUND));
	EXPECT_EQ(o.collidableState, 0x7u);
	EXPECT_EQ(o.entityReference, 0xFFFFFFFFu);
	EXPECT_EQ(o.creationFrame, 42) << "construction stamps the current frame";
	EXPECT_EQ(o.pieceHitFrames, (std::array<int, 2>{-1, -1}));
	EXPECT_TRUE(o.blockEnemyPushing);
	EXPECT_EQ(o.xsize, 1);
	EXPECT_EQ(o.footprint, int2(1, 1));
	ExpectVec(o.dragScales, {1, 1, 1}, 0.0f);

	ExpectVec(o.frontdir, {0, 0, 1}, 0.0f);
	ExpectVec(o.updir, {0, 1, 0}, 0.0f);
	const float3 right = o.rightdir;
	EXPECT_EQ(right.x, -1.0f);
	// A comparison with 0 cannot tell 0 from -0, so the sign bits are tested directly.
	EXPECT_TRUE(std::signbit(right.y) && std::signbit(right.z)) << "rightdir is (-1, -0, -0)";
	// The right direction is front x up, so the default facing is consistent.
	ExpectVec(static_cast<float3>(o.frontdir).cross(o.updir), right, 0.0f);

	const Transform identity;
	EXPECT_EQ(o.preFrameTra.s, 1.0f);
	EXPECT_EQ(o.preFrameTra.r.r, identity.r.r);
}

TEST(SolidObject, EveryThreadHasAVisitMarkOfItsOwnAndNeighboursSitALineApart)
{
	CPlainSolidObject o;
	// Each thread number keeps its own mark: a shared one would let one thread's
	// query pass over objects another thread has just met.
	for (int t = 0; t < ThreadPool::MaxThreadSlots; ++t)
		o.mtTempNum[t] = static_cast<unsigned>(t + 1);
	// The marks are sorted because the storage order may differ from the thread order. If two
	// threads shared a slot, the later write would replace the earlier one and a number would be
	// missing from the sequence.
	std::vector<unsigned> seen(o.mtTempNum.begin(), o.mtTempNum.end());
	std::sort(seen.begin(), seen.end());
	for (int t = 0; t < ThreadPool::MaxThreadSlots; ++t)
		EXPECT_EQ(seen[t], static_cast<unsigned>(t + 1)) << "thread " << t;

	// The threads of a pool as wide as the lines never write to a line another of them writes to.
	for (int a = 0; a < SThreadMarks::Lines; ++a) {
		for (int b = a + 1; b < SThreadMarks::Lines; ++b) {
			const auto pa = reinterpret_cast<std::uintptr_t>(&o.mtTempNum[a]);
			const auto pb = reinterpret_cast<std::uintptr_t>(&o.mtTempNum[b]);
			// The difference is taken in whichever direction is positive, since a higher thread
			// number need not lie at a higher address.
			EXPECT_GE(pb > pa ? pb - pa : pa - pb, static_cast<std::uintptr_t>(ThreadPool::CacheLineBytes))
			    << "threads " << a << " and " << b;
		}
	}
}

TEST(SolidObject, MidAndAimPositionsFollowTheOrientation)
{
	CPlainSolidObject o;
	o.pos = {100, 10, 200};
	o.relMidPos = float3(1, 2, 3);
	o.relAimPos = float3(0, 5, 0);
	// The offsets were assigned directly, so midPos and aimPos are not up to date until this call.
	o.UpdateMidAndAimPos();
	// front +z, right -x, up +y: x of the offset runs along -x in the world.
	ExpectVec(o.midPos, {99, 12, 203});
	// The aim point uses its own offset and not that of the mid point: 10 + 5 = 15.
	ExpectVec(o.aimPos, {100, 15, 200});
}

TEST(SolidObject, MoveCarriesMidAndAimAndUpdatesThePreviousTransformOnlyInTheCreationFrame)
{
	gs->frameNum = 5;
	CPlainSolidObject o;
	o.pos = {10, 0, 10};
	o.relMidPos = float3(0, 4, 0);
	o.UpdateMidAndAimPos();

	// An absolute move onto the object's own position must change nothing; a relative one would
	// have doubled it to 20.
	o.Move(o.pos, false);
	ExpectVec(o.pos, {10, 0, 10}, 0.0f);
	ExpectVec(o.midPos, {10, 4, 10}, 0.0f);

	o.Move({1, 2, 3}, true);
	ExpectVec(o.pos, {11, 2, 13}, 0.0f);
	ExpectVec(o.midPos, {11, 6, 13}, 0.0f);
	ExpectVec(o.aimPos, {11, 2, 13}, 0.0f);
	// Moved in its creation frame: drawing starts from there.
	ExpectVec(o.preFrameTra.t, {11, 2, 13}, 0.0f);

	// The object was created in frame 5, so from here on it is no longer in its creation frame.
	gs->frameNum = 6;
	o.Move({50, 0, 50}, false);
	ExpectVec(o.pos, {50, 0, 50}, 0.0f);
	// Later moves leave the previous transform to the frame update.
	ExpectVec(o.preFrameTra.t, {11, 2, 13}, 0.0f);
	gs->frameNum = -1;
}

TEST(SolidObject, SetMassClampsAndIgnoresNaN)
{
	const struct {
		float in;
		float out;
		const char* why;
	} cases[] = {
	    {500.0f, 500.0f, "inside the range"},
	    {0.0f, 1.0f, "raised to the minimum"},
	    {-5.0f, 1.0f, "negative"},
	    {2e6f, 1e6f, "lowered to the maximum"},
	    {std::numeric_limits<float>::infinity(), 1e6f, "infinite"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CPlainSolidObject o;
		o.SetMass(c.in);
		EXPECT_EQ(o.mass, c.out);
	}
	CPlainSolidObject o;
	// A mass other than the constructed 100000, so that keeping it can be told apart from a reset.
	o.SetMass(300.0f);
	// NaN fails both comparisons of a range check, so it needs handling apart from the clamp.
	o.SetMass(std::numeric_limits<float>::quiet_NaN());
	EXPECT_EQ(o.mass, 300.0f) << "NaN keeps the mass";
}

TEST(SolidObject, FacingsFromHeadings)
{
	// Each facing covers a quarter turn, 16384 units, centred on its direction, with the lower
	// bound included. Facing 0 runs from -8192 to 8191 and facing 1 from 8192 to 24575. Facing 2
	// straddles the wrap, from 24576 to 32767 and from -32768 to -24577.
	const struct {
		short heading;
		int facing;
	} cases[] = {
	    {0, 0},     {8191, 0},   {-8192, 0},  {8192, 1},   {24575, 1}, {24576, 2},
	    {32767, 2}, {-32768, 2}, {-24577, 2}, {-24576, 3}, {-8193, 3},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.heading);
		EXPECT_EQ(CSolidObject::GetFacingFromHeading(c.heading), c.facing);
		CPlainSolidObject o;
		o.SetHeading(c.heading);
		o.SetFacingFromHeading();
		EXPECT_EQ(o.buildFacing, c.facing);
	}
}

TEST(SolidObject, HeadingsFromFacingsAndBack)
{
	// A half turn would be 32768, which does not fit in a short, so facing 2 uses 32767; that
	// still lies within its quarter and converts back to 2.
	const short headings[] = {0, 16384, 32767, -16384};
	for (int f = 0; f < 4; ++f) {
		SCOPED_TRACE(f);
		EXPECT_EQ(CSolidObject::GetHeadingFromFacing(f), headings[f]);
		EXPECT_EQ(CSolidObject::GetFacingFromHeading(CSolidObject::GetHeadingFromFacing(f)), f);
	}
	// Facings outside 0 to 3 give heading 0 and are not wrapped around.
	EXPECT_EQ(CSolidObject::GetHeadingFromFacing(4), 0);
	EXPECT_EQ(CSolidObject::GetHeadingFromFacing(-1), 0);

	// The sign is dropped before the remainder by 4 is taken, so -1 gives 1 and not 3, and -6
	// gives 2. INT_MIN has no positive counterpart in an int, but its magnitude is divisible by 4,
	// hence 0.
	const struct {
		int in;
		int out;
	} normalized[] = {{0, 0}, {3, 3}, {5, 1}, {-1, 1}, {-6, 2}, {INT_MAX, 3}, {INT_MIN, 0}, {INT_MIN + 1, 3}};
	for (const auto& c : normalized) {
		SCOPED_TRACE(c.in);
		EXPECT_EQ(CSolidObject::NormalizeFacing(c.in), c.out);
	}
}

TEST(SolidObject, HeadingsFromGroundDirections)
{
	const struct {
		float dx, dz;
		short heading;
		const char* why;
	} cases[] = {
	    {0, 1, 0, "+z"},
	    {1, 0, 16384, "+x"},
	    {-1, 0, -16384, "-x"},
	    {0, -1, -32767, "-z: -32768 does not survive, its neighbour does"},
	    {1e-9f, -1, -32767, "a hair to the +x side of -z stays a half turn instead of wrapping to 0"},
	    {-1e-9f, -1, -32767, "a hair to the -x side of -z"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(GetHeadingFromVector(c.dx, c.dz), c.heading);
	}
	// The approximate arc tangent stays within a fraction of a degree of the true one.
	EXPECT_NEAR(GetHeadingFromVector(1, 1), 8192, 60);
	// The diagonal is three eighths of a turn to the negative side, 3 * 8192 = 24576. The
	// tolerance of 60 units is about a third of a degree.
	EXPECT_NEAR(GetHeadingFromVector(-1, -1), -24576, 60);
}

TEST(SolidObject, DirectionsFromHeadingAndBackIgnoreTheTilt)
{
	TarnelMath::Init();
	CPlainSolidObject o;
	o.SetHeading(16384);
	o.UpdateDirVectors(float3(0, 1, 0));
	ExpectVec(o.frontdir, {1, 0, 0});
	ExpectVec(o.rightdir, {0, 0, 1});

	// Tilted forward and sideways, the heading taken back from the vectors stays.
	const float3 up = float3(0.3f, 1.0f, 0.2f).Normalize();
	o.UpdateDirVectors(up);
	ExpectVec(o.updir, up, 0.0f);
	EXPECT_NEAR(static_cast<float3>(o.frontdir).dot(up), 0.0f, 1e-5f);
	// Clears the stored heading, so that the value checked next can come only from the direction
	// vectors.
	o.SetHeading(0);
	o.SetHeadingFromDirection();
	EXPECT_NEAR(o.heading, 16384, 8);

	// The spin also has to drop the tilt left from above and bring up back to the vertical.
	o.ForcedSpin(float3(0, 0, -1));
	EXPECT_EQ(o.heading, -32767);
	ExpectVec(o.updir, {0, 1, 0});
	ExpectVec(o.rightdir, {1, 0, 0}); // right is front x up

	// A front straight up turns about -z instead of the (then parallel) up axis.
	o.ForcedSpin(float3(0, 1, 0));
	ExpectVec(o.rightdir, {-1, 0, 0});
	ExpectVec(o.updir, {0, 0, -1});
}

TEST(SolidObject, EulerAnglesGiveAConsistentFrameHeadingAndFacing)
{
	TarnelMath::Init();
	for (const float yaw : {0.0f, 0.7f, 1.5707964f, -2.0f, 3.0f}) {
		SCOPED_TRACE(yaw);
		CPlainSolidObject o;
		// With the object at the origin and the offset purely forward, the mid position must be
		// ten times the front vector.
		o.relMidPos = float3(0, 0, 10);
		o.SetDirVectorsEuler({0, yaw, 0});
		const float3 front = o.frontdir;
		EXPECT_NEAR(front.y, 0.0f, 1e-6f);
		ExpectVec(o.updir, {0, 1, 0});
		// Built from the resulting front, so the check holds without assuming which way a positive
		// yaw turns.
		ExpectVec(o.rightdir, front.cross(o.updir));
		EXPECT_NEAR(o.heading, GetHeadingFromVector(front.x, front.z), 1);
		EXPECT_EQ(o.buildFacing, CSolidObject::GetFacingFromHeading(o.heading));
		ExpectVec(o.midPos, front * 10.0f); // the mid position follows the new frame
	}
}

TEST(SolidObject, TheSameTurnsGiveTheSameChecksum)
{
	TarnelMath::Init();
	const auto run = [] {
		// Both runs must start from the same checksum, or the second would continue from where the
		// first ended.
		CSyncChecker::NewFrame();
		CPlainSolidObject o;
		o.pos = {100, 5, 100};
		o.relMidPos = float3(1, 2, 3);
		o.SetHeading(1234);
		o.UpdateDirVectors(float3(0.1f, 1.0f, 0.05f).Normalize());
		o.SetHeadingFromDirection();
		o.SetFacingFromHeading();
		o.ForcedSpin(float3(0.6f, 0.0f, 0.8f));
		o.SetDirVectorsEuler({0.1f, 2.0f, -0.3f});
		o.Move({1, 0, 1}, true);
		return CSyncChecker::g_checksum;
	};
	// The steps above fold into a running checksum, so a result that depended on state left over
	// from the first run would make the two differ.
	EXPECT_EQ(run(), run());
}

TEST(SolidObject, OrientationWritesAreFoldedIntoTheSyncChecksum)
{
	CPlainSolidObject o;
	const uint32_t before = CSyncChecker::g_checksum;
	// Writes back the value already held, which shows that the fold hangs on the write and not on
	// a change.
	o.SetHeading(o.heading);
	const uint32_t afterHeading = CSyncChecker::g_checksum;
	EXPECT_NE(afterHeading, before) << "even an unchanged value is folded";
	o.UpdateMidAndAimPos();
	EXPECT_NE(CSyncChecker::g_checksum, afterHeading);
}

TEST(SolidObject, YardmapLookUpTurnsWithTheFacing)
{
	// A 4 x 2 definition at facing 1 stands as 2 x 4 squares.
	CRecordingSolidObject o;
	// footprint keeps the size as defined, while xsize and zsize are the size as placed, which the
	// test has to swap by hand. The yard values start at 1 so that 0 can mean no entry.
	o.footprint = {4, 2};
	o.yard = {1, 2, 3, 4, 5, 6, 7, 8};
	o.xsize = 2;
	o.zsize = 4;
	o.SetBuildFacing(1);
	o.mapPos = {10, 20};
	// Aims at the centre of a square: square (10, 23) becomes the position (84, 188).
	const auto at = [&](int sx, int sz) { return o.GetGroundBlockingMaskAtPos({sx * 8 + 4.0f, 0, sz * 8 + 4.0f}); };
	// At this facing the definition's column is 3 - z and its row is x, counted within the placed
	// footprint. Offset (0, 3) gives entry 0, and offset (1, 0) gives row 1, column 3, entry 7.
	EXPECT_EQ(at(10, 23), 1) << "m[0]";
	EXPECT_EQ(at(11, 20), 8) << "m[7]";
	EXPECT_EQ(at(12, 20), 0) << "outside the footprint";
	EXPECT_EQ(at(9, 21), 0);

	// Every facing visits each yardmap entry exactly once over the placed footprint.
	for (int f = 0; f < 4; ++f) {
		SCOPED_TRACE(f);
		o.SetBuildFacing(f);
		// Odd facings stand a quarter turn round, so the sides trade places.
		o.xsize = (f & 1) ? 2 : 4;
		o.zsize = (f & 1) ? 4 : 2;
		// Slot 0 counts look-ups that found nothing, so the expected 0 there means no square of
		// the footprint missed the yardmap.
		std::vector<int> seen(9, 0);
		for (int z = 20; z < 20 + o.zsize; ++z) {
			for (int x = 10; x < 10 + o.xsize; ++x)
				++seen[at(x, z)];
		}
		EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1}));
	}

	o.yard.clear();
	EXPECT_EQ(at(10, 20), 0) << "no yardmap";
}

TEST(SolidObject, FootprintRadii)
{
	CPlainSolidObject o;
	o.xsize = 3;
	o.zsize = 4;
	// The footprint is 24 by 32 units with a diagonal of 40, so the outer radius is 20. The next
	// line takes half the longer side, 16, times 0.5. The stretch factor is the difference of the
	// sides over their sum, 1 / 7.
	EXPECT_FLOAT_EQ(o.CalcFootPrintMinExteriorRadius(1.0f), 20.0f);
	EXPECT_FLOAT_EQ(o.CalcFootPrintMaxInteriorRadius(0.5f), 8.0f);
	EXPECT_FLOAT_EQ(o.CalcFootPrintAxisStretchFactor(), 1.0f / 7.0f);
}

TEST(SolidObject, DragStopsSlowObjectsAndNeverReversesMotion)
{
	CPlainSolidObject o;
	// The speed is about 0.0112 per frame, or 0.34 per second at 30 frames, below the 0.5 at which
	// drag simply cancels the velocity.
	o.SetVelocityAndSpeed({0.01f, 0, -0.005f});
	ASSERT_LT(o.speed.w * 30.0f, 0.5f);
	const float3 stop = o.GetDragAccelerationVec(1.2f, 1000.0f, 0.5f, 10.0f);
	EXPECT_EQ(stop, -float3(o.speed));

	// The raw friction is the negated velocity times the coefficient: 0.1 gives (-0.2, 0, 0.1). A
	// coefficient of 100 would give (-200, 0, 100) and reverse the motion, so it is capped at the
	// velocity itself.
	const struct {
		uint32_t state;
		float friction;
		float3 expected;
		const char* why;
	} cases[] = {
	    {CSolidObject::PHYS_ON_GROUND, 100.0f, {-2, 0, 1}, "friction stronger than the motion stops it, no more"},
	    {CSolidObject::PHYS_ON_GROUND, 0.1f, {-0.2f, 0, 0.1f}, "weak friction in proportion to the speed"},
	    {CSolidObject::PHYS_IN_AIR, 100.0f, {0, 0, 0}, "no friction in the air"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		o.physicalState = c.state;
		// Set again for each case, and fast enough to stay clear of the shortcut for slow objects.
		o.SetVelocityAndSpeed({2, 0, -1});
		// Without air or water the drag terms vanish; only friction is left.
		ExpectVec(o.GetDragAccelerationVec(0.0f, 0.0f, 0.0f, c.friction), c.expected, 1e-5f);
	}
}

TEST(SolidObject, VoidStateSavesAndRestoresTheCollidableBits)
{
	CRecordingSolidObject o;
	// The solid-object bit is set only among the saved bits, as if left from an earlier stay in
	// the void, while the projectile bit is live.
	o.collidableState = CSolidObject::COLL_PROJECTILES | CSolidObject::COLL_SAVED_SOLID_OBJECTS;

	EXPECT_TRUE(o.SetVoidState());
	// The second call must not save again: the live bits are already cleared, and copying them
	// would wipe the saved projectile bit.
	EXPECT_FALSE(o.SetVoidState());
	EXPECT_NE(o.physicalState & CSolidObject::PHYS_IN_VOID, 0u);
	EXPECT_EQ(o.collidableState, uint32_t(CSolidObject::COLL_SAVED_PROJECTILES))
	    << "live bits cleared; a clear bit clears its stale saved copy";
	EXPECT_TRUE(o.collisionVolume.IgnoreHits());

	EXPECT_TRUE(o.ClearVoidState());
	EXPECT_FALSE(o.ClearVoidState());
	EXPECT_EQ(o.collidableState, uint32_t(CSolidObject::COLL_PROJECTILES | CSolidObject::COLL_SAVED_PROJECTILES))
	    << "restored, saved bits kept";
	EXPECT_EQ(o.physicalState & CSolidObject::PHYS_IN_VOID, 0u);
	EXPECT_FALSE(o.collisionVolume.IgnoreHits());

	o.def.noSelect = true;
	o.UpdateVoidState(true);
	EXPECT_TRUE(o.noSelect);
	o.UpdateVoidState(false);
	EXPECT_TRUE(o.noSelect) << "an unselectable definition stays unselectable";
	o.def.noSelect = false;
	// The object is already out of the void, yet the flag must be worked out afresh, now that the
	// definition allows selection.
	o.UpdateVoidState(false);
	EXPECT_FALSE(o.noSelect);
}

TEST(SolidObject, KillLeavesTheVoidAndDealsMoreThanTheHealth)
{
	// The crush flag does not change the damage, only the weapon number passed along with it.
	const struct {
		bool crush;
		int weaponDefID;
	} cases[] = {{false, -6}, {true, -7}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.crush);
		CRecordingSolidObject o;
		o.collidableState = 0; // stays out of the blocking map when it leaves the void
		o.health = 250.0f;
		ASSERT_TRUE(o.SetVoidState());
		o.Kill(nullptr, {1, 2, 3}, c.crush);

		EXPECT_EQ(o.physicalState & CSolidObject::PHYS_IN_VOID, 0u);
		ASSERT_EQ(o.hits.size(), 1u);
		const auto& hit = o.hits[0];
		EXPECT_EQ(hit.weaponDefID, c.weaponDefID);
		EXPECT_EQ(hit.projectileID, -1);
		ExpectVec(hit.impulse, {1, 2, 3}, 0.0f);
		// Checked first because the loop below would pass without testing anything on an empty
		// list.
		ASSERT_FALSE(hit.damages.damages.empty());
		for (float d : hit.damages.damages)
			EXPECT_EQ(d, 251.0f);
		EXPECT_EQ(hit.damages.paralyzeDamageTime, 0);
		EXPECT_EQ(hit.damages.impulseFactor, 1.0f);
		EXPECT_EQ(hit.damages.craterMult, 1.0f);
	}
}

TEST_F(SolidObjectMapTest, PhysicalStateAboveAtAndBelowTheGround)
{
	const float land = CGround::GetHeightReal(LandX, MidZ);
	const float sea = CGround::GetHeightReal(SeaX, MidZ);
	// The expected states below are worked out from these exact heights, so a different terrain
	// ends the test here.
	ASSERT_EQ(land, 64.0f);
	ASSERT_EQ(sea, -100.0f);

	using S = CSolidObject;
	// The top is pos.y plus the radius: at 40 it is 50, below the land at 64, while at 60 it is 70
	// and still shows. The tolerance passed in applies to the ground and not to the water surface,
	// where 0.05 above already counts as in the air.
	const struct {
		float x, y, radius;
		uint32_t expected;
		const char* why;
	} cases[] = {
	    {LandX, 64.1f, 10, S::PHYS_ON_GROUND, "0.1 above dry ground"},
	    {LandX, 64.0f, 10, S::PHYS_ON_GROUND, "on dry ground"},
	    {LandX, 64.2f, 10, S::PHYS_IN_AIR, "0.2 above dry ground"},
	    {LandX, 40.0f, 10, S::PHYS_ON_GROUND | S::PHYS_UNDER_GROUND, "buried, top below the ground"},
	    {LandX, 60.0f, 10, S::PHYS_ON_GROUND, "sunk a little, top above the ground"},
	    {SeaX, -50.0f, 10, S::PHYS_IN_WATER | S::PHYS_UNDER_WATER, "floating submerged above the sea bed"},
	    {SeaX, 0.0f, 10, S::PHYS_IN_WATER, "on the water surface"},
	    {SeaX, 0.05f, 10, S::PHYS_IN_AIR, "a hair above the water: nothing holds it up"},
	    {SeaX, -5.0f, 10, S::PHYS_IN_WATER, "in water, top above the surface"},
	    {SeaX, 30.0f, 10, S::PHYS_IN_AIR, "above the sea"},
	    {SeaX, -100.0f, 10, S::PHYS_ON_GROUND | S::PHYS_IN_WATER | S::PHYS_UNDER_WATER, "on the sea bed"},
	    {SeaX, -130.0f, 10, S::PHYS_ON_GROUND | S::PHYS_IN_WATER | S::PHYS_UNDER_WATER | S::PHYS_UNDER_GROUND,
	     "buried under the sea bed"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CPlainSolidObject o;
		o.pos = {c.x, c.y, MidZ};
		o.radius = c.radius;
		// Starts with two bits that must survive and with contradictory ground and air bits that
		// must be worked out anew.
		o.physicalState = S::PHYS_MOVING | S::PHYS_IN_VOID | S::PHYS_ON_GROUND | S::PHYS_IN_AIR;
		o.UpdateMidAndAimPos();
		o.UpdatePhysicalState(0.1f);
		EXPECT_EQ(o.physicalState, c.expected | S::PHYS_MOVING | S::PHYS_IN_VOID) << "only bits 0 to 4 change";
	}
}

TEST_F(SolidObjectMapTest, BlockingFollowsMovesBeyondTheTolerance)
{
	CPlainSolidObject o;
	o.xsize = o.zsize = 2;
	o.footprint = {2, 2};
	o.pos = {LandX, 64.0f, MidZ};
	o.Block();
	ASSERT_NE(o.physicalState & CSolidObject::PHYS_BLOCKING, 0u);
	EXPECT_TRUE(CellHolds(o.pos, &o));

	// Within the tolerance nothing is re-entered: the recorded position stays.
	o.pos.x += 0.00001f;
	// Near 80 neighbouring floats are about 0.0000076 apart, so the position really has changed,
	// though by less than the tolerance.
	o.Block();
	EXPECT_EQ(o.groundBlockPos.x, LandX);

	const float3 old = o.pos;
	// Four squares is more than the footprint's two, so the old and new cells do not overlap, and
	// x = 112 is still on the flat land.
	o.Move({32, 0, 0}, true);
	o.Block();
	// No UnBlock came before, so Block itself had to take the object out of its old cells.
	EXPECT_EQ(o.groundBlockPos, o.pos);
	EXPECT_TRUE(CellHolds(o.pos, &o));
	EXPECT_FALSE(CellHolds(old, &o));

	o.UnBlock();
	EXPECT_EQ(o.physicalState & CSolidObject::PHYS_BLOCKING, 0u);
	EXPECT_FALSE(CellHolds(o.pos, &o));

	// High in the air the footprint is off the ground; without solid collisions nothing blocks.
	o.pos.y = 200.0f;
	o.Block();
	EXPECT_EQ(o.physicalState & CSolidObject::PHYS_BLOCKING, 0u);
	// Back on the ground, so that the missing solid-collision bit is the one reason left for not
	// blocking.
	o.pos.y = 64.0f;
	o.collidableState &= ~uint32_t(CSolidObject::COLL_SOLID_OBJECTS);
	o.Block();
	EXPECT_EQ(o.physicalState & CSolidObject::PHYS_BLOCKING, 0u);
}

TEST_F(SolidObjectMapTest, VoidStateLeavesAndReentersTheBlockingMap)
{
	CPlainSolidObject o;
	o.pos = {LandX, 64.0f, MidZ};
	o.Block();
	ASSERT_TRUE(CellHolds(o.pos, &o));

	ASSERT_TRUE(o.SetVoidState());
	EXPECT_FALSE(CellHolds(o.pos, &o));
	EXPECT_EQ(o.physicalState & CSolidObject::PHYS_BLOCKING, 0u);

	// Block refuses an object whose solid-collision bit is clear, so the collidable bits have to
	// be restored before the object can enter the map again.
	ASSERT_TRUE(o.ClearVoidState());
	EXPECT_TRUE(CellHolds(o.pos, &o));
}
