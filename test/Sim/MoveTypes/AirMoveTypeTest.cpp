// The aircraft base: landing goals and their reservation, a landed aircraft
// settling on the terrain, the look-out for units ahead and the choice of the
// smoothed height mesh.
#include "Map/MapInfo.h"
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Records/Command.h"

namespace {
using State = AAirMoveType::AircraftState;
using Collision = AAirMoveType::CollisionState;
} // namespace

TEST_F(CAirWorldTest, LandAtTakesTheBrakingDistanceAndNeverLessThanTheUnitSize)
{
	CUnit* plane = SpawnFlying("fighter", 600.0f, 600.0f);
	AAirMoveType* air = Air(plane);
	const float r = std::max(plane->radius, 10.0f);

	air->LandAt(float3(700.0f, GroundHeight, 700.0f), -1.0f);
	const float brake = air->BrakingDistance(air->maxSpeed, air->decRate);
	EXPECT_EQ(air->aircraftState, State::Landing);
	EXPECT_FLOAT_EQ(air->landRadiusSq, std::max(brake * brake, r * r));
	EXPECT_EQ(air->reservedLandingPos, float3(700.0f, GroundHeight, 700.0f));
	EXPECT_NEAR(air->wantedHeight, 0.0f, 0.01f) << "the spot lies on the ground";
	EXPECT_NE(groundBlockingObjectMap.GroundBlocked(float3(700.0f, 0.0f, 700.0f)), nullptr)
	    << "the spot is reserved on the blocking map";

	air->LandAt(float3(800.0f, GroundHeight + 30.0f, 800.0f), 4.0f);
	EXPECT_FLOAT_EQ(air->landRadiusSq, r * r) << "a tiny radius gives the unit's own size";
	EXPECT_NEAR(air->wantedHeight, 30.0f, 0.01f);
	EXPECT_EQ(plane->pos.x, 600.0f) << "the aircraft itself stays where it is";
}

TEST_F(CAirWorldTest, LandAtWhileLandingReplacesTheSpotWithoutAStateChange)
{
	CUnit* heli = SpawnFlying("gunship", 600.0f, 600.0f);
	CHoverAirMoveType* hover = Hover(heli);
	hover->LandAt(float3(700.0f, GroundHeight, 700.0f), 10000.0f);
	ASSERT_EQ(hover->aircraftState, State::Landing);
	hover->waitCounter = 7; // every state change resets it
	hover->LandAt(float3(900.0f, GroundHeight + 5.0f, 900.0f), 40000.0f);
	EXPECT_EQ(hover->waitCounter, 7);
	EXPECT_EQ(hover->reservedLandingPos, float3(900.0f, GroundHeight + 5.0f, 900.0f));
	EXPECT_FLOAT_EQ(hover->landRadiusSq, 40000.0f);
	EXPECT_NEAR(hover->wantedHeight, 5.0f, 0.01f);
}

TEST_F(CAirWorldTest, ALandedAircraftSettlesOnTheGroundUnlessItIsBeingBuilt)
{
	CUnit* plane = SpawnAir("glider", 600.0f, 600.0f);
	AAirMoveType* air = Air(plane);
	plane->Move(float3(600.0f, 90.0f, 600.0f), false);

	plane->beingBuilt = true;
	air->UpdateLanded();
	EXPECT_EQ(plane->pos, float3(600.0f, 90.0f, 600.0f)) << "its builder may be a tall platform";

	plane->beingBuilt = false;
	// Each frame starts from at least the ground and falls by at most the gravity gathered,
	// so once down it stays within one gravity step of the ground.
	const float g = mapInfo->map.gravity;
	for (int i = 0; i < 200; ++i)
		air->UpdateLanded();
	for (int i = 0; i < 10; ++i) {
		air->UpdateLanded();
		const float ground = AAMTGetGroundHeightAW(plane->pos.x, plane->pos.z);
		EXPECT_GE(plane->pos.y, ground + g - 0.001f);
		EXPECT_LE(plane->pos.y, ground + 0.001f);
	}
}

TEST_F(CAirWorldTest, TheLookOutFindsFlyersOnThePathAndOtherUnitsOnlyNearby)
{
	CUnit* plane = SpawnFlying("fighter", 700.0f, 700.0f);
	AAirMoveType* air = Air(plane);
	const float y = plane->pos.y;

	CUnit* far = SpawnFlying("glider", 700.0f, 850.0f);
	CUnit* near = SpawnFlying("glider", 705.0f, 760.0f);
	far->Move(float3(700.0f, y, 850.0f), false);
	near->Move(float3(705.0f, y, 760.0f), false);
	quadField.MovedUnit(far);
	quadField.MovedUnit(near);
	air->CheckForCollision();
	EXPECT_EQ(air->collisionState, Collision::Direct);
	EXPECT_EQ(air->lastCollidee, near) << "the closer flyer along the path";

	air->collide = false;
	far->Move(float3(950.0f, y, 950.0f), false);
	near->Move(float3(980.0f, y, 950.0f), false);
	quadField.MovedUnit(far);
	quadField.MovedUnit(near);
	air->CheckForCollision();
	EXPECT_EQ(air->collisionState, Collision::Direct) << "with collide off the last result stays";
	EXPECT_EQ(air->lastCollidee, near);

	air->collide = true;
	CUnit* tank = SpawnSeen("rover", 700.0f, 720.0f, 0);
	tank->Move(float3(700.0f, y, 720.0f), false);
	quadField.MovedUnit(tank);
	air->CheckForCollision();
	EXPECT_EQ(air->collisionState, Collision::Nearby) << "a ground unit straight ahead is never direct";
	EXPECT_EQ(air->lastCollidee, tank);

	air->DependentDied(near);
	EXPECT_EQ(air->lastCollidee, tank) << "another object's death changes nothing";
	air->DependentDied(tank);
	EXPECT_EQ(air->lastCollidee, nullptr);
	EXPECT_EQ(air->collisionState, Collision::None);
}

TEST_F(CAirWorldTest, TheSmoothMeshIsUsedOnlyInFlightAndAwayFromTransportGoals)
{
	CUnit* heli = SpawnAir("lifter", 600.0f, 600.0f);
	CHoverAirMoveType* hover = Hover(heli);
	hover->useSmoothMesh = true;
	const struct {
		State state;
		bool expected;
	} cases[] = {
	    {State::Landed, false},  {State::Flying, true},   {State::Landing, false},
	    {State::Takeoff, false}, {State::Hovering, true}, {State::Crashing, false},
	};
	for (const auto& c : cases) {
		hover->aircraftState = c.state;
		EXPECT_EQ(hover->UseSmoothMesh(), c.expected) << static_cast<int>(c.state);
	}
	hover->aircraftState = State::Flying;
	hover->landRadiusSq = 100.0f;
	hover->goalPos = heli->pos + float3(150.0f, 0.0f, 0.0f);
	AI(heli)->commandQue.push_back(Command(CMD_LOAD_UNITS, 0, heli->pos));
	EXPECT_FALSE(hover->UseSmoothMesh()) << "150 is closer than 2 x 100";
	hover->goalPos = heli->pos + float3(250.0f, 0.0f, 0.0f);
	EXPECT_TRUE(hover->UseSmoothMesh());
	hover->useSmoothMesh = false;
	EXPECT_FALSE(hover->UseSmoothMesh());
}
