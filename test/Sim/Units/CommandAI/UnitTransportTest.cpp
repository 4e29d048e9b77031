// The unit side of transports: who may be carried, loading and reloading, the room
// and mass a passenger takes, unloads and drops, passengers' fates when their
// transport dies, the impulse a passenger passes on, and carried buildings' headings.
#include "MobileCAITestUtil.h"

#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/Units/DamageCause.h"

#include <cmath>
#include <functional>

namespace {
/// Transports of every kind, and passengers of every kind.
inline constexpr const char* TransportTestDefs = R"(UnitDefs = {
	carrier = {name = 'Carrier', health = 3000, mass = 300, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50,
		transportCapacity = 6, transportSize = 4, transportMass = 10000, sightDistance = 400, category = 'ground'},
	small = {name = 'Small', health = 3000, mass = 300, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6,
		transportSize = 1, transportMass = 10000},
	picky = {name = 'Picky', health = 3000, mass = 300, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6,
		transportSize = 4, minTransportSize = 2, transportMass = 10000},
	platform = {name = 'Platform', health = 3000, mass = 300, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6,
		transportSize = 4, transportMass = 10000, isFirePlatform = true},
	keeper = {name = 'Keeper', health = 3000, mass = 300, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6,
		transportSize = 4, transportMass = 10000, releaseHeld = true, unloadSpread = 2},
	lifter = {name = 'Lifter', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6,
		transportSize = 4, transportMass = 10000, fallSpeed = 0.5, sightDistance = 400, category = 'air'},
	walker = {name = 'Walker', health = 300, mass = 100, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20,
		category = 'ground'},
	loyal = {name = 'Loyal', health = 300, mass = 100, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20, transportByEnemy = false},
	chute = {name = 'Chute', health = 300, mass = 100, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20, unitFallSpeed = 2},
	anchored = {name = 'Anchored', health = 300, mass = 100, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20, cantBeTransported = true},
	drone = {name = 'Drone', health = 300, mass = 100, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 50, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, hoverAttack = true,
		footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20, cantBeTransported = false},
	crate = {name = 'Crate', health = 300, mass = 100, footprintX = 1, footprintZ = 1, yardMap = 'o',
		objectName = 'm.q3o', buildCostMetal = 20, cantBeTransported = false},
},
WeaponDefs = {noweapon = {}})";

// Each test starts from the world SetUp builds. The tests that walk through a table of cases call
// Restart again for each case, so no unit, load or mass carries over from one case to the next.
class UnitTransportTest : public CMobileWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		// The height function gives zero for each point, which leaves flat ground at GroundHeight.
		// The landing and drowning checks compare heights against that level.
		SetUpWorld(MakeMapSpec(MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight,
		                       GroundHeight + 100.0f),
		           TransportTestDefs);
		// teams 0 and 1 allied, 2 the enemy
		FillSetup({0, 0, 1}, 2, 10000);
		Restart(1);
	}
	// The default spot is x 300, z 300. The dying-transport test measures how far passengers
	// scatter from that 300, so changing the default breaks its bound.
	CUnit* At(const std::string& name, float x = 300.0f, float z = 300.0f, int team = 0)
	{
		return SpawnSeen(name, x, z, team);
	}
	// Keeps the order of transportedUnits, so comparing the result with a list checks the slots as
	// well as who is aboard.
	static std::vector<const CUnit*> Passengers(const CUnit* t)
	{
		std::vector<const CUnit*> units;
		for (const CUnit::TransportedUnit& tu : t->transportedUnits)
			units.push_back(tu.unit);
		return units;
	}
};
} // namespace

// Each case puts the same question twice, to CanTransport and to an unforced AttachUnit. The two
// must agree, and a refused passenger must be left without a transporter.
TEST_F(UnitTransportTest, WhoMayBeCarried)
{
	struct Case {
		const char* transport;
		const char* passenger;
		int team;
		// Alters the spawned passenger before the question is asked. A nullptr here makes an empty
		// function, which the loop skips.
		std::function<void(CUnit*)> change;
		bool allowed;
		const char* why;
	} const cases[] = {
	    {"carrier", "walker", 1, nullptr, true, "an ally's walker"},
	    {"carrier", "walker", 2, nullptr, true, "an enemy that may be carried by enemies"},
	    {"carrier", "loyal", 2, nullptr, false, "an enemy that may not"},
	    {"carrier", "loyal", 1, nullptr, true, "an ally that may not be carried by enemies"},
	    {"carrier", "walker", 2, [](CUnit* u) { u->isCloaked = true; }, false,
	     "a cloaked enemy, whatever transportByEnemy says"},
	    {"carrier", "walker", 1, [](CUnit* u) { u->isCloaked = true; }, true, "a cloaked ally"},
	    // walkers stand on three squares, as their movement class does
	    {"small", "walker", 0, nullptr, false, "xsize 3 above 2 x transportSize 1"},
	    {"picky", "walker", 0, nullptr, false, "xsize 3 below 2 x minTransportSize 2"},
	    {"picky", "walker", 0, [](CUnit* u) { u->xsize = 4; }, true, "xsize 4 at the lower bound"},
	    {"carrier", "anchored", 0, nullptr, false, "cantBeTransported"},
	    {"carrier", "walker", 0, [](CUnit* u) { u->SetMass(100000.0f); }, false, "the mass of an unset object"},
	    {"carrier", "walker", 0, [](CUnit* u) { u->SetMass(9999.0f); }, true, "heavy but below the limits"},
	    {"carrier", "walker", 0, [](CUnit* u) { u->SetMass(10001.0f); }, false, "beyond the transport mass"},
	    {"carrier", "walker", 0, [](CUnit* u) { u->beingBuilt = true; }, false, "still being built"},
	};
	// The size limits are in half squares: transportSize 4 admits an xsize up to 8 and
	// transportSize 1 only up to 2, so a walker of 3 fits the first and not the second.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		CUnit* t = At(c.transport);
		CUnit* p = At(c.passenger, 320.0f, 300.0f, c.team);
		ASSERT_TRUE(t != nullptr && p != nullptr);
		if (c.change)
			c.change(p);
		// Asked before loading, because a successful load uses up room and mass and would change
		// what is being asked.
		EXPECT_EQ(t->CanTransport(p), c.allowed);
		EXPECT_EQ(t->AttachUnit(p, -1, false), c.allowed);
		EXPECT_EQ(p->transporter, c.allowed ? t : nullptr);
	}
}

// Builds a chain in which outer holds middle and middle holds inner, then tries to load each
// carrier into the unit it carries. Force overrides the size rules but must not override this one.
TEST_F(UnitTransportTest, CarriersOfTheTransportAreNeverLoadedEvenByForce)
{
	CUnit* outer = At("carrier");
	CUnit* middle = At("small", 330.0f);
	CUnit* inner = At("picky", 360.0f);
	ASSERT_TRUE(outer->AttachUnit(middle, -1, true));
	// Force is needed here: small takes an xsize of at most 2, and units of this movement class
	// stand on 3.
	ASSERT_TRUE(middle->AttachUnit(inner, -1, true));
	// Middle carries inner directly and outer only through middle, so the refusal has to look up
	// the whole chain and not just at the immediate transporter.
	for (CUnit* carrier : {middle, outer}) {
		EXPECT_FALSE(inner->CanTransport(carrier));
		EXPECT_FALSE(inner->AttachUnit(carrier, -1, true)) << "a cycle would pass masses round for ever";
	}
	EXPECT_FALSE(outer->AttachUnit(outer, -1, true));
	// The refused loads must not have disturbed the existing ones: middle is still aboard outer,
	// and inner still carries nobody.
	EXPECT_EQ(Passengers(outer), (std::vector<const CUnit*>{middle}));
	EXPECT_EQ(Passengers(inner), std::vector<const CUnit*>());

	// an unload inside a carried transport lightens the outer one too
	const float before = outer->mass;
	ASSERT_TRUE(middle->DetachUnit(inner));
	// Inner is empty, so its mass is its own 300, and outer must lose exactly that although inner
	// was never in its own list.
	EXPECT_FLOAT_EQ(outer->mass, before - inner->mass);
}

TEST_F(UnitTransportTest, LoadingTakesRoomAndMassAndReloadingOnlyMovesThePiece)
{
	CUnit* t = At("carrier");
	CUnit* a = At("walker", 320.0f);
	CUnit* b = At("walker", 340.0f);
	// Widened so the two passengers take different room: 3 / 2 gives 1 and 5 / 2 gives 2 in whole
	// numbers. A width of 5 also fits the carrier's limit of 8 but not small's limit of 2, which
	// the transfer below relies on.
	b->xsize = 5;
	ASSERT_EQ(a->xsize, 3);
	// Loaded on piece 2 so that the later reload on piece -1 shows as a change.
	ASSERT_TRUE(t->AttachUnit(a, 2, false));
	ASSERT_TRUE(t->AttachUnit(b, -1, false));
	EXPECT_EQ(t->transportCapacityUsed, 1 + 2) << "xsize / 2 each";
	EXPECT_FLOAT_EQ(t->transportMassUsed, 200.0f);
	// The carrier's own 300 plus two walkers of 100. A transport's mass includes its load.
	EXPECT_FLOAT_EQ(t->mass, 500.0f);
	EXPECT_TRUE(a->stunned);

	// False here means that no new passenger was taken, not that nothing happened: the entry's
	// piece still changes from 2 to -1.
	EXPECT_FALSE(t->AttachUnit(a, -1, false)) << "already aboard";
	EXPECT_EQ(t->transportedUnits[0].piece, -1);
	EXPECT_EQ(t->transportCapacityUsed, 3) << "nothing counted twice";

	// one carried elsewhere leaves its transport first, and stays out when refused
	CUnit* small = At("small", 400.0f);
	// The old transport lets go before the new one judges the fit, so a refused transfer leaves
	// the unit aboard neither. The carrier's used room falls from 3 to 1.
	EXPECT_FALSE(small->AttachUnit(b, -1, false)) << "xsize 5 does not fit";
	EXPECT_EQ(b->transporter, nullptr);
	EXPECT_EQ(Passengers(t), (std::vector<const CUnit*>{a}));
	EXPECT_EQ(t->transportCapacityUsed, 1);

	CUnit* platform = At("platform", 500.0f);
	CUnit* gunner = At("walker", 520.0f);
	ASSERT_TRUE(platform->AttachUnit(gunner, -1, false));
	EXPECT_FALSE(gunner->stunned) << "a fire platform's passengers stay active";
}

// Removal fills the gap with the last entry instead of shifting the rest, so slots are not stable
// while passengers leave. Unloading and death must both end in the same list.
TEST_F(UnitTransportTest, AMiddlePassengerLeavingMovesTheLastIntoItsPlace)
{
	for (const bool killed : {false, true}) {
		SCOPED_TRACE(killed ? "killed" : "unloaded");
		Restart(1);
		CUnit* t = At("carrier");
		std::vector<CUnit*> p;
		for (int i = 0; i < 4; ++i) {
			p.push_back(At("walker", 320.0f + 20.0f * float(i)));
			// Each passenger gets its own index as its piece, which lets the check below see which
			// entry was moved.
			ASSERT_TRUE(t->AttachUnit(p.back(), i, false));
		}
		if (killed) {
			p[1]->KillUnit(nullptr, false, true, -1);
			// After this branch p[1] is not used again; the checks below only name the other
			// three.
			ASSERT_TRUE(unitHandler->GarbageCollectUnit(static_cast<unsigned>(p[1]->id)));
		} else {
			ASSERT_TRUE(t->DetachUnit(p[1]));
		}
		// From p0, p1, p2, p3 the second leaves, p3 takes slot 1 and the list shrinks to p0, p3,
		// p2.
		EXPECT_EQ(Passengers(t), (std::vector<const CUnit*>{p[0], p[3], p[2]}));
		// The entry moves as a whole, so p3 keeps piece 3 in its new slot rather than taking over
		// the piece of the unit that left.
		EXPECT_EQ(t->transportedUnits[1].piece, 3);
		EXPECT_EQ(t->transportCapacityUsed, 3);
		EXPECT_FLOAT_EQ(t->mass, 600.0f);
	}
}

TEST_F(UnitTransportTest, AnEmptyTransportRestsInThePlacingPassUntilItLoads)
{
	CUnit* t = At("carrier");
	CUnit* p = At("walker", 330.0f);
	ASSERT_TRUE(t != nullptr && p != nullptr);
	// The pass itself puts a transport with nobody aboard to rest.
	unitHandler->UpdatePostAnimation();
	EXPECT_FALSE(unitHandler->IsAwake(t, CUnitHandler::TransporteePass));

	ASSERT_TRUE(t->AttachUnit(p, -1, false));
	// Loading has to wake the transport, since a resting one is not visited by the pass and its
	// passenger would be left behind when it moves.
	EXPECT_TRUE(unitHandler->IsAwake(t, CUnitHandler::TransporteePass));
	// The pass places the passenger where its transport now stands.
	t->Move(float3(40.0f, 0.0f, 0.0f), true);
	unitHandler->UpdatePostAnimation();
	EXPECT_EQ(float3(p->pos), float3(t->pos));
	EXPECT_TRUE(unitHandler->IsAwake(t, CUnitHandler::TransporteePass)) << "it carries";

	ASSERT_TRUE(t->DetachUnit(p));
	// The rest is checked only after another pass has run, as it is the pass that finds the
	// transport empty.
	unitHandler->UpdatePostAnimation();
	EXPECT_FALSE(unitHandler->IsAwake(t, CUnitHandler::TransporteePass));
}

TEST_F(UnitTransportTest, AnImpulseOnAPassengerReachesItsTransportByTheirMasses)
{
	CUnit* t = At("carrier");
	CUnit* p = At("walker", 320.0f);
	ASSERT_TRUE(t->AttachUnit(p, -1, false));
	ASSERT_FLOAT_EQ(t->mass, 400.0f);
	// Accepts any impulse, so the result depends only on how the passenger hands it on.
	struct SImpulses : CRecordingMoveType {
		using CRecordingMoveType::CRecordingMoveType;
		bool CanApplyImpulse(const float3&) override { return true; }
	};
	// The move type lives in a buffer inside the unit, so it is destroyed by an explicit call and
	// its replacement is built in the same memory. Using delete would try to free memory that was
	// not allocated on its own.
	t->moveType->~AMoveType();
	t->moveType = new (t->amtMemBuffer.data()) SImpulses(t);
	t->physicalState &= ~CSolidObject::PHYS_ON_GROUND;
	// Starting from rest makes the speed afterwards equal to the impulse's share alone.
	t->SetVelocityAndSpeed(float3());
	p->ApplyImpulse(float3(8.0f, 4.0f, -4.0f));
	// The scale is the passenger's mass over the transport's loaded mass, 100 / (300 + 100), so 8
	// becomes 2, 4 becomes 1 and -4 becomes -1.
	EXPECT_EQ(float3(t->speed), float3(2.0f, 1.0f, -1.0f)) << "a quarter: 100 of 400";
	EXPECT_EQ(float3(p->speed), float3()) << "the passenger itself does not move";
}

// Contrasts a plain unload, which leaves the unit stopped, with a drop from the air, which sets it
// falling with a move order to the goal.
TEST_F(UnitTransportTest, UnloadsStopDropsFallAndMove)
{
	CUnit* t = At("lifter");
	CUnit* stays = At("walker", 320.0f);
	CUnit* waits = At("walker", 340.0f);
	CUnit* chute = At("chute", 360.0f);
	for (CUnit* u : {stays, waits, chute})
		ASSERT_TRUE(t->AttachUnit(u, -1, true));
	waits->commandAI->GiveCommand(Command(5), true);
	ASSERT_TRUE(t->DetachUnit(stays));
	ASSERT_TRUE(t->DetachUnit(waits));
	EXPECT_TRUE(stays->commandAI->commandQue.empty()) << "stopped";
	ASSERT_EQ(waits->commandAI->commandQue.size(), 1u);
	EXPECT_EQ(waits->commandAI->commandQue.front().GetID(), 5) << "a waiting unit goes on waiting";
	// The transporter pointer is gone after an unload, so the id is what still tells which
	// transport set the unit down.
	EXPECT_EQ(stays->unloadingTransportId, t->id);
	EXPECT_FALSE(t->DetachUnit(stays)) << "not aboard any more";

	t->Move(float3(t->pos.x, GroundHeight + 200.0f, t->pos.z), false);
	const float3 goal(600.0f, GroundHeight, 600.0f);
	ASSERT_TRUE(t->DetachUnitFromAir(chute, goal));
	// The chute's unitFallSpeed of 2 wins over the lifter's fallSpeed of 0.5. The walker further
	// down sets none and gets the 0.5.
	EXPECT_EQ(chute->fallSpeed, 2.0f) << "its own fall speed first";
	EXPECT_NE(chute->physicalState & CSolidObject::PHYS_FALLING, 0u);
	// The drop starts one passenger height below the transport.
	EXPECT_FLOAT_EQ(chute->pos.y, t->pos.y - chute->height);
	ASSERT_FALSE(chute->commandAI->commandQue.empty());
	EXPECT_EQ(chute->commandAI->commandQue.front().GetID(), CMD_MOVE);
	EXPECT_EQ(chute->commandAI->commandQue.front().GetPos(0), goal);

	CUnit* plain = At("walker", 380.0f);
	ASSERT_TRUE(t->AttachUnit(plain, -1, true));
	t->Move(float3(t->pos.x, GroundHeight + 30.0f, t->pos.z), false);
	ASSERT_TRUE(t->DetachUnitFromAir(plain, goal));
	EXPECT_EQ(plain->fallSpeed, 0.5f) << "else the transport's";
	// The falling flag must clear by itself within 3000 steps; the height check after it then
	// shows that the fall ended on the ground.
	EXPECT_TRUE(StepUntil([&] { return (plain->physicalState & CSolidObject::PHYS_FALLING) == 0; }, 3000))
	    << "and lands";
	EXPECT_NEAR(plain->pos.y, GroundHeight, 1.0f);
}

TEST_F(UnitTransportTest, ADyingTransportKillsOrReleasesItsPassengers)
{
	struct Case {
		const char* transport;
		bool selfDestruct;
		bool survives;
		const char* why;
	} const cases[] = {
	    {"carrier", true, false, "self-destruction: killed as self-destruction, without the blow"},
	    {"carrier", false, false, "killed otherwise: the blow of 1,000,000 first"},
	    {"keeper", false, true, "releaseHeld: let go"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Restart(1);
		CUnit* t = At(c.transport);
		CUnit* a = At("walker", 320.0f);
		CUnit* b = At("walker", 340.0f);
		ASSERT_TRUE(t->AttachUnit(a, -1, false) && t->AttachUnit(b, -1, false));
		// Gives the transport a speed that released passengers can be seen to inherit.
		t->SetVelocityAndSpeed(float3(2.0f, 0.0f, 0.0f));
		// Sunk 30 below the ground, so a passenger released at the transport's own height would be
		// buried unless the release lifts it.
		t->Move(float3(t->pos.x, GroundHeight - 30.0f, t->pos.z), false);
		t->KillUnit(nullptr, c.selfDestruct, false, -1);
		EXPECT_TRUE(t->transportedUnits.empty());
		// No frame runs between the kill and these checks, so they show what KillUnit did to the
		// passengers within its own call.
		for (const CUnit* u : {a, b}) {
			EXPECT_EQ(u->transporter, nullptr);
			// Any one of the three signs counts as killed, and a survivor must show none of them.
			EXPECT_EQ(u->isDead || u->health <= 0.0f || u->deathScriptFinished, !c.survives);
			if (!c.selfDestruct && !c.survives) {
				// A walker has 300 health, so a blow of 1,000,000 leaves it near -999,700. The
				// bound is set well short of that.
				EXPECT_LT(u->health, -500000.0f) << "the blow of a million";
			}
			if (c.selfDestruct) {
				EXPECT_GT(u->health, 0.0f) << "no blow before a self-destruction";
			}
		}
		if (c.survives) {
			for (const CUnit* u : {a, b}) {
				// A released passenger keeps from half up to just under all of the transport's
				// speed of 2, hence at least 1 and below 2.
				EXPECT_GE(u->speed.x, 1.0f);
				EXPECT_LT(u->speed.x, 2.0f);
				EXPECT_GE(u->pos.y, GroundHeight - 0.01f) << "not left below the ground";
				// Passengers scatter around the transport's x of 300 by up to both radii times 2,
				// the same number as the keeper's unloadSpread, with 20 to spare.
				EXPECT_LE(std::fabs(u->pos.x - 300.0f), (t->radius + u->radius) * 2.0f + 20.0f);
			}
		}
	}
}

TEST_F(UnitTransportTest, CarriedBuildingsInAHoveringTransportFaceTheirFacing)
{
	CUnit* t = At("lifter");
	// The headings below hold for a hovering transport, so the test stops here if the lifter's
	// definition stops giving one.
	ASSERT_NE(dynamic_cast<CHoverAirMoveType*>(t->moveType), nullptr);
	CUnit* crate = At("crate", 340.0f);
	ASSERT_TRUE(t->AttachUnit(crate, -1, true));
	// A heading is a signed 16-bit number with 65536 to the full turn, so a quarter turn is 16384.
	// Facing 2 would be 32768, one more than a short holds, and is given as 32767; facing 3 would
	// be 49152, which is -16384 after wrapping.
	const std::pair<int, short> cases[] = {{0, 0}, {1, 16384}, {2, 32767}, {3, -16384}};
	for (const auto& [facing, heading] : cases) {
		crate->buildFacing = facing;
		EXPECT_EQ(t->GetTransporteeWantedHeading(crate), heading) << "facing " << facing;
	}
	// an aircraft set down by a hovering transport takes off on its next update
	CUnit* drone = At("drone", 360.0f);
	ASSERT_TRUE(t->AttachUnit(drone, -1, true));
	// Cleared while the drone is aboard, so that its being set again after the unload can be seen.
	EXPECT_FALSE(drone->moveType->useHeading);
	ASSERT_TRUE(t->DetachUnit(drone));
	EXPECT_TRUE(drone->moveType->useHeading) << "the sign to take off";
	// The flag is a one-time request: the first update acts on it and clears it.
	drone->moveType->Update();
	EXPECT_FALSE(drone->moveType->useHeading) << "taken on the next update";

	CUnit* ground = At("carrier", 500.0f);
	CUnit* w = At("walker", 520.0f);
	// An odd value that is no quarter turn, so a heading taken from the facing could not match it
	// by chance.
	w->heading = 1234;
	ASSERT_TRUE(ground->AttachUnit(w, -1, true));
	EXPECT_EQ(ground->GetTransporteeWantedHeading(w), 1234) << "others keep their heading";
}
