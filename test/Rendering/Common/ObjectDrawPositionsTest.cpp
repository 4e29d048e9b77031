/*
 * Keeps a record of the drawn position for each unit, feature and projectile of a small test world
 * and checks it against the simulation. Records come and go through the render events, so the
 * tests create and delete objects and look at the records without adding any by hand. Interpolate
 * then fills the records with a blend of the previous and the current frame's transform, and Find
 * hands them out by object. The fixture must build the world before the position table and drop
 * the table first.
 */
#include "Rendering/Common/ObjectDrawPositions.h"

#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Projectiles/ProjectileTestUtil.h"
#include "Sim/Units/UnitHandler.h"
#include "System/TarnelMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {
class ObjectDrawPositionsTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CFeatureWorldTest::SetUp();
		// Made after the world: building it starts the event bus afresh.
		positions = std::make_unique<CObjectDrawPositions>();
	}
	void TearDown() override
	{
		// The table listens to the world's events, so it goes while the world still stands.
		positions.reset();
		CFeatureWorldTest::TearDown();
	}

	static void ExpectNear(const float3& a, const float3& b)
	{
		EXPECT_NEAR(a.x, b.x, 1e-4f);
		EXPECT_NEAR(a.y, b.y, 1e-4f);
		EXPECT_NEAR(a.z, b.z, 1e-4f);
	}

	std::unique_ptr<CObjectDrawPositions> positions;
};
} // namespace

TEST_F(ObjectDrawPositionsTest, TheRenderEventsAddAndDropTheRecords)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f);
	CFeature* rock = Place("rock", 500.0f, 300.0f);
	CTestProjectile* shot = NewProjectile<CTestProjectile>(float3(100.0f, 50.0f, 100.0f), float3(), true);
	ASSERT_TRUE(tank != nullptr && rock != nullptr && shot != nullptr);
	EXPECT_NE(positions->Find(tank), nullptr);
	EXPECT_NE(positions->Find(rock), nullptr);
	ASSERT_NE(positions->Find(shot), nullptr);
	EXPECT_EQ(positions->Find(shot)->pos, float3(100.0f, 50.0f, 100.0f)) << "at its current position before any update";
	EXPECT_EQ(positions->Size(), 3u);

	// A reloaded game announces its objects again: still one record each.
	tank->PostLoad();
	EXPECT_EQ(positions->Size(), 3u);

	unitHandler->DeleteUnit(tank);
	featureHandler->DeleteFeature(rock);
	RunFrames(1);
	shot->Delete();
	projectileHandler.Update();
	EXPECT_EQ(positions->Size(), 0u);
	EXPECT_EQ(positions->Find(tank), nullptr);
}

TEST_F(ObjectDrawPositionsTest, InterpolationRunsFromThePreviousFrameByTheTimeOffset)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f);
	CUnit* other = Spawn("tank", 600.0f, 300.0f);
	ASSERT_TRUE(tank != nullptr && other != nullptr);
	// A frame later: a move in the creation frame moves the previous transform along.
	++gs->frameNum;
	// Stores the current place as the previous frame's. The Move after it then changes only the
	// current one, which leaves a known distance to blend over.
	tank->UpdatePrevFrameTransform();
	const float3 from = tank->pos;
	tank->Move(float3(8.0f, 0.0f, -4.0f), true);
	const float3 to = tank->pos;
	// The tank moves without turning, so this offset is the same at both ends and must hold at
	// each blend between them.
	const float3 midOffset = float3(tank->midPos) - to;
	ASSERT_NE(midOffset, float3()) << "the model lifts the mid position";

	// The offset is held between 0 and 1. With the move of (8, 0, -4), 0.25 gives (2, 0, -1) from
	// the start. NaN compares false with both limits, so it needs a rule of its own and counts as
	// 1.
	const struct {
		float timeOffset;
		float expected;
		const char* why;
	} cases[] = {
	    {0.0f, 0.0f, "at the previous frame's transform"},
	    {0.25f, 0.25f, "a quarter of the way"},
	    {1.0f, 1.0f, "at the current transform"},
	    {-0.5f, 0.0f, "no earlier than the previous frame"},
	    {1.5f, 1.0f, "never ahead of the simulation"},
	    {std::numeric_limits<float>::quiet_NaN(), 1.0f, "no offset at all: the current transform"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		positions->Interpolate(c.timeOffset);
		const SDrawPosition* at = positions->Find(tank);
		ASSERT_NE(at, nullptr);
		ExpectNear(at->pos, from + (to - from) * c.expected);
		ExpectNear(at->midPos, at->pos + midOffset);
		// The second tank never moved, so its record must stay put at each offset.
		ExpectNear(positions->Find(other)->pos, other->pos);
	}
}

TEST_F(ObjectDrawPositionsTest, ARemovedRecordLeavesTheOthersTheirOwn)
{
	std::vector<CUnit*> tanks;
	for (int i = 0; i < 4; ++i)
		tanks.push_back(Spawn("tank", 200.0f + 100.0f * i, 300.0f));
	// The two earliest records go, the later one first. If records are moved to close a gap, a
	// lookup that still used an old index would now find another tank's record or none.
	unitHandler->DeleteUnit(tanks[1]);
	unitHandler->DeleteUnit(tanks[0]);
	// An offset of 1 gives the current transform, so the survivors can be compared with their
	// simulated positions.
	positions->Interpolate(1.0f);
	ASSERT_EQ(positions->Size(), 2u);
	for (int i = 2; i < 4; ++i) {
		ASSERT_NE(positions->Find(tanks[i]), nullptr);
		EXPECT_EQ(positions->Find(tanks[i])->pos, tanks[i]->pos);
	}
}
