// The builder command AI's guard, fight and patrol: guarding helps the guarded
// builder's reclaim or levelling, a factory's production and a damaged unit;
// a fight searches farther the more its unit roams and ends at its target;
// a patrol turns into a fight in front of itself and tells the AIs each time.
#include "BuilderCAITestUtil.h"

#include "ExternalAI/RecordingEngineOutHandler.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

namespace {
// Each test gives or queues an order, then reads the result in two places: the ids in the queue
// and the builder's own work, such as curReclaim or helpTerraform. Help that takes the form of an
// order stands in front of the guard, fight or patrol that led to it, so the position in the queue
// matters as much as the id. GiveCommand runs an order at once when nothing is ahead of it;
// SlowUpdate is called by hand where the AI has to look again. Teams 0 and 1 are allied.
class BuilderCAIGuardTest : public CBuilderCAITest {
protected:
	static Command Guard(const CUnit* u, uint8_t opts = 0) { return Command(CMD_GUARD, opts, static_cast<float>(u->id)); }
};
} // namespace

TEST_F(BuilderCAIGuardTest, GuardingABuilderHelpsItsReclaimAndItsLevelling)
{
	CBuilder* guarded = PutBuilder("worker", 300.0f, 300.0f);
	CBuilder* guard = PutBuilder("worker", 300.0f, 360.0f);
	CFeature* rock = Place("rock", 360.0f, 320.0f);
	// The reclaim is set on the builder itself, not given as an order, so the guard can only learn
	// of it from the builder's current work.
	guarded->SetReclaimTarget(rock);
	AI(guard)->GiveCommand(Guard(guarded));
	EXPECT_EQ(guard->curReclaim, rock);
	// Nothing is put in front of the guard here, unlike the repairs in the next two tests.
	EXPECT_EQ(QueueIDs(AI(guard)), std::vector<int>{CMD_GUARD});

	guarded->StopBuild(true);
	guarded->StartRestore(float3(300.0f, GroundHeight, 260.0f), 40.0f);
	ASSERT_TRUE(guarded->terraforming);
	// The guard's order has not changed, only the guarded builder's job. This update makes the
	// guard look again, drop the rock and join the levelling.
	AI(guard)->SlowUpdate();
	EXPECT_EQ(guard->helpTerraform, guarded);
	EXPECT_EQ(guard->curReclaim, nullptr);
}

TEST_F(BuilderCAIGuardTest, GuardingAProducingFactoryAssistsItsUnitWhenTheGuardMayAssist)
{
	CFactory* plant = static_cast<CFactory*>(Put("plant", 500.0f, 500.0f));
	CUnit* frame = Put("tank", 540.0f, 500.0f, 0, true);
	// Production is set by hand instead of through a factory order, so the dependence that tells
	// the factory of the frame's death has to be added by hand too.
	plant->curBuild = frame;
	plant->AddDeathDependence(frame, DependenceType::BuildTarget);
	const struct {
		const char* def;
		std::vector<int> queue;
		const char* why;
	} cases[] = {
	    {"worker", {CMD_REPAIR, CMD_GUARD}, "a repair of the unit in production in front of the guard"},
	    {"gunner", {CMD_GUARD}, "a guard that cannot assist does not help"},
	};
	float z = 400.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		z += 40.0f;
		CBuilder* guard = PutBuilder(c.def, 420.0f, z);
		AI(guard)->GiveCommand(Guard(plant));
		EXPECT_EQ(QueueIDs(AI(guard)), c.queue);
		// With a single entry the front is the guard order, whose target is the plant and not the
		// frame.
		if (c.queue.size() == 2) {
			EXPECT_EQ(FrontTarget(AI(guard)), frame->id);
		}
	}
}

TEST_F(BuilderCAIGuardTest, GuardingADamagedUnitRepairsItUnlessAnAllyReclaimsItWithoutCtrl)
{
	CUnit* tank = Put("tank", 300.0f, 300.0f);
	tank->health = 100.0f;
	CBuilder* reclaimer = PutBuilder("worker", 260.0f, 300.0f, 1);
	AI(reclaimer)->GiveCommand(Command(CMD_RECLAIM, 0, static_cast<float>(tank->id)));
	// The first row depends on this: with no reclaim under way the guard would simply repair the
	// tank.
	ASSERT_EQ(reclaimer->curReclaim, tank);
	const struct {
		uint8_t opts;
		std::vector<int> queue;
		const char* why;
	} cases[] = {
	    {0, {CMD_GUARD}, "an ally reclaims it: left alone"},
	    {CONTROL_KEY, {CMD_REPAIR, CMD_GUARD}, "with ctrl repaired anyway"},
	};
	float z = 300.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		z += 40.0f;
		CBuilder* guard = PutBuilder("worker", 300.0f, z);
		AI(guard)->GiveCommand(Guard(tank, c.opts));
		EXPECT_EQ(QueueIDs(AI(guard)), c.queue);
	}
	// The order given next is that of the first row, without ctrl. Only the end of the ally's
	// reclaim turns its outcome into a repair.
	AI(reclaimer)->GiveCommand(Command(CMD_STOP));
	CBuilder* guard = PutBuilder("worker", 340.0f, 260.0f);
	AI(guard)->GiveCommand(Guard(tank));
	EXPECT_EQ(QueueIDs(AI(guard)), (std::vector<int>{CMD_REPAIR, CMD_GUARD})) << "in reach and damaged";
	// Given without shift, this order would have replaced the queue had it been accepted, so the
	// unchanged queue shows that it was dropped.
	AI(guard)->GiveCommand(Guard(guard));
	EXPECT_EQ(QueueIDs(AI(guard)), (std::vector<int>{CMD_REPAIR, CMD_GUARD})) << "guarding oneself is no order";
}

TEST_F(BuilderCAIGuardTest, AFightSearchesFartherTheMoreItsUnitRoams)
{
	const struct {
		const char* def;
		int moveState;
		float distance;
		bool found;
		const char* why;
	} cases[] = {
	    {"worker", CUnit::MOVESTATE_HOLDPOS, 100.0f, true, "hold position: the build distance"},
	    {"worker", CUnit::MOVESTATE_HOLDPOS, 200.0f, false, "hold position: not beyond it"},
	    {"worker", CUnit::MOVESTATE_MANEUVER, 400.0f, true, "manoeuvre: 300 more"},
	    {"worker", CUnit::MOVESTATE_MANEUVER, 480.0f, false, "manoeuvre: not beyond that"},
	    {"worker", CUnit::MOVESTATE_ROAM, 700.0f, true, "roam: 600 more"},
	    {"nano", CUnit::MOVESTATE_ROAM, 200.0f, false, "a static builder: its build distance whatever its state"},
	    {"nano", CUnit::MOVESTATE_ROAM, 140.0f, true, "a static builder within its build distance"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Each row needs an empty world: the pylon of the first row, at x 200, would be found by
		// the second row's builder, which expects to find nothing.
		Restart(1);
		CBuilder* b = PutBuilder(c.def, 100.0f, 500.0f);
		b->moveState = c.moveState;
		CUnit* damaged = Put("pylon", 100.0f + c.distance, 500.0f);
		damaged->health = 100.0f;
		// The fight leads away along z while the pylon lies along x. No frame is run, so the
		// search is made from the starting place and the distance in the table is the one tested.
		AI(b)->GiveCommand(Command(CMD_FIGHT, 0, float3(100.0f, GroundHeight, 1000.0f)));
		const bool found = !AI(b)->commandQue.empty() && AI(b)->commandQue.front().GetID() == CMD_REPAIR;
		EXPECT_EQ(found, c.found);
	}
}

TEST_F(BuilderCAIGuardTest, AFightEndsAtItsTargetWhenNothingIsLeftToDo)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	ai->GiveCommand(Command(CMD_FIGHT, 0, float3(350.0f, GroundHeight, 300.0f)));
	EXPECT_TRUE(ai->commandQue.empty()) << "within 64 of its target";
	// The target before was 50 away, inside the 64; this one is 80 away.
	ai->GiveCommand(Command(CMD_FIGHT, 0, float3(380.0f, GroundHeight, 300.0f)));
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_FIGHT}) << "farther: it walks";
	EXPECT_NEAR(worker->moveType->GetGoalPos().x, 380.0f, 0.01f);

	CLogCapture capture;
	ai->GiveCommand(Command(CMD_FIGHT, 0, 5.0f));
	// GiveCommand has already run the faulty order once. This second run would raise the count
	// below to 2 if every update logged.
	ai->SlowUpdate();
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_FIGHT}) << "too few parameters: the order stays";
	int errors = 0;
	for (const SCapturedRecord& r : capture.Records())
		errors += (r.text.find("[BuilderCAI::ExecuteFight]") != std::string::npos);
	EXPECT_EQ(errors, 1) << "logged once, not on every update";
}

TEST_F(BuilderCAIGuardTest, APatrolBecomesAFightInFrontAndThePatrolAtTheBack)
{
	CRecordingEngineOutHandler aiEvents;
	CEngineOutHandler::Create(&aiEvents);
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const float3 p(700.0f, GroundHeight, 300.0f);
	// only the patrol: giving one would put the way back to the start behind it
	ai->commandQue.push_back(Command(CMD_PATROL, 0, p));
	ai->SlowUpdate();
	const auto patrolsFinished = [&] {
		int n = 0;
		for (const CRecordingEngineOutHandler::Event& e : aiEvents.events)
			n += (e.type == CRecordingEngineOutHandler::EventType::CommandFinished && e.commandID == CMD_PATROL);
		return n;
	};
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_FIGHT, CMD_PATROL}));
	// The reference holds only while the queue is unchanged, so it is read before the next
	// SlowUpdate.
	const Command& fight = ai->commandQue.front();
	EXPECT_EQ(float3(fight.GetPos(0)), p);
	EXPECT_NE(fight.GetOpts() & INTERNAL_ORDER, 0);
	EXPECT_EQ(float3(ai->commandQue.back().GetPos(0)), p);
	EXPECT_EQ(patrolsFinished(), 1);

	// the fight walks on; at its end the patrol comes round again
	ai->SlowUpdate();
	EXPECT_EQ(patrolsFinished(), 1);
	worker->Move(p, false);
	++gs->frameNum;
	ai->SlowUpdate();
	// One update goes the whole round: the first fight ends at p, the patrol reports again and
	// makes another fight to p, and that one ends too because the worker already stands there. The
	// patrol is left alone.
	EXPECT_EQ(patrolsFinished(), 2);
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{CMD_PATROL}) << "the new fight ended at once: one update a frame";
	// The recorder is a local object, so the handler must go before the test returns.
	CEngineOutHandler::Destroy();
}
