// Fixed-wing aircraft: what construction draws and decides, the tuning keys,
// the braking distance, the control law, stunned and manoeuvring flight, the
// state changes, the landing spot and the collision response.
#include "Map/MapInfo.h"
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Sim/World/GroundBlockingObjectMap.h"

#include <cmath>

namespace {
using State = AAirMoveType::AircraftState;

// Passes one float by address under the key made from the name. The result tells whether the mover
// accepted it, which the tuning test needs for good and refused values alike.
bool SetNumber(AMoveType* mt, const char* key, float v)
{
	return mt->SetMemberValue(AMoveType::MemberKey(key), &v);
}
} // namespace

TEST_F(CAirWorldTest, OnlyArmedNonBombersAreFightersAndLoopBack)
{
	const struct {
		const char* def;
		bool fighter;
	} cases[] = {{"fighter", true}, {"bomber", false}, {"glider", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.def);
		const CStrafeAirMoveType* mt = Strafe(SpawnAir(c.def, 600.0f, 600.0f));
		EXPECT_EQ(mt->isFighter, c.fighter);
		// Bomber and glider ask for loop-backs too and must still end up without them, so the
		// definition's wish alone is not enough.
		EXPECT_EQ(mt->loopbackAttack, c.fighter) << "every definition here asks for loop-backs";
	}
}

TEST_F(CAirWorldTest, AircraftOfOneTypeDifferWithinTheirRandomRanges)
{
	const struct {
		const char* def;
		float heightSpread; // the random height term's scale
	} cases[] = {{"fighter", 2.0f}, {"bomber", 1.0f}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.def);
		const UnitDef* ud = Def(c.def);
		// Both aircraft share one definition, so a difference between them can come only from the
		// random draws made per aircraft.
		const CStrafeAirMoveType* a = Strafe(SpawnAir(c.def, 600.0f, 600.0f));
		const CStrafeAirMoveType* b = Strafe(SpawnAir(c.def, 700.0f, 600.0f));
		EXPECT_NE(a->maxRudder, b->maxRudder);
		EXPECT_NE(a->wantedHeight, b->wantedHeight);
		EXPECT_NE(a->crashAileron, b->crashAileron);
		for (const CStrafeAirMoveType* mt : {a, b}) {
			const struct {
				float value, base;
			} factors[] = {{mt->maxRudder, ud->maxRudder},
			               {mt->maxElevator, ud->maxElevator},
			               {mt->maxAileron, ud->maxAileron},
			               {mt->accRate, ud->maxAcc}};
			for (const auto& f : factors) {
				// The random factor lies between 0.99 and 1.01; the extra 0.9999 and 1.0001 leave
				// room for float rounding at the ends.
				EXPECT_GE(f.value, f.base * 0.99f * 0.9999f);
				EXPECT_LE(f.value, f.base * 1.01f * 1.0001f);
			}
			const float cruise = 1.5f * ud->wantedHeight;
			// The band is lopsided and scales with the spread: a fighter may lie from 9 below to
			// just under 21 above 1.5 times its defined height, a bomber from 4.5 below to just
			// under 10.5 above.
			EXPECT_GE(mt->wantedHeight, cruise - 4.5f * c.heightSpread);
			EXPECT_LT(mt->wantedHeight, cruise + 10.5f * c.heightSpread);
			EXPECT_EQ(mt->orgWantedHeight, mt->wantedHeight);
			// The sign is free but the size is not: a crashing aircraft gets a clear roll to one
			// side, while its rudder may be close to zero.
			EXPECT_GT(std::fabs(mt->crashAileron), 0.25f);
			EXPECT_LE(std::fabs(mt->crashAileron), 1.0f);
			EXPECT_GE(mt->crashRudder, -0.5f);
			EXPECT_LT(mt->crashRudder, 0.5f);
		}
	}
}

TEST_F(CAirWorldTest, TuningKeysStoreTheirValuesAndRefuseNonNumbers)
{
	CStrafeAirMoveType* mt = Strafe(SpawnAir("fighter", 600.0f, 600.0f));
	// The member is an integer, so 2.9 is accepted and cut to 2. A refused value must leave that 2
	// in place.
	EXPECT_TRUE(SetNumber(mt, "maneuverBlockTime", 2.9f));
	EXPECT_EQ(mt->maneuverBlockTime, 2);
	EXPECT_FALSE(SetNumber(mt, "maneuverBlockTime", 1e30f)) << "would overflow the flight steps";
	EXPECT_EQ(mt->maneuverBlockTime, 2);
	// Zero is accepted but raised to the floor, so a true result does not mean the number was
	// stored as given. The key also differs from the member it sets, decRate.
	EXPECT_TRUE(SetNumber(mt, "maxDec", 0.0f));
	EXPECT_FLOAT_EQ(mt->decRate, AAirMoveType::MinRate) << "rates keep the floor construction keeps";
	EXPECT_TRUE(SetNumber(mt, "wantedHeight", 150.0f));
	EXPECT_EQ(mt->orgWantedHeight, 150.0f);

	const float before = mt->maxBank;
	EXPECT_FALSE(SetNumber(mt, "maxBank", NAN));
	EXPECT_FALSE(SetNumber(mt, "maxSpeed", INFINITY));
	EXPECT_FALSE(SetNumber(mt, "turnRate", 1.0f)) << "a key of the hovering kind";
	EXPECT_EQ(mt->maxBank, before);
	EXPECT_TRUE(std::isfinite(mt->maxSpeed));
	EXPECT_EQ(mt->GetMemberKind(AMoveType::MemberKey("loopbackAttack")), AMoveType::MemberKind::Flag);
	EXPECT_EQ(mt->GetMemberKind(AMoveType::MemberKey("maxRudder")), AMoveType::MemberKind::Number);
}

TEST_F(CAirWorldTest, BrakingDistanceMatchesTheDecayAndStaysFiniteWithoutDrag)
{
	CStrafeAirMoveType* mt = Strafe(SpawnAir("fighter", 600.0f, 600.0f));
	const float rate = 0.1f;
	const float v0 = 8.0f;
	// The distance flown frame by frame while drag and the rate take the speed away.
	float v = v0, flown = 0.0f;
	// Ends because the rate takes at least 0.1 a frame: from 8 that is 80 frames at most, fewer
	// with drag. The last step, which would go below zero, adds no distance.
	while (v > 0.0f) {
		v = v * mt->invDrag - rate;
		if (v > 0.0f)
			flown += v;
	}
	EXPECT_NEAR(mt->BrakingDistance(v0, rate), flown, 0.05f * flown + 1.0f);

	mt->invDrag = 1.0f; // reachable: a slow aircraft with a strong engine has no drag left
	// Without drag the distance is the plain v²/2a: 64 / 0.2 = 320. With a rate of 0 as well
	// nothing slows the aircraft and that formula would divide by zero, yet the result must stay
	// finite.
	EXPECT_FLOAT_EQ(mt->BrakingDistance(v0, rate), v0 * v0 / (2.0f * rate));
	EXPECT_TRUE(std::isfinite(mt->BrakingDistance(v0, 0.0f)));
}

TEST_F(CAirWorldTest, TheControlLawYawsOnlyHighEnoughAndNudgesTowardAGoalBehind)
{
	SControlSurfaceInputs in;
	// The fourth component carries the length of the first three, so both must be changed
	// together. The right vector below is front cross up, which gives -x for a front along +z.
	in.speed = float4(0.0f, 0.0f, 5.0f, 5.0f);
	in.front = float3(0.0f, 0.0f, 1.0f);
	in.up = UpVector;
	in.right = float3(-1.0f, 0.0f, 0.0f);
	in.groundHeight = 10.0f;
	in.wantedHeight = 100.0f;
	in.bodyLimits = float3(0.0f, 0.45f, 0.8f);
	in.controlLimits = float3(0.004f, 0.01f, 0.015f);
	in.enabled = float3(1.0f, 0.0f, 0.0f);
	// Ground is at 10, so the plain limit is 25: a height of 20 gives no rudder and 30 gives the
	// full 0.6. The nudge of 0.006 is a hundredth of that; it breaks the tie when the goal is
	// exactly behind and goalDotRight is 0, which favours neither side.
	const struct {
		float y;
		float goalDotRight, goalDotFront;
		int attacking;
		float rudder;
		const char* why;
	} cases[] = {
	    {20.0f, 1.0f, -1.0f, 0, 0.0f, "below ground + 15 no rudder, goal behind or not"},
	    {30.0f, 1.0f, 1.0f, 0, 0.6f, "above ground + 15 full rudder, blended"},
	    {40.0f, 1.0f, 1.0f, 1, 0.0f, "attacking doubles the height needed"},
	    {60.0f, 1.0f, 1.0f, 1, 0.6f, "and above it yaws"},
	    {30.0f, 0.0f, -1.0f, 0, 0.006f, "zero goal-right with the goal behind nudges"},
	    {30.0f, 0.0f, 1.0f, 0, 0.0f, "the same goal ahead does not"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		in.pos = float3(500.0f, c.y, 500.0f);
		in.goalDotRight = c.goalDotRight;
		in.goalDotFront = c.goalDotFront;
		in.attacking = c.attacking;
		const float3 out = GetControlSurfaceAngles(in);
		EXPECT_NEAR(out.x, c.rudder, 1e-6f);
		EXPECT_EQ(out.y, 0.0f) << "disabled axes stay at 0";
		EXPECT_EQ(out.z, 0.0f);
	}
}

TEST_F(CAirWorldTest, AStunnedAircraftKeepsItsSurfacesWithoutThrustOrTurning)
{
	CUnit* plane = SpawnFlying("fighter", 700.0f, 700.0f);
	CStrafeAirMoveType* mt = Strafe(plane);
	plane->SetVelocityAndSpeed(float3(0.0f, 0.0f, 5.0f));
	// Elevator and aileron hold two different values, so a shift or swap of the slots would show
	// in slot 0. The rudder holds the same value twice, so the 0 expected there has to come from a
	// reset.
	mt->lastElevatorPos = {0.5f, 0.1f};
	mt->lastAileronPos = {-0.3f, 0.2f};
	mt->lastRudderPos = {0.7f, 0.7f};
	plane->stunned = true;
	const float3 front = plane->frontdir;
	mt->Update();
	EXPECT_EQ(mt->lastElevatorPos[0], 0.5f);
	EXPECT_EQ(mt->lastAileronPos[0], -0.3f);
	EXPECT_EQ(mt->lastRudderPos[0], 0.0f);
	EXPECT_EQ(float3(plane->frontdir), front) << "the turn step is skipped";
	EXPECT_LE(plane->speed.z, 5.0f) << "no thrust";
}

TEST_F(CAirWorldTest, ALoopEndsHighAboveTheTerrain)
{
	CUnit* plane = SpawnFlying("fighter", 700.0f, 700.0f);
	CStrafeAirMoveType* mt = Strafe(plane);
	plane->SetVelocityAndSpeed(float3(0.0f, 0.0f, 8.0f));
	// The drawn height is random, so it is replaced by a fixed one. The two positions, 50 and 4.2
	// * 50 = 210 above the ground, then lie on either side of the height that ends the loop.
	mt->wantedHeight = 50.0f;
	plane->Move(float3(700.0f, GroundHeight + 50.0f, 700.0f), false);
	mt->maneuverState = 1;
	mt->UpdateManeuver();
	EXPECT_EQ(mt->maneuverState, 1) << "at the wanted height the loop goes on";
	plane->Move(float3(700.0f, GroundHeight + 4.2f * mt->wantedHeight, 700.0f), false);
	mt->UpdateManeuver();
	EXPECT_EQ(mt->maneuverState, 0);
}

TEST_F(CAirWorldTest, FixedWingStatesFollowTheirRules)
{
	// The steps build on one another: each call starts from the state the one before left. The
	// second request for Flying succeeds because the aircraft is by then in Takeoff and no longer
	// landed.
	CUnit* plane = SpawnAir("fighter", 700.0f, 700.0f);
	CStrafeAirMoveType* mt = Strafe(plane);
	mt->SetState(State::Flying);
	EXPECT_EQ(mt->aircraftState, State::Takeoff) << "a landed aircraft always takes off first";
	EXPECT_NE(plane->physicalState & CSolidObject::PHYS_FLYING, 0u);
	mt->StopMoving();
	EXPECT_EQ(mt->aircraftState, State::Takeoff) << "only flying and landing aircraft stop";

	mt->SetState(State::Flying);
	mt->StartMoving(float3(950.0f, 0.0f, 950.0f), 8.0f);
	EXPECT_EQ(mt->aircraftState, State::Flying);
	mt->StopMoving();
	EXPECT_EQ(mt->aircraftState, State::Landing) << "autoLand set, dontLand not";
	mt->StartMoving(float3(950.0f, 0.0f, 950.0f), 8.0f);
	EXPECT_EQ(mt->aircraftState, State::Takeoff);

	mt->SetState(State::Crashing);
	// Taken after the change to Crashing, so the loop shows that a refused state leaves the
	// physical bits alone as well as the state itself.
	const uint32_t bits = plane->physicalState;
	for (const State s : {State::Flying, State::Landed, State::Landing, State::Takeoff}) {
		mt->SetState(s);
		EXPECT_EQ(mt->aircraftState, State::Crashing);
		EXPECT_EQ(plane->physicalState, bits);
	}
}

TEST_F(CAirWorldTest, ALandingSpotNeedsDryOrSafeWaterAndAFreeFootprint)
{
	CUnit* plane = SpawnFlying("fighter", 700.0f, 700.0f);
	CStrafeAirMoveType* mt = Strafe(plane);
	const float3 land(800.0f, 0.0f, 700.0f);
	const float3 sea(100.0f, 0.0f, 700.0f);

	const float3 spot = mt->FindLandingPos(land);
	// An x of -1 is the answer for no spot found. On success the search also leaves the squared
	// distance from the aircraft to the spot in landRadiusSq.
	ASSERT_NE(spot.x, -1.0f);
	EXPECT_FLOAT_EQ(mt->landRadiusSq, spot.SqDistance(plane->pos));

	mt->canSubmerge = true;
	mapInfo->water.damage = 0.0f;
	EXPECT_NE(mt->FindLandingPos(sea).x, -1.0f) << "safe water for an aircraft that can submerge";
	mapInfo->water.damage = 10.0f;
	EXPECT_EQ(mt->FindLandingPos(sea).x, -1.0f) << "damaging water, even for submersibles";
	// Back to harmless water, so the refusal below can only be put down to the bunker.
	mapInfo->water.damage = 0.0f;

	// The bunker stands at the aircraft's x and z, 100 away from the requested point, and still
	// turns the request that succeeded at the start into a refusal.
	CUnit* bunker = SpawnSeen("bunker", 700.0f, 700.0f, 0);
	ASSERT_NE(bunker, nullptr);
	EXPECT_EQ(mt->FindLandingPos(land).x, -1.0f) << "the aircraft's own footprint is blocked";
}

TEST_F(CAirWorldTest, FixedWingCollisionsSplitOverlapsAndPushBackIntoTheMap)
{
	CUnit* a = SpawnFlying("glider", 700.0f, 700.0f);
	CUnit* b = SpawnFlying("glider", 710.0f, 700.0f);
	// Equal heights leave x as the only axis of separation, so the push can be checked on x alone.
	// The quad field has to be told of the move to find b at its new place.
	b->Move(float3(710.0f, a->pos.y, 700.0f), false);
	quadField.MovedUnit(b);
	CStrafeAirMoveType* mt = Strafe(a);
	ASSERT_EQ(a->mass, b->mass);
	const float overlap = a->radius + b->radius - 10.0f;

	// HandleCollisions skips an aircraft that has hardly moved since oldPos; a far-off oldPos
	// makes the first call do its work.
	mt->oldPos = float3(0.0f, 0.0f, 0.0f);
	EXPECT_TRUE(mt->HandleCollisions(true));
	// Equal masses share the overlap evenly. With radii of 20, for example, it is 30, so a goes to
	// 685 and b to 725, exactly 40 apart.
	EXPECT_NEAR(a->pos.x, 700.0f - overlap * 0.5f, 1e-3f);
	EXPECT_NEAR(b->pos.x, 710.0f + overlap * 0.5f, 1e-3f);

	EXPECT_TRUE(mt->HandleCollisions(true)) << "the push moved it";
	EXPECT_NEAR(a->pos.x, 700.0f - overlap * 0.5f, 1e-3f) << "apart now";
	EXPECT_FALSE(mt->HandleCollisions(true)) << "it has not moved since";
	a->Move(float3(0.05f, 0.0f, 0.0f), true); // within the tolerance at 700 (0.07)
	EXPECT_FALSE(mt->HandleCollisions(true));

	// The jump is far beyond the tolerance, so the call is not skipped, and z 500 takes a well
	// away from b. The push into the map has to work with the flag false too.
	a->Move(float3(-3.0f, a->pos.y, 500.0f), false);
	EXPECT_TRUE(mt->HandleCollisions(false));
	EXPECT_FLOAT_EQ(a->pos.x, -1.5f) << "1.5 back a frame, however far out";
}
