// The builder command AI's work orders and the searches behind them: what an
// area reclaim takes by its modifier keys, the storage test of a fight's
// reclaim, leaving work to allies, a resurrection that goes on as a repair,
// a fight's repair search that attacks, moving units that cannot be caught,
// repairing oneself last, and what may be captured.
#include "BuilderCAITestUtil.h"

#include "ExternalAI/RecordingEngineOutHandler.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
class BuilderCAIWorkTest : public CBuilderCAITest {
protected:
	// Sets the flag bit and leaves speed and position alone. The tests that call it run no frame,
	// so no simulation step updates the flag behind their back.
	static void SetMoving(CUnit* u, bool moving)
	{
		if (moving)
			u->physicalState |= CSolidObject::PHYS_MOVING;
		else
			u->physicalState &= ~uint32_t(CSolidObject::PHYS_MOVING);
	}
	static CBuilderCAI::ReclaimOptions Options(uint8_t bits) { return static_cast<CBuilderCAI::ReclaimOptions>(bits); }
};
} // namespace

// All targets lie within 300 of the order's centre at (300, 300): runner 10, crystal 20, boulder
// 40, rock 100, allied tank 160, enemy tank 180. A changed answer therefore comes from the keys
// and the moving flags, not from the range.
TEST_F(BuilderCAIWorkTest, AnAreaReclaimTakesWhatItsKeysAllow)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const CFeature* crystal = Place("crystal", 320.0f, 300.0f); // energy only, nearest
	const CFeature* boulder = Place("boulder", 340.0f, 300.0f); // metal, not auto-reclaimable
	Place("rock", 400.0f, 300.0f);
	CUnit* runner = Put("runner", 310.0f, 300.0f);   // moving, nearer than every feature
	CUnit* allied = Put("tank", 460.0f, 300.0f, 1);  // standing, farther than every feature
	CUnit* enemy = Put("tank", 300.0f, 480.0f, 2);   // standing, farther still
	SetMoving(runner, true);
	// Units and features share one number range in an order's first parameter: below the unit
	// limit it is a unit's id, from there on a feature's id plus the limit.
	const auto featureID = [](const CFeature* f) { return f->id + unitHandler->MaxUnits(); };
	// The runner moves in all cases, while tanksMoving sets both tanks. In the third case no unit
	// stands still, so distance decides and the runner at 10 comes before the crystal at 20.
	const struct {
		uint8_t keys;
		bool tanksMoving;
		int expected;
		const char* why;
	} cases[] = {
	    {0, false, featureID(crystal), "auto-reclaimable features nearest first, never units"},
	    {META_KEY, false, allied->id, "with meta a standing unit beats every feature and a nearer moving one"},
	    {META_KEY, true, runner->id, "a moving unit only when no qualifying feature lies nearer"},
	    {META_KEY | CONTROL_KEY, false, enemy->id, "ctrl and meta: enemy units only"},
	    {CONTROL_KEY, false, featureID(boulder), "ctrl: features with metal first, auto-reclaimable or not"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		SetMoving(allied, c.tanksMoving);
		SetMoving(enemy, c.tanksMoving);
		ai->GiveCommand(AreaOrder(CMD_RECLAIM, 300.0f, 300.0f, 300.0f, c.keys));
		// The found target goes in front as an order of its own, and the area order waits behind
		// it to search again.
		ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_RECLAIM, CMD_RECLAIM}));
		const Command& found = ai->commandQue.front();
		EXPECT_EQ(static_cast<int>(found.GetParam(0)), c.expected);
		EXPECT_EQ(found.GetNumParams(), 5u) << "the target, then the area it was found in";
		EXPECT_NE(found.GetOpts() & INTERNAL_ORDER, 0);
	}
	ai->GiveCommand(AreaOrder(CMD_RECLAIM, 800.0f, 800.0f, 50.0f));
	EXPECT_TRUE(ai->commandQue.empty()) << "nothing there: the area order ends";
	ai->GiveCommand(AreaOrder(CMD_RECLAIM, 800.0f, 800.0f, 50.0f, ALT_KEY));
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_RECLAIM}) << "with alt it stays and searches again";
	// This circle would cover everything placed, and alt would keep an empty search going, so the
	// empty queue shows that the radius itself was refused.
	ai->GiveCommand(AreaOrder(CMD_RECLAIM, 300.0f, 300.0f, std::numeric_limits<float>::infinity(), ALT_KEY));
	EXPECT_TRUE(ai->commandQue.empty()) << "a radius that is no distance ends it";
}

// Calls the search directly, without a queue. Restart gave the team storage of 1e6 for metal and
// energy, so a stock of 1e6 is full and 0 has room. With metal full, the rock at 20 offers nothing
// storable and the ore at 60 wins by its energy.
TEST_F(BuilderCAIWorkTest, AFightsReclaimTakesOnlyWhatTheTeamCanStore)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	const CBuilderCAI* ai = AI(worker);
	const CFeature* rock = Place("rock", 320.0f, 300.0f);
	const CFeature* ore = Place("ore", 360.0f, 300.0f);
	CTeam* team = teamHandler.Team(0);
	const auto featureID = [](const CFeature* f) { return f->id + unitHandler->MaxUnits(); };
	const struct {
		SResourcePack stock;
		CBuilderCAI::ReclaimOptions options;
		int expected;
		const char* why;
	} cases[] = {
	    {{1e6f, 0.0f}, CBuilderCAI::RECLAIM_NONE, featureID(ore), "metal full: the metal-only rock is passed over"},
	    {{1e6f, 1e6f}, CBuilderCAI::RECLAIM_NONE, -1, "both full: nothing"},
	    {{0.0f, 0.0f}, CBuilderCAI::RECLAIM_NONE, featureID(rock), "room: the nearest"},
	    {{1e6f, 1e6f}, CBuilderCAI::RECLAIM_NO_STORAGE_CHECK, featureID(rock), "an order does not look"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		team->res = c.stock;
		EXPECT_EQ(ai->FindReclaimTarget(float3(300.0f, GroundHeight, 300.0f), 200.0f, 0, c.options), c.expected);
	}
}

// The raiser stands about 72 from the wreck and the worker 40, both inside their build distance of
// 128, so either starts work while the order is being given and no frame has to pass.
TEST_F(BuilderCAIWorkTest, AnAutomaticReclaimLeavesAFeatureAnAllyResurrects)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	CBuilder* raiser = PutBuilder("worker", 300.0f, 360.0f, 1);
	CFeature* wreck = Place("tank_dead", 340.0f, 300.0f, -1, Def("tank"));
	AI(raiser)->GiveCommand(Command(CMD_RESURRECT, 0, FeatureParam(wreck)));
	ASSERT_EQ(raiser->curResurrect, wreck);
	ASSERT_EQ(CBuilderCaches::Resurrecters().count(raiser->id), 1u);

	ai->GiveCommand(Command(CMD_RECLAIM, INTERNAL_ORDER, FeatureParam(wreck)));
	EXPECT_TRUE(ai->commandQue.empty()) << "automatic work leaves it to the ally";
	EXPECT_EQ(worker->curReclaim, nullptr);
	ai->GiveCommand(Command(CMD_RECLAIM, 0, FeatureParam(wreck)));
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_RECLAIM}) << "the user's order reclaims it anyway";
	EXPECT_EQ(worker->curReclaim, wreck);
	EXPECT_EQ(CBuilderCaches::FeatureReclaimers().count(worker->id), 1u);
	EXPECT_EQ(CBuilderCaches::Reclaimers().count(worker->id), 0u);

	ai->GiveCommand(Command(CMD_STOP));
	CLogCapture capture;
	ai->GiveCommand(Command(CMD_RECLAIM, 0, -3.0f));
	ai->SlowUpdate();
	ai->SlowUpdate();
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_RECLAIM}) << "a negative id stays";
	int warnings = 0;
	for (const SCapturedRecord& r : capture.Records())
		warnings += (r.text.find("Trying to reclaim unit or feature with id < 0 (-3), aborting.") != std::string::npos);
	EXPECT_EQ(warnings, 1) << "warned about once, not on every update";
}

TEST_F(BuilderCAIWorkTest, ACompletedResurrectionGoesOnAsARepairOfTheRaisedUnit)
{
	CRecordingEngineOutHandler aiEvents;
	CEngineOutHandler::Create(&aiEvents);
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	CFeature* wreck = Place("tank_dead", 340.0f, 300.0f, -1, Def("tank"));
	// Taken now because the wreck is gone once the tank is raised, and its pointer cannot be used
	// then.
	const int wreckID = wreck->id;
	ai->GiveCommand(Command(CMD_RESURRECT, 0, FeatureParam(wreck)));
	EXPECT_EQ(CBuilderCaches::Resurrecters().count(worker->id), 1u);
	const bool done = StepUntil([&] { return ai->commandQue.empty(); }, 900);
	// Comes before the assertion, which returns from the test on failure and would leave the
	// engine with a pointer to a handler on this stack.
	CEngineOutHandler::Destroy();
	ASSERT_TRUE(done);
	EXPECT_EQ(featureHandler->GetFeature(wreckID), nullptr);
	EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(0, Def("tank")->id).size(), 1u) << "a tank came out of the wreck";

	std::vector<int> finished;
	for (const CRecordingEngineOutHandler::Event& e : aiEvents.events) {
		if (e.type == CRecordingEngineOutHandler::EventType::CommandFinished && e.unitID == worker->id)
			finished.push_back(e.commandID);
	}
	EXPECT_EQ(finished, std::vector<int>{CMD_REPAIR}) << "the order turned into a repair in place and ended as one";
	EXPECT_EQ(worker->lastResurrected, 0);
	EXPECT_EQ(CBuilderCaches::Resurrecters().count(worker->id), 0u);
}

// The damaged tank is 30 away and the enemy 100, within the gun's range of 300. The fight picks
// the farther enemy, so the kind of order decides and not the distance. Both also lie in the later
// area of radius 200.
TEST_F(BuilderCAIWorkTest, AFightsRepairSearchAttacksAVisibleEnemyAnAreaRepairNever)
{
	CBuilder* gunner = PutBuilder("gunner", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(gunner);
	CUnit* damaged = Put("tank", 330.0f, 300.0f);
	damaged->health = 100.0f;
	const CUnit* enemy = Put("tank", 300.0f, 400.0f, 2);

	ai->GiveCommand(Command(CMD_FIGHT, 0, float3(300.0f, GroundHeight, 800.0f)));
	ASSERT_GE(ai->commandQue.size(), 2u);
	EXPECT_EQ(ai->commandQue.front().GetID(), CMD_ATTACK) << "even with an ally in need nearby";
	EXPECT_EQ(FrontTarget(ai), enemy->id);
	EXPECT_TRUE(ai->tempOrder);

	ai->GiveCommand(AreaOrder(CMD_REPAIR, 300.0f, 300.0f, 200.0f));
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_REPAIR, CMD_REPAIR}));
	EXPECT_EQ(FrontTarget(ai), damaged->id);
	EXPECT_EQ(gunner->curBuild, damaged);
}

TEST_F(BuilderCAIWorkTest, AMovingUnitThatCannotBeCaughtIsGivenUpUnlessInReach)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	// The runner stands on the positive x side, so a positive speed takes it away and a negative
	// one brings it closer. At 600 it is 300 off, beyond the build distance of 128; at 380 it is
	// 80 off.
	const float fleeing = worker->moveType->GetMaxSpeed() * 3.0f;
	const struct {
		float x;
		float speedX;
		bool kept;
		const char* why;
	} cases[] = {
	    {600.0f, fleeing, false, "running away faster than the builder"},
	    {600.0f, -fleeing, true, "running towards it"},
	    {380.0f, fleeing, true, "already within reach"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CUnit* runner = Put("runner", c.x, 300.0f);
		runner->health = 100.0f;
		runner->speed = float4(c.speedX, 0.0f, 0.0f, std::fabs(c.speedX));
		SetMoving(runner, true);
		Command repair(CMD_REPAIR, INTERNAL_ORDER, static_cast<float>(runner->id));
		repair.PushPos(float3(c.x, GroundHeight, 300.0f));
		repair.PushParam(100.0f);
		ai->GiveCommand(repair);
		EXPECT_EQ(!ai->commandQue.empty(), c.kept);
		// The queue and the runner are removed by hand, as two cases use the same spot and the
		// next order must start from an idle builder.
		ai->commandQue.clear();
		runner->KillUnit(nullptr, false, true, -1);
	}
}

// The mender is at distance 0 from the centre and its ally at 60, so a plain nearest-first search
// would pick the mender.
TEST_F(BuilderCAIWorkTest, ASelfRepairingBuilderRepairsItselfLast)
{
	CBuilder* mender = PutBuilder("mender", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(mender);
	mender->health = 200.0f;
	CUnit* ally = Put("tank", 360.0f, 300.0f);
	ally->health = 100.0f;
	const float3 centre(300.0f, GroundHeight, 300.0f);
	ASSERT_TRUE(ai->FindRepairTargetAndRepair(centre, 200.0f, 0, false, false));
	EXPECT_EQ(FrontTarget(ai), ally->id) << "others first";
	ai->commandQue.clear();
	ally->health = ally->maxHealth;
	ASSERT_TRUE(ai->FindRepairTargetAndRepair(centre, 200.0f, 0, false, false));
	EXPECT_EQ(FrontTarget(ai), mender->id);
	ai->commandQue.clear();

	// A radius of 30 keeps the mender, still damaged and 60 away, out of the circle, so the worker
	// is the one damaged unit in it.
	CBuilder* worker = PutBuilder("worker", 300.0f, 360.0f);
	worker->health = 200.0f;
	EXPECT_FALSE(AI(worker)->FindRepairTargetAndRepair(float3(300.0f, GroundHeight, 360.0f), 30.0f, 0, false, false))
	    << "without the ability it does not";
}

// The own tank and the nanoframe lie 40 away, the allied tank 80 and the enemy 120, all inside the
// radius of 200. With ctrl the allied tank wins by distance; without it the enemy is taken
// although it is the farthest. A result of -1 is an empty queue.
TEST_F(BuilderCAIWorkTest, CaptureTakesOnlyFinishedCapturableUnitsOfOtherTeams)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const CUnit* own = Put("tank", 340.0f, 300.0f, 0);
	const CUnit* allied = Put("tank", 380.0f, 300.0f, 1);
	const CUnit* enemy = Put("tank", 300.0f, 420.0f, 2);
	const CUnit* frame = Put("pylon", 260.0f, 300.0f, 2, true);
	const struct {
		Command order;
		int captured;
		const char* why;
	} cases[] = {
	    {Command(CMD_CAPTURE, 0, static_cast<float>(own->id)), -1, "a unit of the own team ends at once"},
	    {AreaOrder(CMD_CAPTURE, 300.0f, 300.0f, 200.0f), enemy->id, "an area: enemies, not nanoframes"},
	    {AreaOrder(CMD_CAPTURE, 300.0f, 300.0f, 200.0f, CONTROL_KEY), allied->id, "ctrl: allied teams too"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ai->GiveCommand(c.order);
		EXPECT_EQ(FrontTarget(ai), c.captured);
	}
	// A nanoframe that failed to load would let the area case pass without testing anything about
	// nanoframes.
	ASSERT_NE(frame, nullptr);
}
