// Steering a unit's motion from Lua: move and landing goals, crashing aircraft
// and the bits they keep, the physical-state bits game code may add, and the
// clamped impulse.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/MoveTypes/AAirMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"

// Sends goals, crash orders, state bits and impulses from Lua and checks the fields they change on
// the unit or its move type. Names given to the units by Name are the handles the snippets use.
// Setters that need an aircraft differ in how they refuse ground units: the landing goal raises an
// error, whereas crashing returns false. Aircraft spawn landed, so tests that need flight switch
// the state themselves.
TEST_F(CLuaUnitApiTest, MoveAndLandingGoalsReachTheMoveType)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* plane = Spawn("plane", 500.0f, 500.0f, 0);
	Name("T", tank);
	Name("P", plane);
	auto* air = dynamic_cast<CStrafeAirMoveType*>(plane->moveType);
	ASSERT_NE(air, nullptr);

	// The trailing true asks for raw movement. The order is dropped for this aircraft, so its
	// state stays Done; the same goal without the flag makes it Active.
	Run("Tarnel.SetUnitMoveGoal(P, 600, 10, 620, 0, 5, true)");
	EXPECT_EQ(air->progressState, AMoveType::Done) << "the aircraft has no raw movement";
	EXPECT_EQ(Run("Tarnel.SetUnitMoveGoal(P, 600, 10, 620)"), "");
	EXPECT_EQ(air->goalPos, float3(600.0f, 10.0f, 620.0f));
	EXPECT_EQ(air->progressState, AMoveType::Active);
	Run("Tarnel.ClearUnitGoal(P)");
	EXPECT_EQ(air->progressState, AMoveType::Done);
	// The unit is argument 1 and the position 2 to 4, so the NaN radius is number 5.
	EXPECT_EQ(Run("Tarnel.SetUnitMoveGoal(T, 1, 2, 3, 0/0)"),
	          "error: bad argument #5 to 'SetUnitMoveGoal' (number expected, got +-NaN (check your code for div0))");

	Run("Tarnel.SetUnitLandGoal(P, 100, 20, 100, 40)");
	// The radius is stored squared: 40 * 40 = 1600.
	EXPECT_EQ(air->landRadiusSq, 1600.0f);
	EXPECT_EQ(air->reservedLandingPos, float3(100.0f, 20.0f, 100.0f));
	Run("Tarnel.SetUnitLandGoal(P, 100, 20, 100)");
	// The expected value repeats the fallback: the largest of the squared braking distance, the
	// squared unit radius and 100, so the landing radius is at least 10.
	const float brake = air->BrakingDistance(air->maxSpeed, air->decRate);
	EXPECT_FLOAT_EQ(air->landRadiusSq, std::max(brake * brake, std::max(plane->radius * plane->radius, 100.0f)))
	    << "without a radius the braking distance, never below the unit's size";
	EXPECT_EQ(Run("Tarnel.SetUnitLandGoal(T, 100, 20, 100)"),
	          "error: Not a flying unit (id = " + std::to_string(tank->id) + ", dead = 0, name = tank)");
}

TEST_F(CLuaUnitApiTest, CrashingNeedsAFlyingAircraft)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* plane = Spawn("plane", 500.0f, 500.0f, 0);
	CUnit* gunship = Spawn("gunship", 700.0f, 500.0f, 0);
	Name("T", tank);
	Name("P", plane);
	Name("G", gunship);
	using State = AAirMoveType::AircraftState;
	auto* air = static_cast<AAirMoveType*>(plane->moveType);
	ASSERT_NE(dynamic_cast<CHoverAirMoveType*>(gunship->moveType), nullptr);

	EXPECT_EQ(Run("return Tarnel.SetUnitCrashing(P, true)"), "false") << "a landed aircraft does not crash";
	EXPECT_EQ(air->aircraftState, State::Landed);
	// The refusal above came from the landed state, so the plane is put into flight by hand.
	air->SetState(State::Flying);
	EXPECT_EQ(Run("return Tarnel.SetUnitCrashing(P, true)"), "true");
	EXPECT_EQ(air->aircraftState, State::Crashing);
	// The aircraft state and the physical bit must change together, both when a crash starts and
	// when it is called off.
	EXPECT_NE(plane->physicalState & CSolidObject::PHYS_CRASHING, 0u);
	EXPECT_EQ(Run("return Tarnel.SetUnitCrashing(P, false)"), "true");
	EXPECT_EQ(air->aircraftState, State::Flying);
	EXPECT_EQ(plane->physicalState & CSolidObject::PHYS_CRASHING, 0u);
	// Leaving out the flag changes nothing and returns false.
	EXPECT_EQ(Run("return Tarnel.SetUnitCrashing(P)"), "false");
	EXPECT_EQ(Run("return Tarnel.SetUnitCrashing(T, true)"), "false");
	// Hovering counts as flying here, so the gunship can crash without passing through Flying.
	static_cast<AAirMoveType*>(gunship->moveType)->SetState(State::Hovering);
	EXPECT_EQ(Run("return Tarnel.SetUnitCrashing(G, true)"), "true");
}

TEST_F(CLuaUnitApiTest, PhysicalStateBitsAddButNeverClaimBlocking)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	Name("T", tank);
	// Clears the blocking bit first, so that finding it set later could only be the work of the
	// setter.
	tank->UnBlock();
	ASSERT_EQ(tank->physicalState & CSolidObject::PHYS_BLOCKING, 0u);
	const std::string before = Run("return Tarnel.GetUnitPhysicalState(T)");
	Run("Tarnel.SetUnitPhysicalStateBit(T, 0)");
	EXPECT_EQ(Run("return Tarnel.GetUnitPhysicalState(T)"), before);
	// Asks for two bits at once. Skidding is set, while blocking stays clear because that bit must
	// agree with the unit's registration on the map.
	Run("Tarnel.SetUnitPhysicalStateBit(T, 2048 + 512)");
	EXPECT_NE(tank->physicalState & CSolidObject::PHYS_SKIDDING, 0u);
	EXPECT_EQ(tank->physicalState & CSolidObject::PHYS_BLOCKING, 0u) << "blocking without registration";
	// Both calls accept missing or wrong arguments and return nothing.
	EXPECT_EQ(Run("Tarnel.SetUnitTravel() return Tarnel.SetUnitFuel({})"), "");
}

TEST_F(CLuaUnitApiTest, ImpulsesAreClamped)
{
	// A unit that moves: a static move type takes no impulse.
	CUnit* tank = Spawn("worker", 300.0f, 300.0f, 0);
	Name("T", tank);
	// Each component is limited by itself and keeps its sign: 1e6 becomes 10000 and -1e6 becomes
	// -10000.
	Run("Tarnel.AddUnitImpulse(T, 1e6, 0, -1e6)");
	EXPECT_EQ(tank->speed.x, 10000.0f);
	EXPECT_EQ(tank->speed.z, -10000.0f);
	EXPECT_EQ(Run("Tarnel.AddUnitImpulse(T, 1/0, 0, 0)"),
	          "error: bad argument #2 to 'AddUnitImpulse' (number expected, got +-Inf (check your code for div0))");
}
