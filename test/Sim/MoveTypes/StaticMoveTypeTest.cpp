/*
 * Checks that a static mover sets its unit on its support in SlowUpdate, leaves a carried unit at
 * its height and ignores move orders. The tests call the mover directly on spawned units without
 * running frames, so what they read back comes from those calls alone.
 */
#include "Sim/MoveTypes/StaticMoveType.h"

#include "MoveTypeTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
class StaticMoveTypeTest : public CMoveTypeWorldTest {};
} // namespace

TEST_F(StaticMoveTypeTest, SlowUpdateRestsTheUnitOnItsSupport)
{
	struct Case {
		const char* what;
		const char* def;
		float3 pos;
		bool inWater;
		float expectedY; // NaN: the terrain height
	};
	const float Land = std::numeric_limits<float>::quiet_NaN();
	const Case cases[] = {
	    {"floater deep in the water", "buoy", float3(100.0f, -15.0f, 100.0f), true, -5.0f},
	    {"floater near the surface", "buoy", float3(120.0f, -1.0f, 100.0f), true, -5.0f},
	    {"floater on land", "buoy", float3(600.0f, 30.0f, 100.0f), false, Land},
	    {"building above the ground", "post", float3(600.0f, 50.0f, 300.0f), false, Land},
	    {"building below the ground", "post", float3(700.0f, -3.0f, 300.0f), false, Land},
	};
	for (const Case& c : cases) {
		CUnit* u = SpawnAt(c.def, float3(c.pos.x, GroundHeight, c.pos.z));
		ASSERT_NE(u, nullptr);
		u->Move(c.pos, false);
		// The water bit is forced both ways, so the case picks the branch whatever state spawning
		// and Move left behind.
		if (c.inWater)
			u->physicalState |= CSolidObject::PHYS_IN_WATER;
		else
			u->physicalState &= ~static_cast<uint32_t>(CSolidObject::PHYS_IN_WATER);

		u->moveType->SlowUpdate();
		// NaN compares unequal even to itself, hence isnan. Both water cases expect -5, one rising
		// from -15 and one sinking from -1, so the starting height must not matter.
		const float expected = std::isnan(c.expectedY) ? Ground(c.pos.x, c.pos.z) : c.expectedY;
		EXPECT_FLOAT_EQ(u->pos.y, expected) << c.what;
		EXPECT_EQ(u->pos.x, c.pos.x) << c.what;
		EXPECT_EQ(u->pos.z, c.pos.z) << c.what;
	}
}

TEST_F(StaticMoveTypeTest, CarriedUnitsKeepTheirHeight)
{
	CUnit* carrier = SpawnAt("fighter", float3(600.0f, 80.0f, 600.0f));
	CUnit* post = Spawn("post", 600.0f, 600.0f);
	post->Move(float3(600.0f, 70.0f, 600.0f), false);
	// The pointer is set by hand, so it is the one difference between the two SlowUpdate calls: 70
	// is kept with it, the terrain height is taken without it.
	post->transporter = carrier;
	post->moveType->SlowUpdate();
	EXPECT_FLOAT_EQ(post->pos.y, 70.0f);
	post->transporter = nullptr;
	post->moveType->SlowUpdate();
	EXPECT_FLOAT_EQ(post->pos.y, Ground(600.0f, 600.0f));
}

TEST_F(StaticMoveTypeTest, MoveOrdersHaveNoEffect)
{
	CUnit* post = Spawn("post", 600.0f, 600.0f);
	AMoveType* mt = post->moveType;
	// Failed serves as a marker that an order taking effect would be likely to overwrite.
	mt->progressState = AMoveType::Failed;
	const float3 goal = mt->goalPos;
	const float speed = mt->maxSpeed;
	const float3 pos = post->pos;

	mt->StartMoving(float3(100.0f, 0.0f, 100.0f), 8.0f);
	mt->StartMoving(float3(100.0f, 0.0f, 100.0f), 8.0f, 2.0f);
	mt->KeepPointingTo(post, 100.0f, true);
	mt->SetMaxSpeed(5.0f);
	mt->StopMoving(true, true, true);

	EXPECT_EQ(mt->progressState, AMoveType::Failed);
	EXPECT_EQ(mt->goalPos, goal);
	EXPECT_EQ(mt->maxSpeed, speed);
	EXPECT_FALSE(mt->Update());
	EXPECT_EQ(float3(post->pos), pos);
}
