// Hovering aircraft: their state changes and stops, circling and attacking
// around a target, a transport waiting at its goal, the vertical speed on a
// collision course, the heading, the script's move rate, crashing, the
// physics step at rest and the map edges.
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Records/Command.h"
#include "System/Log/LogCapture.h"

#include <cmath>

namespace {
using State = AAirMoveType::AircraftState;
using Fly = CHoverAirMoveType::FlyState;

/// The angle at c between a and b, in radians.
float AngleAt(const float3& c, const float3& a, const float3& b)
{
	// Height is dropped, so the angle is the one seen on the map from above. The clamp is needed
	// because rounding can push the dot product of two unit vectors just past 1, where acos
	// returns NaN.
	const float3 u = float3(a.x - c.x, 0.0f, a.z - c.z).SafeNormalized();
	const float3 v = float3(b.x - c.x, 0.0f, b.z - c.z).SafeNormalized();
	return std::acos(std::clamp(u.dot(v), -1.0f, 1.0f));
}
} // namespace

class CHoverTest : public CAirWorldTest {
protected:
	/// A flying gunship hovering exactly at its wanted height over (x, z).
	CUnit* SpawnHovering(const char* def, float x, float z, int team = 0)
	{
		CUnit* u = SpawnFlying(def, x, z, team);
		CHoverAirMoveType* mt = Hover(u);
		// Placed at ground height plus wantedHeight, and then given its own position as goal, the
		// aircraft starts with neither a climb nor a trip pending. Whatever a test sees afterwards
		// comes from its own calls.
		u->Move(float3(x, AAMTGetGroundHeightAW(x, z) + mt->wantedHeight, z), false);
		mt->SetGoal(u->pos, 0.0f);
		return u;
	}
};

TEST_F(CHoverTest, StatesOfHoveringAircraftFollowTheirRules)
{
	CUnit* heli = SpawnAir("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(heli);
	// SetState alone changes only the state here: the physical flying bit stays clear. Takeoff()
	// and StartMoving() below go through the Takeoff state instead.
	mt->SetState(State::Flying);
	EXPECT_EQ(mt->aircraftState, State::Flying) << "straight from landed, without a take-off";
	EXPECT_EQ(heli->physicalState & CSolidObject::PHYS_FLYING, 0u) << "no UnBlock, no flying bit";

	CUnit* other = SpawnAir("gunship", 700.0f, 600.0f);
	Hover(other)->Takeoff();
	EXPECT_EQ(Hover(other)->aircraftState, State::Takeoff);
	CUnit* third = SpawnAir("gunship", 800.0f, 600.0f);
	Hover(third)->StartMoving(float3(900.0f, 0.0f, 900.0f), 8.0f);
	EXPECT_EQ(Hover(third)->aircraftState, State::Takeoff);

	// Crashing is final. The three states tried after it leave it in place, so code that calls
	// SetState can't rescue a crashing aircraft.
	mt->SetState(State::Crashing);
	for (const State s : {State::Flying, State::Landed, State::Hovering})
		mt->SetState(s);
	EXPECT_EQ(mt->aircraftState, State::Crashing);
}

TEST_F(CHoverTest, AStopLandsOnlyWhenTheAircraftMayLand)
{
	const struct {
		bool autoLand, dontLand;
		State expected;
	} cases[] = {
	    {true, false, State::Landing},
	    {true, true, State::Hovering},
	    {false, false, State::Hovering},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.autoLand << c.dontLand);
		CHoverAirMoveType* mt = Hover(SpawnHovering("gunship", 600.0f, 600.0f));
		mt->autoLand = c.autoLand;
		mt->dontLand = c.dontLand;
		mt->StopMoving();
		// The state is read after one Update, so the decision to land or to stay hovering has to
		// fall within a single frame of the stop.
		mt->Update();
		EXPECT_EQ(mt->aircraftState, c.expected);
	}
}

TEST_F(CHoverTest, PointingAgainAtTheSameTargetChangesNothing)
{
	CUnit* heli = SpawnHovering("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(heli);
	mt->SetState(State::Flying);
	const float3 target(700.0f, GroundHeight, 650.0f);
	mt->KeepPointingTo(target, 115.0f, false);
	EXPECT_EQ(mt->flyState, Fly::Circling);
	// The goal distance is the given distance less 15: 115 gives 100. Further down, a distance of
	// 15 gives 0.
	EXPECT_FLOAT_EQ(mt->goalDistance, 100.0f);
	const float3 goal = mt->goalPos;

	// The aircraft is shifted by 20 first, so that a restart would show: goalPos would then have x
	// = 620 instead of 600. Both offsets below count from the first target, 7 being inside the
	// tolerance of 8 and 9 outside it.
	heli->Move(float3(620.0f, heli->pos.y, 600.0f), false);
	mt->KeepPointingTo(target + float3(7.0f, 0.0f, 0.0f), 115.0f, false);
	EXPECT_EQ(mt->goalPos, goal) << "within 8 of the target and the same distance";
	mt->KeepPointingTo(target + float3(9.0f, 0.0f, 0.0f), 115.0f, true);
	EXPECT_EQ(mt->goalPos, float3(heli->pos)) << "a new target restarts from where it is";
	EXPECT_EQ(mt->flyState, Fly::Attacking);

	mt->KeepPointingTo(target, 15.0f, false);
	EXPECT_EQ(mt->goalDistance, 0.0f);
	mt->SetGoal(heli->pos, 3.0f);
	EXPECT_EQ(mt->maxDrift, 16.0f) << "the goal tolerance never falls below 16";
}

TEST_F(CHoverTest, CirclingRepositionsAQuarterPiAroundAfter101FramesAndAttacksDodge)
{
	CUnit* heli = SpawnHovering("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(heli);
	// The target lies 100 away along z, which is exactly the goal distance that 115 yields, so the
	// aircraft is already on its circle.
	const float3 target(600.0f, GroundHeight, 700.0f);
	mt->KeepPointingTo(target, 115.0f, false);
	AI(heli)->inCommand = CMD_ATTACK; // as the attack that points it there: else it stops
	ASSERT_TRUE(mt->airStrafe);
	for (int i = 0; i < 100; ++i) {
		mt->UpdateFlying();
		// Only x and z are pinned. The height is copied from the goal itself, so it may change
		// from frame to frame.
		ASSERT_EQ(mt->goalPos, float3(600.0f, mt->goalPos.y, 600.0f)) << "frame " << i;
	}
	// The position is taken before the 101st step, since the new goal is turned around the target
	// from there. The turn is pi/4, and the goal stays 100 from the target.
	const float3 before = heli->pos;
	mt->UpdateFlying();
	EXPECT_NEAR(AngleAt(target, before, mt->goalPos), 0.7853982f, 0.01f);
	EXPECT_NEAR(math::sqrt((mt->goalPos - target).SqLength2D()), 100.0f, 0.01f);
	EXPECT_EQ(mt->waitCounter, 0);

	// A shift of 50 is well beyond the tolerance of 8, so this counts as a new target, and the
	// dodge comes on the very next step without the wait of circling.
	mt->KeepPointingTo(target + float3(50.0f, 0.0f, 0.0f), 115.0f, true);
	const float3 here = heli->pos;
	mt->UpdateFlying();
	const float a = AngleAt(mt->circlingPos, here, mt->goalPos);
	// A dodge has a range of angles, 0.6 to 1.2 radians, not one value. AngleAt has no sign, so a
	// dodge to either side passes.
	EXPECT_GE(a, 0.6f - 0.01f);
	EXPECT_LE(a, 1.2f + 0.01f);
}

TEST_F(CHoverTest, ATransportAtItsGoalWaitsWhileLoadingAndRestoresItsHeight)
{
	CUnit* lifter = SpawnHovering("lifter", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(lifter);
	CMobileCAI* cai = AI(lifter);
	const struct {
		bool loading;
		int waited;
		State state;
		bool heightRestored;
	} cases[] = {
	    {false, 0, State::Landing, true}, // nothing to wait for: it lands at once
	    {true, 54, State::Hovering, false},
	    {true, 59, State::Hovering, false},
	    {true, 60, State::Hovering, true}, // the 61st frame of waiting
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.waited);
		cai->commandQue.clear();
		if (c.loading)
			cai->commandQue.push_back(Command(CMD_LOAD_UNITS, 0, float3(900.0f, 0.0f, 900.0f)));
		cai->inCommand = 0;
		// One aircraft runs through all the rows, and the first leaves it landing. State, goal,
		// height and counter must therefore be set again each time.
		mt->SetState(State::Flying);
		mt->SetGoal(lifter->pos, 0.0f);
		mt->forceHeading = c.loading; // else hovering restores the height by itself
		// The extra 5 makes a restored height visible: the two heights are equal afterwards only
		// if the step reset wantedHeight.
		mt->wantedHeight = mt->orgWantedHeight + 5.0f;
		lifter->Move(float3(600.0f, AAMTGetGroundHeightAW(600.0f, 600.0f) + mt->wantedHeight, 600.0f), false);
		mt->waitCounter = c.waited;
		mt->UpdateFlying();
		EXPECT_EQ(mt->aircraftState, c.state);
		EXPECT_EQ(mt->wantedHeight == mt->orgWantedHeight, c.heightRestored);
	}
}

TEST_F(CHoverTest, OnACollisionCourseTheLowerAircraftDivesAndTheHigherClimbs)
{
	CUnit* a = SpawnHovering("gunship", 600.0f, 600.0f);
	CUnit* b = SpawnHovering("gunship", 600.0f, 700.0f);
	CHoverAirMoveType* mt = Hover(a);
	const struct {
		float otherDy;     // b's height above a
		float heightBelow; // a's height below its wanted height
		float vy;          // a's vertical speed after the step
		const char* why;
	} cases[] = {
	    {20.0f, 10.0f, -1.5f * mt->accRate, "the lower aims 30 lower: 10 below becomes 20 above"},
	    {-20.0f, 40.0f, 0.7f * mt->accRate, "the higher aims 50 higher: climbs though only 40 below"},
	    {-20.0f, -40.0f, 0.7f * mt->accRate, "and even 40 above its wanted height"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		b->Move(float3(600.0f, a->pos.y + c.otherDy, 700.0f), false);
		// Aircraft a is given a speed of +3 along z and b gets -3 from 100 further on, so they
		// close head-on.
		b->SetVelocityAndSpeed(float3(0.0f, 0.0f, -3.0f));
		mt->collisionState = AAirMoveType::CollisionState::Direct;
		mt->lastCollidee = b;
		// A negative heightBelow puts the aircraft above its wanted height. In the last row it is
		// 40 above, but aiming 50 higher leaves it 10 below, so it climbs.
		const float hg = mt->wantedHeight - c.heightBelow;
		// The speed passed in has no vertical part, so each result is the change of one step from
		// level flight and doesn't add up over the rows.
		mt->UpdateVerticalSpeed(float4(0.0f, 0.0f, 3.0f, 3.0f), hg, 0.0f);
		EXPECT_FLOAT_EQ(a->speed.y, c.vy);
	}
}

TEST_F(CHoverTest, TheHeadingTurnsByWholeHeadingUnitsOnly)
{
	CUnit* heli = SpawnHovering("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(heli);
	const short start = heli->heading;
	// The wanted heading is 10000 units away, more than either turn rate, so the target never cuts
	// a turn short. The cast wraps the sum into the 16-bit heading range.
	mt->wantedHeading = static_cast<short>(start + 10000);
	mt->turnRate = 0.9f;
	mt->UpdateHeading();
	EXPECT_EQ(heli->heading, start) << "below 1 it never turns";
	mt->turnRate = 600.7f;
	mt->UpdateHeading();
	EXPECT_EQ(heli->heading, static_cast<short>(start + 600));
}

TEST_F(CHoverTest, TheMoveRateCountsThirdsOfTheTopSpeed)
{
	CUnit* heli = SpawnHovering("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(heli);
	const float top = mt->maxSpeed;
	const struct {
		float speed;
		State state;
		int rate;
	} cases[] = {
	    {0.3f * top, State::Flying, 0},  {0.5f * top, State::Flying, 1}, {0.7f * top, State::Flying, 2},
	    {2.0f * top, State::Flying, 2},  {0.0f, State::Landing, 1},      {0.0f, State::Flying, 0},
	};
	// The rate is three times the share of the top speed, cut to a whole number and capped at 2:
	// 0.5 gives 1.5 and so 1, while 2.0 gives 6 and so 2. Landing yields 1 even at a standstill.
	for (const auto& c : cases) {
		mt->aircraftState = c.state;
		heli->SetVelocityAndSpeed(float3(c.speed, 0.0f, 0.0f));
		mt->UpdateMoveRate();
		EXPECT_EQ(mt->lastMoveRate, c.rate) << c.speed;
	}

	CLogCapture capture;
	mt->aircraftState = State::Flying;
	// Starting from 2 shows that the 1 expected below was set by this call. With speed and top
	// speed both 0 there is no share to compute, which is what gets logged.
	mt->lastMoveRate = 2;
	mt->maxSpeed = 0.0f;
	heli->SetVelocityAndSpeed(ZeroVector);
	mt->UpdateMoveRate();
	EXPECT_EQ(mt->lastMoveRate, 1);
	ASSERT_EQ(capture.Records().size(), 1u);
	EXPECT_NE(capture.Records()[0].text.find("[UpdateMoveRate] Unit(id=" + std::to_string(heli->id) +
	                                         ", def=gunship). Incorrect inputs to CalcScriptMoveRate(0.000000, "
	                                         "0.000000, 3.000000), sanitized to 2"),
	          std::string::npos)
	    << capture.Records()[0].text;
}

TEST_F(CHoverTest, ACrashingAircraftTurnsToTheSideItsIdChooses)
{
	for (int i = 0; i < 2; ++i) {
		CUnit* heli = SpawnHovering("gunship", 500.0f + 100.0f * i, 600.0f);
		CHoverAirMoveType* mt = Hover(heli);
		// At a height of 400 a single Update can't bring it to the ground, so the aircraft is
		// still alive when the heading is checked.
		heli->Move(float3(heli->pos.x, 400.0f, 600.0f), false);
		mt->SetState(State::Crashing);
		const float s = ((heli->id & 1) != 0) ? 1.0f : -1.0f;
		// The right vector is read before Update, because that step may already turn the aircraft.
		// An odd id steers along it, an even id the opposite way.
		const float3 right = heli->rightdir;
		mt->Update();
		EXPECT_EQ(mt->wantedHeight, 0.0f);
		EXPECT_EQ(mt->wantedHeading, GetHeadingFromVector(s * right.x, s * right.z)) << heli->id;
		EXPECT_FALSE(heli->isDead);
	}
}

TEST_F(CHoverTest, APhysicsStepAtRestStaysFiniteAndTheMapEdgePushesBack)
{
	CUnit* heli = SpawnHovering("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* mt = Hover(heli);
	mt->accRate = 0.0f; // as a saved game or a member write may leave it
	mt->decRate = 0.0f;
	mt->wantedSpeed = ZeroVector;
	heli->SetVelocityAndSpeed(ZeroVector);
	mt->UpdateAirPhysics();
	// With no acceleration and no difference in speed, a ratio of the two would be 0 / 0. The
	// resulting NaN would spread from the speed into the position.
	EXPECT_TRUE(std::isfinite(heli->speed.x) && std::isfinite(heli->speed.z));
	EXPECT_EQ(heli->speed.x, 0.0f);

	heli->Move(float3(-5.0f, heli->pos.y, float3::maxzpos + 5.0f), false);
	// The call reports a collision although no other aircraft is involved. Each axis outside the
	// map is moved 0.6 inward per call, so 5 outside becomes 4.4, and x and z are handled in the
	// same call.
	EXPECT_TRUE(mt->HandleCollisions(false));
	EXPECT_FLOAT_EQ(heli->pos.x, -4.4f);
	EXPECT_FLOAT_EQ(heli->pos.z, float3::maxzpos + 4.4f);
}
