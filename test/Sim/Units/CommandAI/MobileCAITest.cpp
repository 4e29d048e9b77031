// The mobile command AI's movement orders on a flat map with straight paths:
// the nearly-done distance, chains of moves, patrols turning into fights, a
// fight line breaking off for an enemy and rejoining it, malformed orders, the
// aircraft modes and the command proposed under the cursor.
#include "MobileCAITestUtil.h"

#include "LuaHosting/EventClient.h"
#include "Sim/MoveTypes/AAirMoveType.h"
#include "System/Log/LogCapture.h"

#include <algorithm>
#include <cmath>

namespace {
class MobileCAITest : public CMobileWorldTest {
protected:
	struct Finish {
		int frame = -1;
		float dist = -1.0f;
		bool moving = false;
	};
	/// Runs frames until the queue has shrunk below `size` (or empties), noting how far the
	/// unit stood from `point` then and whether its move type was still under way.
	Finish RunUntilQueueBelow(CUnit* u, std::size_t size, const float3& point, int limit = 2000)
	{
		Finish f;
		if (StepUntil([&] { return AI(u)->commandQue.size() < size; }, limit)) {
			f.frame = gs->frameNum;
			f.dist = Dist2D(u->pos, point);
			f.moving = u->moveType->GetProgressState() == AMoveType::Active;
		}
		return f;
	}
};
} // namespace

TEST_F(MobileCAITest, CancelDistanceIsTheSquaredTurnRadiusPlusSixteenBetweenItsBounds)
{
	CUnit* u = Spawn("runner", 200.0f, 200.0f);
	ASSERT_NE(u, nullptr);
	// the static turn radius is 65536 / turnRate frames of a full turn at the definition speed
	const float perRadius = math::TWOPI * std::max(u->unitDef->turnRate, 1.0f) / 65536.0f;
	struct Case {
		float turnRadius;
		int expected;
		const char* why;
	} const cases[] = {
	    {10.0f, 1024, "(10 + 16)^2 = 676 is raised to the floor"},
	    {24.0f, 1600, "(24 + 16)^2 lies between the bounds"},
	    {40.0f, 2048, "(40 + 16)^2 = 3136 is capped"},
	    {std::nanf(""), 1024, "a radius that is no number takes the floor"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		u->moveType->maxSpeedDef = c.turnRadius * perRadius;
		AI(u)->CalculateCancelDistance();
		EXPECT_NEAR(AI(u)->cancelDistance, c.expected, 1);
	}
}

TEST_F(MobileCAITest, MoveChainsFlowThroughTheNearlyDoneDistanceAndTheLastMoveRunsToItsGoal)
{
	CUnit* u = Spawn("runner", 100.0f, 300.0f);
	ASSERT_NE(u, nullptr);
	CMobileCAI* ai = AI(u);
	const float cancel = math::sqrt(float(ai->cancelDistance));
	const float3 a(300.0f, 0.0f, 300.0f), b(500.0f, 0.0f, 300.0f), c(500.0f, 0.0f, 500.0f), d(300.0f, 0.0f, 500.0f);
	ai->GiveCommand(Command(CMD_MOVE, 0, a));
	ai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, b));
	ai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY | INTERNAL_ORDER, c));
	ai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, d));
	ASSERT_EQ(ai->commandQue.size(), 4u);

	const Finish first = RunUntilQueueBelow(u, 4, a);
	ASSERT_GE(first.frame, 0);
	EXPECT_LT(first.dist, cancel) << "finished inside the nearly-done distance";
	EXPECT_GT(first.dist, u->moveType->GetGoalRadius(1.0f)) << "before reaching the goal";
	EXPECT_TRUE(first.moving) << "the unit flows on to the next point";

	const Finish second = RunUntilQueueBelow(u, 3, b);
	ASSERT_GE(second.frame, 0);
	EXPECT_LT(second.dist, cancel);
	EXPECT_GT(second.dist, u->moveType->GetGoalRadius(1.0f));

	const Finish internal = RunUntilQueueBelow(u, 2, c);
	ASSERT_GE(internal.frame, 0);
	EXPECT_LE(internal.dist, u->moveType->GetGoalRadius(1.0f) + 8.0f) << "an engine move runs to its goal";

	const Finish last = RunUntilQueueBelow(u, 1, d);
	ASSERT_GE(last.frame, 0);
	EXPECT_LE(last.dist, u->moveType->GetGoalRadius(1.0f) + 8.0f) << "the last move runs to its goal";
	EXPECT_FALSE(last.moving) << "and stops there";
}

TEST_F(MobileCAITest, PatrolBecomesAnEngineFightInFrontAndThePatrolGoesBehind)
{
	CUnit* u = Spawn("runner", 100.0f, 300.0f);
	ASSERT_NE(u, nullptr);
	CMobileCAI* ai = AI(u);
	const float3 origin = u->pos;
	const float3 a(400.0f, 10.0f, 300.0f);
	ai->GiveCommand(Command(CMD_PATROL, CONTROL_KEY, a));
	ASSERT_TRUE(StepUntil([&] { return ai->commandQue.front().GetID() == CMD_FIGHT; }, 30));

	// the patrol back to the origin came first and is done at once: the fight to A leads
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_FIGHT, CMD_PATROL, CMD_PATROL}));
	const Command& fight = ai->commandQue.front();
	EXPECT_EQ(fight.GetOpts(), CONTROL_KEY | INTERNAL_ORDER);
	EXPECT_EQ(fight.GetPos(0), a);
	EXPECT_EQ(fight.GetTimeOut(), INT32_MAX);
	EXPECT_EQ(ai->commandQue[1].GetPos(0), origin);
	EXPECT_EQ(ai->commandQue.back().GetPos(0), a);
	EXPECT_EQ(ai->commandQue.back().GetOpts(), CONTROL_KEY) << "the patrol itself went behind";
	EXPECT_EQ(ai->inCommand, CMD_FIGHT) << "the fight started at once";
	EXPECT_EQ(ai->commandPos2, a);

	// near A the fight finishes and the patrol back to the origin turns into a fight
	ASSERT_TRUE(StepUntil([&] { return ai->commandQue.front().GetPos(0) == origin; }, 1500));
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{CMD_FIGHT, CMD_PATROL, CMD_PATROL}));
	EXPECT_LT(Dist2D(u->pos, a), math::sqrt(float(ai->cancelDistance)));
	EXPECT_EQ(ai->commandQue.back().GetPos(0), origin);
}

TEST_F(MobileCAITest, OrdersWithTooFewPositionParametersLogAndStay)
{
	CUnit* u = Spawn("runner", 100.0f, 300.0f);
	ASSERT_NE(u, nullptr);
	CMobileCAI* ai = AI(u);
	for (const int id : {int(CMD_PATROL), int(CMD_FIGHT)}) {
		SCOPED_TRACE(id);
		ai->commandQue.clear();
		ai->commandQue.push_back(Command(id, 0, std::vector<float>{100.0f, 200.0f}));
		gs->frameNum = 45;
		CLogCapture capture;
		ai->SlowUpdate();
		const std::string name = (id == CMD_PATROL) ? "ExecutePatrol" : "ExecuteFight";
		const std::string line = "[MobileCAI::" + name + "][f=45][id=" + std::to_string(u->id) + "][#c.params=2 min=3]";
		ASSERT_EQ(capture.Records().size(), 1u);
		EXPECT_EQ(capture.Records()[0].text, "Error: " + line);
		EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_ERROR);
		EXPECT_EQ(QueueIDs(ai), (std::vector<int>{id}));
	}
}

TEST_F(MobileCAITest, AFightLinePassingAnEnemyAttacksItAndThenRejoinsTheLine)
{
	CUnit* rover = SpawnSeen("rover", 100.0f, 300.0f, 0);
	// 450 off the line: within the shell's 400 plus 100 for a maneuvering unit
	CUnit* enemy = SpawnSeen("target", 500.0f, 750.0f, 1);
	ASSERT_NE(rover, nullptr);
	ASSERT_NE(enemy, nullptr);
	ASSERT_EQ(rover->moveState, CUnit::MOVESTATE_MANEUVER);
	CMobileCAI* ai = AI(rover);
	const float3 dest(900.0f, 10.0f, 300.0f);
	ai->GiveCommand(Command(CMD_FIGHT, 0, dest));

	ASSERT_TRUE(StepUntil([&] { return !ai->commandQue.empty() && ai->commandQue.front().GetID() == CMD_ATTACK; },
	                      1000));
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_ATTACK, CMD_FIGHT, CMD_FIGHT}));
	EXPECT_EQ(ai->commandQue.front().GetParam(0), float(enemy->id));
	EXPECT_TRUE(ai->tempOrder);
	const Command& back = ai->commandQue[1];
	ASSERT_EQ(back.GetNumParams(), 6u) << "the return to the line";
	EXPECT_EQ(back.GetPos(3), dest);
	const float3 linePoint = back.GetPos(0);
	EXPECT_NEAR(linePoint.z, 300.0f, 0.01f) << "the return point lies on the line";

	ASSERT_TRUE(StepUntil([&] { return enemy->isDead; }, 1500)) << "the rover kills the target";
	FinishDying(enemy);
	ASSERT_TRUE(StepUntil([&] { return ai->commandQue.front().GetID() == CMD_FIGHT; }, 60));
	EXPECT_FALSE(ai->tempOrder);
	EXPECT_EQ(ai->commandQue.size(), 2u);
	// back on the line, then along it to the destination
	ASSERT_TRUE(StepUntil([&] { return ai->commandQue.size() == 1; }, 1500));
	const float offLine = std::abs(rover->pos.z - 300.0f);
	EXPECT_LT(offLine, 40.0f) << "the unit rejoined its line";
	ASSERT_TRUE(StepUntil([&] { return ai->commandQue.empty(); }, 1500));
	EXPECT_LT(Dist2D(rover->pos, dest), 40.0f);
}

TEST_F(MobileCAITest, AircraftModesApplyAtOnceAndNeverQueue)
{
	CUnit* u = Spawn("runner", 100.0f, 300.0f);
	ASSERT_NE(u, nullptr);
	// an aircraft without a move class, built from the runner's definition
	UnitDef flyer = *u->unitDef;
	flyer.canFly = true;
	flyer.pathType = -1;
	u->unitDef = &flyer;
	CMobileCAI ai(u);
	const auto modeParam = [&](int id) {
		for (const SCommandDescription* cd : ai.possibleCommands) {
			if (cd->id == id)
				return cd->params.empty() ? std::string() : cd->params[0];
		}
		return std::string("missing");
	};
	ai.GiveCommandReal(Command(CMD_AUTOREPAIRLEVEL, 0, 2.0f));
	EXPECT_FLOAT_EQ(ai.repairBelowHealth, 0.5f);
	EXPECT_EQ(modeParam(CMD_AUTOREPAIRLEVEL), "2");
	EXPECT_TRUE(ai.commandQue.empty());
	ai.GiveCommandReal(Command(CMD_AUTOREPAIRLEVEL, 0, 7.0f));
	EXPECT_FLOAT_EQ(ai.repairBelowHealth, 0.5f) << "an unknown level changes nothing";
	ai.GiveCommandReal(Command(CMD_AUTOREPAIRLEVEL, 0));
	EXPECT_TRUE(ai.commandQue.empty()) << "without a parameter the order is dropped";
	ai.GiveCommandReal(Command(CMD_IDLEMODE, 0, 0.0f));
	EXPECT_EQ(modeParam(CMD_IDLEMODE), "0");
	EXPECT_TRUE(ai.commandQue.empty());
	u->unitDef = unitDefHandler->GetUnitDefByName("runner");
}

TEST_F(MobileCAITest, TheCommandUnderTheCursorDependsOnSideAndAbilities)
{
	CUnit* rover = Spawn("rover", 100.0f, 300.0f, 0);
	CUnit* runner = Spawn("runner", 200.0f, 300.0f, 0);
	CUnit* friendTarget = Spawn("target", 300.0f, 300.0f, 0);
	CUnit* enemy = Spawn("target", 400.0f, 300.0f, 1);
	ASSERT_TRUE(rover && runner && friendTarget && enemy);
	constexpr int Viewer = 0;
	UnitDef unarmed = *runner->unitDef;
	unarmed.canAttack = false;
	unarmed.canGuard = false;
	struct Case {
		CUnit* unit;
		const UnitDef* def;
		const CUnit* pointed;
		int expected;
		const char* why;
	} const cases[] = {
	    {rover, rover->unitDef, nullptr, CMD_MOVE, "nothing under the cursor"},
	    {rover, rover->unitDef, friendTarget, CMD_GUARD, "an allied unit is guarded"},
	    {rover, rover->unitDef, enemy, CMD_ATTACK, "an enemy is attacked"},
	    {runner, &unarmed, friendTarget, CMD_MOVE, "a unit that cannot guard moves"},
	    {runner, &unarmed, enemy, CMD_MOVE, "a unit that cannot attack moves"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const UnitDef* saved = c.unit->unitDef;
		c.unit->unitDef = c.def;
		EXPECT_EQ(c.unit->commandAI->GetDefaultCmd(c.pointed, nullptr, Viewer), c.expected);
		c.unit->unitDef = saved;
	}
}

namespace {
/// The slow update makes the fight orders' enemy searches of its slice on the pool before
/// the slice's turns; a turn takes its unit's search only while nothing the search read
/// was written since. One worker makes none, so its run is the order of turns itself.
class MobileCAIWorkersTest : public CMobileWorldTest {
protected:
	struct Layout {
		const char* name;
		/// Each enemy destroys itself in its slow update of this number (0: never), the one
		/// in which it first comes within its fighter's reach: its turn, just before the
		/// fighter's in the same slice, kills it after the fighter's search, made ahead of
		/// the slice, found it.
		int selfDestructAt;
		int frames;
	};

	/// Rows of fighters walking east on fight lines towards enemies that never shoot, each
	/// enemy created just before its fighter (the turns of a slice go in creation order) and
	/// the rows' enemies a little nearer row by row; per frame, each fighter's front order and
	/// its first parameter.
	std::vector<float> Run(const Layout& layout, int workers)
	{
		Restart(workers);
		std::vector<CUnit*> fighters;
		for (int i = 0; i < 12; ++i) {
			const float z = 100.0f + float(i) * 70.0f;
			CUnit* enemy = SpawnSeen("target", 735.0f - 8.0f * float(i), z, 1);
			CUnit* fighter = SpawnSeen("rover", 100.0f, z, 0);
			EXPECT_NE(enemy, nullptr);
			EXPECT_NE(fighter, nullptr);
			if (enemy == nullptr || fighter == nullptr)
				return {};
			enemy->selfDCountdown = layout.selfDestructAt;
			AI(fighter)->GiveCommand(Command(CMD_FIGHT, 0, float3(950.0f, 10.0f, z)));
			fighters.push_back(fighter);
		}
		// Idle allies after them, so that one slice holds every fighter: the pool makes a
		// slice's searches only when there are enough of them.
		for (int i = 0; i < 336; ++i)
			EXPECT_NE(SpawnSeen("walker", 20.0f + float(i % 56) * 18.0f, 960.0f + float(i / 56) * 10.0f, 0), nullptr);
		std::vector<float> fronts;
		for (int frame = 0; frame < layout.frames; ++frame) {
			Step();
			for (const CUnit* f : fighters) {
				const CMobileCAI* ai = AI(f);
				fronts.push_back(ai->commandQue.empty() ? -1.0f : float(ai->commandQue.front().GetID()));
				fronts.push_back((ai->commandQue.empty() || ai->commandQue.front().GetNumParams() == 0)
				                     ? -1.0f
				                     : ai->commandQue.front().GetParam(0));
			}
		}
		return fronts;
	}
};
} // namespace

TEST_F(MobileCAIWorkersTest, FightersAttackWhatTheirTurnsFindOnOneTwoAndEightWorkers)
{
	for (const Layout& layout : {Layout{"enemies that stay", 0, 150}, Layout{"enemies that destroy themselves", 5, 100},
	                             Layout{"enemies that destroy themselves a slow update later", 6, 100}}) {
		SCOPED_TRACE(layout.name);
		const std::vector<float> one = Run(layout, 1);
		ASSERT_FALSE(one.empty());
		EXPECT_NE(std::count(one.begin(), one.end(), float(CMD_ATTACK)), 0) << "the fighters find their enemies";
		for (const int workers : {2, 8})
			EXPECT_EQ(Run(layout, workers), one) << workers << " workers";
	}
}
