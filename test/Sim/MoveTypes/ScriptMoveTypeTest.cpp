/*
 * Tests the move type that takes over a unit while a script controls it. The fixture puts one tank
 * under script control, and the tests set velocities, limits or flags on it, step it with Update
 * and compare the unit's position, speed and blocking. A recorder collects the notifications, and
 * its answer can hand the unit back to its normal move type in the middle of an update.
 */
#include "Sim/MoveTypes/ScriptMoveType.h"

#include "Map/MapInfo.h"
#include "MoveTypeTestUtil.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"

#include <gtest/gtest.h>

namespace {
class ScriptMoveTypeTest : public CMoveTypeWorldTest {
protected:
	void SetUp() override
	{
		CMoveTypeWorldTest::SetUp();
		unit = Spawn("tank", 300.0f, 300.0f);
		ASSERT_NE(unit, nullptr);
		unit->EnableScriptMoveType();
		// The cast holds only once script control is enabled, as that call replaces the unit's
		// move type. The pointer must be fetched again whenever control ends and restarts.
		smt = static_cast<CScriptMoveType*>(unit->moveType);
	}
	void TearDown() override
	{
		unit->DisableScriptMoveType();
		CMoveTypeWorldTest::TearDown();
	}

	float Gravity() const { return mapInfo->map.gravity; }

	CMoveEventRecorder events;
	CUnit* unit = nullptr;
	CScriptMoveType* smt = nullptr;
};
} // namespace

TEST_F(ScriptMoveTypeTest, DefaultsMoveNothing)
{
	const float3 start = unit->pos;
	EXPECT_FALSE(smt->useHeading);
	for (int frame = 0; frame < 3; ++frame)
		EXPECT_FALSE(smt->Update());
	EXPECT_EQ(float3(unit->pos), start);
	EXPECT_TRUE(Sim::registry.Has<MoveTypes::GeneralMoveType>(unit->entityReference));
}

TEST_F(ScriptMoveTypeTest, GravityAccumulatesAndDragResetsIt)
{
	const float g = Gravity();
	ASSERT_LT(g, 0.0f);

	struct Case {
		float drag;
		float expectedDrop[3]; // in units of g, after frames 1 to 3
	};
	// Gravity joins the speed before the step and drag acts after it. Without drag the speeds are
	// g, 2g and 3g, so the drops add up to 1, 3 and 6. Full drag clears the speed after each step,
	// so every frame adds one g: 1, 2, 3.
	const Case cases[] = {{0.0f, {1.0f, 3.0f, 6.0f}}, {1.0f, {1.0f, 2.0f, 3.0f}}};
	for (const Case& c : cases) {
		smt->SetPhysics(float3(300.0f, 200.0f, 300.0f), float3(), float3());
		smt->oldPos = unit->pos;
		smt->gravityFactor = 1.0f;
		smt->drag = c.drag;
		for (int frame = 0; frame < 3; ++frame) {
			EXPECT_TRUE(smt->Update());
			EXPECT_NEAR(unit->pos.y, 200.0f + g * c.expectedDrop[frame], 1e-4f) << c.drag << " frame " << frame;
		}
		// Without drag the unit keeps falling faster; with full drag it starts from rest each frame.
		EXPECT_NEAR(unit->speed.y, (c.drag == 0.0f) ? 3.0f * g : 0.0f, 1e-5f) << c.drag;
	}
}

TEST_F(ScriptMoveTypeTest, GroundTrackingLiftsAndCanStopTheUnit)
{
	for (const bool stop : {false, true}) {
		events.notified.clear();
		// One step takes the unit from 40 to 10, below the floor of about 10 + 5 = 15, so it is
		// lifted there. Its vertical speed becomes zero either way, but velVec survives unless
		// groundStop is set.
		smt->SetPhysics(float3(300.0f, 40.0f, 300.0f), float3(0.0f, -30.0f, 0.0f), float3());
		smt->trackGround = true;
		smt->groundOffset = 5.0f;
		smt->groundStop = stop;
		smt->SetRotationVelocity(float3(0.0f, 0.01f, 0.0f));

		smt->Update();
		EXPECT_FLOAT_EQ(unit->pos.y, CGround::GetHeightReal(300.0f, 300.0f) + 5.0f) << stop;
		EXPECT_EQ(unit->speed.y, 0.0f) << stop;
		if (stop) {
			EXPECT_EQ(smt->velVec, float3());
			EXPECT_EQ(smt->rotVel, float3());
			// The notification goes out in the same frame.
			ASSERT_EQ(events.notified.size(), 1u);
			EXPECT_EQ(events.notified[0], std::make_pair(unit->id, int(CScriptMoveType::NotifyHitGround)));
		} else {
			EXPECT_EQ(smt->velVec, float3(0.0f, -30.0f, 0.0f));
			EXPECT_TRUE(events.notified.empty());
		}
	}
}

TEST_F(ScriptMoveTypeTest, LimitsNotifyEveryFrameAndOnlyStopWhenAsked)
{
	// The unit stands at x = 300, already past this limit, so it is reported in both frames
	// without moving. Until limitsStop is set, it is not pulled back.
	smt->maxs.x = 250.0f;
	smt->trackLimits = true;
	for (int frame = 0; frame < 2; ++frame)
		smt->Update();
	EXPECT_FLOAT_EQ(unit->pos.x, 300.0f);
	EXPECT_EQ(events.notified, (std::vector<std::pair<int, int>>(2, {unit->id, CScriptMoveType::NotifyHitLimit})));

	smt->limitsStop = true;
	smt->SetVelocity(float3(3.0f, 0.0f, 1.0f));
	// The unit is pulled back to 250 and loses its speed along x, the axis that broke the limit;
	// the speed along z stays.
	smt->Update();
	EXPECT_FLOAT_EQ(unit->pos.x, 250.0f);
	EXPECT_EQ(unit->speed.x, 0.0f);
	EXPECT_EQ(unit->speed.z, 1.0f);
}

TEST_F(ScriptMoveTypeTest, NotificationAnsweredTrueEndsScriptControl)
{
	// Read before the update, since this is the move type that must be back in place once the
	// notification is answered with true.
	AMoveType* normal = unit->prevMoveType;
	smt->maxs.x = 250.0f;
	smt->trackLimits = true;
	events.onNotify = [](const CUnit*, int) { return true; };

	EXPECT_FALSE(smt->Update());
	EXPECT_FALSE(unit->UsingScriptMoveType());
	EXPECT_EQ(unit->moveType, normal);
	EXPECT_EQ(events.notified.size(), 1u);
	// The script move type unblocked the unit on its way out.
	EXPECT_EQ(unit->physicalState & CSolidObject::PHYS_BLOCKING, 0u);

	// TearDown ends script control, so it is switched on again here, and smt is renewed because
	// the old script move type is no longer in use.
	unit->EnableScriptMoveType();
	smt = static_cast<CScriptMoveType*>(unit->moveType);
}

TEST_F(ScriptMoveTypeTest, RelativeVelocityFollowsTheUnitsAxes)
{
	struct Case {
		float3 relVel;
		float3 expectedStep;
	};
	// Facing +z, the unit's right is world -x: a relative x of 1 moves it along +x.
	const Case cases[] = {{float3(0.0f, 0.0f, 1.0f), float3(0.0f, 0.0f, 1.0f)},
	                      {float3(1.0f, 0.0f, 0.0f), float3(1.0f, 0.0f, 0.0f)},
	                      {float3(0.0f, 2.0f, 0.0f), float3(0.0f, 2.0f, 0.0f)}};
	for (const Case& c : cases) {
		smt->SetRelativeVelocity(c.relVel);
		EXPECT_TRUE(smt->useRelVel);
		const float3 before = unit->pos;
		smt->Update();
		EXPECT_EQ(float3(unit->pos) - before, c.expectedStep) << c.relVel.str();
	}
	// A zero vector also switches relative movement off, so the next update has nothing to apply
	// and returns false.
	smt->SetRelativeVelocity(float3());
	EXPECT_FALSE(smt->useRelVel);
	EXPECT_FALSE(smt->Update());
}

TEST_F(ScriptMoveTypeTest, NoBlockingTakesTheUnitOffTheBlockingMap)
{
	// 16 is two squares, so the update has to block the unit at its new place.
	smt->SetVelocity(float3(16.0f, 0.0f, 0.0f));
	smt->Update();
	EXPECT_EQ(groundBlockingObjectMap.GroundBlocked(unit->pos), unit);

	smt->SetNoBlocking(true);
	// Both changes of the flag act at once, without waiting for an update, and an update in
	// between must not put the unit back on the map.
	EXPECT_EQ(groundBlockingObjectMap.GroundBlocked(unit->pos), nullptr);
	smt->Update();
	EXPECT_EQ(groundBlockingObjectMap.GroundBlocked(unit->pos), nullptr);

	smt->SetNoBlocking(false);
	EXPECT_EQ(groundBlockingObjectMap.GroundBlocked(unit->pos), unit);
}

TEST_F(ScriptMoveTypeTest, MoveOrdersHaveNoEffect)
{
	const float3 goal = smt->goalPos;
	const AMoveType::ProgressState state = smt->progressState;
	const float speed = smt->maxSpeed;
	const float wanted = smt->maxWantedSpeed;

	// Both forms of StartMoving, with and without a speed, must leave the goal and progress alone,
	// as must the calls that follow.
	smt->StartMoving(float3(900.0f, 0.0f, 900.0f), 8.0f);
	smt->StartMoving(float3(900.0f, 0.0f, 900.0f), 8.0f, 3.0f);
	smt->SetGoal(float3(800.0f, 0.0f, 800.0f));
	smt->SetMaxSpeed(9.0f);
	smt->SetWantedMaxSpeed(9.0f);
	smt->StopMoving(true, true, true);

	EXPECT_EQ(smt->goalPos, goal);
	EXPECT_EQ(smt->progressState, state);
	EXPECT_EQ(smt->maxSpeed, speed);
	EXPECT_EQ(smt->maxWantedSpeed, wanted);
}
