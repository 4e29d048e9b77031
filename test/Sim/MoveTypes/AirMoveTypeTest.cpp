// The aircraft base: landing goals and their reservation, a landed aircraft
// settling on the terrain, the look-out for units ahead and the choice of the
// smoothed height mesh.
#include "Map/MapInfo.h"
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Records/Command.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {
using State = AAirMoveType::AircraftState;
using Collision = AAirMoveType::CollisionState;
} // namespace

// LandAt takes its radius already squared: a negative one asks for the braking distance, and one
// below the aircraft's own size squared is raised to that size. The goal's height above the ground
// becomes wantedHeight.
TEST_F(CAirWorldTest, LandAtTakesTheBrakingDistanceAndNeverLessThanTheUnitSize)
{
	CUnit* plane = SpawnFlying("fighter", 600.0f, 600.0f);
	AAirMoveType* air = Air(plane);
	// A radius under 10 counts as 10, so the floor of landRadiusSq is at least 10 x 10 = 100. The
	// 4 passed in the second call lies below that whatever the model's size.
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
	// 40000 is 200 squared and comes through unchanged only while it exceeds the gunship's own
	// size squared. The 7 in waitCounter would be lost if this call went through a state change.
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
	// These frames go unchecked so that the fall from 90 can end; the ten after them measure the
	// aircraft at rest.
	for (int i = 0; i < 200; ++i)
		air->UpdateLanded();
	for (int i = 0; i < 10; ++i) {
		air->UpdateLanded();
		const float ground = AAMTGetGroundHeightAW(plane->pos.x, plane->pos.z);
		// Gravity is negative, so ground + g is the lower bound, one step below the surface. The
		// ground is read again under the current x and z, so sideways drift does no harm.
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
	// The quad field is told after each Move, since the look-out takes its candidates from there
	// and would otherwise search by the old places.
	quadField.MovedUnit(far);
	quadField.MovedUnit(near);
	air->CheckForCollision();
	EXPECT_EQ(air->collisionState, Collision::Direct);
	EXPECT_EQ(air->lastCollidee, near) << "the closer flyer along the path";

	air->collide = false;
	// Both gliders leave the path before the call, so a search that still ran would change the
	// result. Keeping Direct and near shows that none took place.
	far->Move(float3(950.0f, y, 950.0f), false);
	near->Move(float3(980.0f, y, 950.0f), false);
	quadField.MovedUnit(far);
	quadField.MovedUnit(near);
	air->CheckForCollision();
	EXPECT_EQ(air->collisionState, Collision::Direct) << "with collide off the last result stays";
	EXPECT_EQ(air->lastCollidee, near);

	air->collide = true;
	CUnit* tank = SpawnSeen("rover", 700.0f, 720.0f, 0);
	// At the fighter's height and 20 ahead of it, the rover is on the path and within the nearby
	// distance, so only its not being a flyer keeps the answer from Direct.
	tank->Move(float3(700.0f, y, 720.0f), false);
	quadField.MovedUnit(tank);
	air->CheckForCollision();
	EXPECT_EQ(air->collisionState, Collision::Nearby) << "a ground unit straight ahead is never direct";
	EXPECT_EQ(air->lastCollidee, tank);

	// The glider was the collidee until the rover replaced it, so a notice of its death must not
	// clear the current one. The second notice clears pointer and state together. Both are sent by
	// hand; neither unit really dies.
	air->DependentDied(near);
	EXPECT_EQ(air->lastCollidee, tank) << "another object's death changes nothing";
	air->DependentDied(tank);
	EXPECT_EQ(air->lastCollidee, nullptr);
	EXPECT_EQ(air->collisionState, Collision::None);
}

TEST_F(CAirWorldTest, TheLookOutListensForTheDeathOfExactlyTheUnitItLastFound)
{
	CUnit* plane = SpawnFlying("fighter", 700.0f, 700.0f);
	AAirMoveType* air = Air(plane);
	const float y = plane->pos.y;
	CUnit* a = SpawnFlying("glider", 705.0f, 760.0f);
	CUnit* b = SpawnFlying("glider", 700.0f, 850.0f);
	const auto place = [](CUnit* u, float x, float y, float z) {
		u->Move(float3(x, y, z), false);
		quadField.MovedUnit(u);
	};
	place(a, 705.0f, y, 760.0f);
	place(b, 700.0f, y, 850.0f);
	// Counting the entries, rather than looking for one, exposes a double registration: listening
	// again when the same unit is found twice would give 2.
	const auto times = [&](const CUnit* u) {
		const std::vector<CObject*>& l = u->GetListeners(DependenceType::CollisionWarning);
		return std::count(l.begin(), l.end(), static_cast<CObject*>(air));
	};
	const auto listening = [&] { return air->GetListening(DependenceType::CollisionWarning); };

	// Each step: where a and b fly, and the unit the look-out then names.
	const struct {
		float3 a, b;
		const CUnit* found;
		const char* why;
	} steps[] = {
	    {{705.0f, y, 760.0f}, {700.0f, y, 850.0f}, a, "the closer flyer"},
	    {{705.0f, y, 761.0f}, {700.0f, y, 850.0f}, a, "found again, it is listened to once"},
	    {{1500.0f, y, 1500.0f}, {700.0f, y, 850.0f}, b, "the first one left: only the other"},
	    {{1500.0f, y, 1500.0f}, {1600.0f, y, 1500.0f}, nullptr, "both left: none"},
	    {{705.0f, y, 760.0f}, {1600.0f, y, 1500.0f}, a, "back again"},
	};
	// The order of the steps matters, since each checks the change from the unit found before: a
	// to a, a to b, b to none, none to a.
	for (const auto& s : steps) {
		SCOPED_TRACE(s.why);
		place(a, s.a.x, s.a.y, s.a.z);
		place(b, s.b.x, s.b.y, s.b.z);
		air->CheckForCollision();
		ASSERT_EQ(air->lastCollidee, s.found);
		EXPECT_EQ(times(a), (s.found == a) ? 1 : 0);
		EXPECT_EQ(times(b), (s.found == b) ? 1 : 0);
		const std::vector<CObject*> expected = (s.found != nullptr)
		                                           ? std::vector<CObject*>{const_cast<CUnit*>(s.found)}
		                                           : std::vector<CObject*>{};
		EXPECT_EQ(listening(), expected);
	}
}

TEST_F(CAirWorldTest, TheLookOutsPlaceFilterKeepsEveryUnitBesideTheAircraft)
{
	// The nearby test reads mid positions, the filter only base points: a unit whose mid
	// offset reaches far from its base point, turned or tilted towards the aircraft, has its
	// base point well beyond the test's distance and must still be kept.
	CUnit* plane = SpawnFlying("fighter", 1000.0f, 1000.0f);
	const AAirMoveType::LookoutNear look = {plane->midPos, plane->radius};
	CUnit* tank = SpawnSeen("rover", 1400.0f, 1400.0f, 0);
	// The distance of the nearby test, twice the sum of both radii, so that the factor f puts the
	// mid position just inside its edge (0.999), on it (1) or just outside (1.001).
	const float near = (tank->radius + plane->radius) * 2.0f;
	const struct {
		float3 rel;
		float3 angles;
	} shapes[] = {
	    {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},     {{0.0f, 60.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
	    {{0.0f, 0.0f, 90.0f}, {0.0f, 0.0f, 0.0f}},    {{-70.0f, 0.0f, 0.0f}, {0.0f, 1.1f, 0.0f}},
	    {{25.0f, -40.0f, 80.0f}, {0.6f, -2.3f, 0.4f}}, {{0.0f, 0.0f, 150.0f}, {1.4f, 3.0f, -0.9f}},
	};
	const float3 bearings[] = {{1.0f, 0.0f, 0.0f},  {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f},   {0.0f, 0.0f, -1.0f},
	                           {0.0f, 1.0f, 0.0f},  {0.0f, -1.0f, 0.0f}, {0.6f, 0.0f, -0.8f},  {-0.48f, 0.6f, 0.64f}};
	int nearCases = 0;
	int refusedFar = 0;
	for (std::size_t si = 0; si < std::size(shapes); ++si) {
		const auto& shape = shapes[si];
		// Offset and orientation come first, because the mid position is then recomputed from
		// both. Without that last call the offset measured in the loop would belong to the
		// previous shape.
		tank->SetRelMidPos(shape.rel);
		tank->SetDirVectorsEuler(shape.angles);
		tank->UpdateMidAndAimPos();
		for (std::size_t bi = 0; bi < std::size(bearings); ++bi) {
			const float3& b = bearings[bi];
			for (const float f : {0.0f, 0.5f, 0.999f, 1.0f, 1.001f, 6.0f, 20.0f}) {
				// The mid position f times the test's distance off the aircraft's along b.
				const float3 offset = float3(tank->midPos) - float3(tank->pos);
				// Move sets the base point, so the offset is subtracted from the wanted mid
				// position. In the third shape the mid lies 90 from the base, so the base can be
				// as far as near + 90 away while the unit still counts as near.
				tank->Move(look.midPos + b * (near * f) - offset, false);
				const bool isNear = AAirMoveType::LastNear({tank}, plane, look.midPos) == tank;
				const bool kept = AAirMoveType::MayBeNear(CQuadField::RayPlaceOf(tank), &look);
				// The check goes one way: the filter may keep a unit that is not near, but a near
				// one it refused would be lost to the exact test.
				if (isNear) {
					++nearCases;
					EXPECT_TRUE(kept) << "shape " << si << " bearing " << bi << " at " << f;
				}
				const float3 base = float3(tank->pos) - look.midPos;
				if (base.Length() > 3.0f * (near + CQuadField::RayPlaceOf(tank).midReach)) {
					++refusedFar;
					EXPECT_FALSE(kept) << "far off at " << f;
				}
			}
		}
	}
	// Three of the seven factors lie below 1, which makes 3 x 6 shapes x 8 bearings = 144
	// placements inside the distance. The floor of 100 catches a loop that tests next to nothing.
	EXPECT_GT(nearCases, 100) << "the cases meet the nearby test";
	EXPECT_GT(refusedFar, 20) << "the filter refuses units that stand far off";

	// Unless it has no number to go by.
	CQuadField::RayPlace place = CQuadField::RayPlaceOf(tank);
	// With an infinite or NaN value no distance can be compared, so the filter has to keep the
	// unit. One field is odd at a time: midReach returns to 0 before radius changes, and radius is
	// restored for the next round.
	for (const float odd : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
		place.midReach = odd;
		EXPECT_TRUE(AAirMoveType::MayBeNear(place, &look)) << odd;
		place.midReach = 0.0f;
		place.radius = odd;
		EXPECT_TRUE(AAirMoveType::MayBeNear(place, &look)) << odd;
		place.radius = tank->radius;
	}
}

TEST_F(CAirWorldTest, TheLookOutNamesTheLastNearUnitOfTheWideSearch)
{
	// Among several ground units beside the aircraft, lifted so their mid positions come
	// near, the one the look-out names is the last of the wide search's order.
	CUnit* plane = SpawnFlying("fighter", 1000.0f, 1000.0f);
	AAirMoveType* air = Air(plane);
	std::vector<CUnit*> crowd;
	for (int i = 0; i < 24; ++i) {
		const float x = 900.0f + 40.0f * static_cast<float>(i % 6);
		const float z = 940.0f + 45.0f * static_cast<float>(i / 6);
		CUnit* u = SpawnSeen("rover", x, z, 0);
		u->SetRelMidPos(float3(0.0f, plane->pos.y - u->pos.y - 10.0f * static_cast<float>(i % 3), 0.0f));
		u->UpdateMidAndAimPos();
		crowd.push_back(u);
	}
	int named = 0;
	for (int turn = 0; turn < 16; ++turn) {
		// 4096 is a sixteenth of the 65536 heading steps, or 22.5 degrees, so 16 turns make a full
		// circle; from turn 8 on the short wraps to negative. The direction vectors must follow,
		// as the search centre depends on frontdir.
		plane->SetHeading(static_cast<short>(turn * 4096));
		plane->UpdateDirVectors(false, false, 0.0f);
		plane->UpdateMidAndAimPos();
		air->CheckForCollision();
		QuadFieldQuery whole;
		quadField.GetUnitsExact(whole, AAirMoveType::LookoutCentre(plane->midPos, plane->frontdir),
		                        AAirMoveType::LookoutRadius);
		// Taken from the full search in its own order, so narrowing inside CheckForCollision must
		// not change which near unit comes last.
		CUnit* expected = AAirMoveType::LastNear(*whole.units, plane, plane->midPos);
		EXPECT_EQ(air->lastCollidee, expected) << "heading " << turn;
		named += static_cast<int>(expected != nullptr);
	}
	EXPECT_GT(named, 8) << "most headings meet a near unit";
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
		// Writing the field directly skips SetState, so each state is tested without the effects
		// of a transition. No command is queued yet, so no transport goal interferes.
		hover->aircraftState = c.state;
		EXPECT_EQ(hover->UseSmoothMesh(), c.expected) << static_cast<int>(c.state);
	}
	hover->aircraftState = State::Flying;
	hover->landRadiusSq = 100.0f;
	hover->goalPos = heli->pos + float3(150.0f, 0.0f, 0.0f);
	// The load command stays queued for the checks that follow. In the last one the goal is still
	// 250 away, where the mesh was just in use, so the flag alone turns it off.
	AI(heli)->commandQue.push_back(Command(CMD_LOAD_UNITS, 0, heli->pos));
	EXPECT_FALSE(hover->UseSmoothMesh()) << "150 is closer than 2 x 100";
	hover->goalPos = heli->pos + float3(250.0f, 0.0f, 0.0f);
	EXPECT_TRUE(hover->UseSmoothMesh());
	hover->useSmoothMesh = false;
	EXPECT_FALSE(hover->UseSmoothMesh());
}
