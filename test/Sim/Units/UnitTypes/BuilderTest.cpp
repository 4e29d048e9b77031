/*
 * Drives one builder job at a time on a small test world and checks what it does to the target,
 * the team's stock and the recorded unit script. Jobs are begun by calling the builder directly,
 * through StartBuild or a Set...Target method, and not by queued orders. They are then stepped
 * either with RunUnitFrames or with the builder's own Update, which leaves other units' updates
 * out. A new tower spends its first step on levelling, so tests that measure build power take that
 * step first. Loops that wait for a job to end carry a step limit, so a stuck job fails a check
 * instead of hanging.
 */
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/CommandAI/BuilderCAI.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "System/Log/LogCapture.h"
#include "UnitTypesTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

class BuilderTest : public CUnitTypesTest {
protected:
	// Outcome of one StartBuild call. The fields start as a plain refusal, so a test sees a
	// feature, a wait or a limit only if the call reported it.
	struct SStart {
		bool started = false;
		CFeature* feature = nullptr;
		bool inWaitStance = false;
		bool limitReached = false;
		float3 pos;
	};

	// The position is read back from the build info after the call, because StartBuild may move
	// it: an order at 300 comes back as 304. The height passed in is 0 for every order.
	SStart Start(CBuilder* b, const std::string& def, float x, float z, int facing = 0) const
	{
		SStart s;
		BuildInfo bi(Def(def), float3(x, 0.0f, z), facing);
		s.started = b->StartBuild(bi, s.feature, s.inWaitStance, s.limitReached);
		s.pos = bi.pos;
		return s;
	}

	// Counts the calls recorded for the unit under exactly this name. Compare a count taken before
	// an action with one taken after it, since earlier actions may have left calls of their own.
	static int CountCalls(const CUnit* u, const std::string& name)
	{
		int n = 0;
		for (const CRecordingUnitScript::Call& c : CRecordingUnitScript::CallsOf(u))
			n += (c.name == name) ? 1 : 0;
		return n;
	}
};

TEST_F(BuilderTest, SpeedsComeFromTheDefinitionPerFrame)
{
	const CBuilder* b = SpawnAs<CBuilder>("mason", 200.0f, 200.0f);
	ASSERT_NE(b, nullptr);
	// The definition's 300 a second becomes about 10 a frame at 30 frames a second. The comparison
	// is exact, so the factor has to be this very float.
	EXPECT_EQ(b->buildSpeed, 300.0f * 0.033333335f);
	EXPECT_EQ(b->terraformSpeed, b->buildSpeed) << "the terraform speed defaults to the build speed";
	EXPECT_EQ(b->buildDistance, 120.0f);
	EXPECT_FALSE(b->range3D);
}

TEST_F(BuilderTest, ATowerIsLevelledOnceThenPaidForAShareEachFrame)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	const SStart s = Start(b, "tower", 304.0f, 304.0f);
	ASSERT_TRUE(s.started);
	CUnit* tower = b->curBuild;
	ASSERT_NE(tower, nullptr);
	EXPECT_TRUE(b->terraforming) << "a new levelling structure is levelled first";
	EXPECT_EQ(tower->terraformLeft, 0.0f) << "flat ground costs nothing to level";

	const CTeam* team = teamHandler.Team(0);
	// A copy, not a reference: the stock is compared with it after the frame.
	SResourcePack before = team->res;
	RunUnitFrames(1);
	EXPECT_FALSE(b->terraforming);
	EXPECT_TRUE(tower->groundLevelled);
	EXPECT_EQ(tower->buildProgress, 0.0f) << "the levelling frame gives no build power";
	EXPECT_EQ(team->res, before);

	SResourcePack total;
	int frames = 0;
	// The limit of 200 is twice the expected hundred steps.
	while (tower->beingBuilt && frames < 200) {
		before = team->res;
		RunUnitFrames(1);
		// What the frame cost is the drop in the stock, which holds only while nothing else pays
		// into or draws from team 0.
		const SResourcePack paid = before - team->res;
		total += paid;
		++frames;
		if (tower->beingBuilt) {
			EXPECT_NEAR(paid.metal, 5.0f, 1e-3f) << frames;
			EXPECT_NEAR(paid.energy, 10.0f, 2e-3f) << frames;
		} else {
			// Only an upper bound here, because rounding decides how much is left for the last
			// step: nearly a full share or just a sliver.
			EXPECT_LE(paid.metal, 5.0f + 1e-3f) << "the last step pays only the remainder";
		}
	}
	EXPECT_FALSE(tower->beingBuilt);
	// A hundred shares of 0.01; the float sum may leave a last sliver for one more frame.
	EXPECT_GE(frames, 100);
	EXPECT_LE(frames, 101);
	EXPECT_NEAR(total.metal, 500.0f, 0.01f);
	EXPECT_NEAR(total.energy, 1000.0f, 0.02f);
	EXPECT_EQ(b->curBuild, tower) << "the builder stays on to repair until the health is full";
}

TEST_F(BuilderTest, AnEmptyStockHoldsTheStepsUntilIncomeArrives)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	ASSERT_TRUE(Start(b, "tower", 304.0f, 304.0f).started);
	CUnit* tower = b->curBuild;
	// Gets the levelling frame out of the way; without it the lack of progress below could be put
	// down to levelling and not to the empty stock.
	RunUnitFrames(1);

	GiveResources(0, 0.0f, 0.0f);
	const float pullBefore = teamHandler.Team(0)->resPull.metal;
	RunUnitFrames(5);
	EXPECT_EQ(tower->buildProgress, 0.0f);
	// Five refused steps at 5 metal each ask for about 25, so a rise of more than 20 shows that
	// practically every step was counted.
	EXPECT_GT(teamHandler.Team(0)->resPull.metal, pullBefore + 20.0f) << "the refused steps still pull";
	EXPECT_EQ(b->curBuild, tower) << "the job waits";

	GiveResources(0, 1000.0f, 1000.0f);
	RunUnitFrames(1);
	EXPECT_GT(tower->buildProgress, 0.0f);
}

TEST_F(BuilderTest, NoJobStepWhileTheBuilderIsBuiltOrStunned)
{
	const struct {
		bool beingBuilt, stunned;
		const char* why;
	} cases[] = {{true, false, "being built"}, {false, true, "stunned"}};
	float x = 200.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		x += 200.0f;
		CBuilder* b = SpawnAs<CBuilder>("mason", x - 50.0f, 304.0f);
		ASSERT_TRUE(Start(b, "tower", x, 304.0f).started);
		CUnit* tower = b->curBuild;
		// The first frame levels and the second gives build power, so there is progress to compare
		// with.
		RunUnitFrames(2);
		const float progress = tower->buildProgress;
		ASSERT_GT(progress, 0.0f);

		b->beingBuilt = c.beingBuilt;
		b->stunned = c.stunned;
		// Updates only the builder, so the flag set by hand is the one thing that differs between
		// this step and the one after it is cleared.
		b->Update();
		EXPECT_EQ(tower->buildProgress, progress);
		b->beingBuilt = false;
		b->stunned = false;
		b->Update();
		EXPECT_GT(tower->buildProgress, progress);
	}
}

TEST_F(BuilderTest, RepairIsCappedUntilTheRepairedUnitsNextSlowUpdate)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	CUnit* tower = Spawn("tower", 304.0f, 304.0f);
	tower->health = 500.0f;
	b->SetRepairTarget(tower);
	ASSERT_EQ(b->curBuild, tower);

	// 10 a frame against a cap of 60 a second x 0.5 = 30 per slow-update interval.
	for (int i = 0; i < 5; ++i)
		b->Update();
	// Five steps ask for 50, but the cap lets only three of them through: 500 + 3 x 10 = 530.
	EXPECT_FLOAT_EQ(tower->health, 530.0f);
	EXPECT_FLOAT_EQ(tower->repairAmount, 30.0f);
	EXPECT_EQ(b->curBuild, tower) << "the job stays until the health is full";

	// Opens the next interval by hand, since updating the builder alone does not run the tower's
	// slow update. One more step then adds its full 10.
	tower->SlowUpdate();
	b->Update();
	EXPECT_FLOAT_EQ(tower->health, 540.0f);
}

TEST_F(BuilderTest, CaptureTakesItsStepsAndFailsAtTheUnitTypeLimit)
{
	const struct {
		const char* def;
		bool haveOne;
		bool captured;
		const char* why;
	} cases[] = {
	    {"tank", false, true, "a capture"},
	    {"scout", true, false, "the capturing team has its one scout"},
	};
	float x = 100.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		x += 300.0f;
		CBuilder* b = SpawnAs<CBuilder>("mason", x - 50.0f, 304.0f, gu->myTeam);
		// The target belongs to team 2, which is not allied with the builder's team; a failed
		// capture has to leave it there.
		CUnit* target = Spawn(c.def, x, 304.0f, 2);
		if (c.haveOne) {
			ASSERT_NE(Spawn(c.def, x - 100.0f, 600.0f, gu->myTeam), nullptr);
		}
		// Without build time every capture takes the minimum steps, whatever the speed.
		target->buildTime = 0.0f;
		// Far more than a capture could need, which shows that speed cannot push a step above
		// 1/150.
		b->captureSpeed = 1e6f;
		b->SetCaptureTarget(target);

		// Starts after the units are spawned, so the text searched below comes from the capture
		// steps alone.
		CLogCapture capture;
		// The first step is taken outside the loop so that its size can be checked; the count
		// therefore starts at 1.
		b->Update();
		EXPECT_EQ(target->captureProgress, 1.0f / 150.0f);
		int steps = 1;
		while (b->curCapture != nullptr && steps < 1000) {
			b->Update();
			++steps;
		}
		// 150 steps of 1/150; the float sum may fall a sliver short and need one more.
		EXPECT_GE(steps, 150);
		EXPECT_LE(steps, 151);
		EXPECT_EQ(target->team, c.captured ? gu->myTeam : 2);
		EXPECT_EQ(target->captureProgress, 0.0f) << "a completed capture starts over, done or not";
		const bool warned = capture.AllText().find("Mason: Capture failed, unit type limit reached") != std::string::npos;
		EXPECT_EQ(warned, !c.captured);
	}
}

TEST_F(BuilderTest, StartBuildCreatesAssistsOrSaysWhyNot)
{
	CBuilder* a = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	CBuilder* b = SpawnAs<CBuilder>("mason", 350.0f, 304.0f);
	// Ordered off the grid on purpose; the second builder below orders at the snapped 304 and has
	// to find the same nanoframe.
	const SStart first = Start(a, "tower", 300.0f, 300.0f);
	ASSERT_TRUE(first.started);
	EXPECT_EQ(first.pos.x, 304.0f) << "the order's position is snapped";
	EXPECT_TRUE(a->curBuild->beingBuilt);
	EXPECT_EQ(a->curBuild->soloBuilder, nullptr) << "masons may be assisted";

	const SStart assist = Start(b, "tower", 304.0f, 304.0f);
	EXPECT_TRUE(assist.started);
	EXPECT_EQ(b->curBuild, a->curBuild) << "the nanoframe there is joined";
	EXPECT_FALSE(b->terraforming) << "the joiner did not level it";

	CFeature* rock = Place("rock", 500.0f, 304.0f);
	const SStart onRock = Start(b, "tower", 500.0f, 304.0f);
	EXPECT_FALSE(onRock.started);
	EXPECT_EQ(onRock.feature, rock) << "the rock must be reclaimed first";
	// Holds although the new start was refused: the job is dropped before the site is judged.
	EXPECT_EQ(b->curBuild, nullptr) << "starting ends the previous job";

	// Uses up the team's single scout, so the start that follows is refused for the limit and not
	// for its site.
	ASSERT_NE(Spawn("scout", 700.0f, 700.0f), nullptr);
	EXPECT_TRUE(Start(b, "scout", 500.0f, 600.0f).limitReached);

	b->inBuildStance = false;
	const SStart waiting = Start(b, "tower", 600.0f, 304.0f);
	EXPECT_FALSE(waiting.started);
	EXPECT_TRUE(waiting.inWaitStance);
	// Put back, or the refusals below would come from the stance and not from the case under test.
	b->inBuildStance = true;

	CBuilder* enemy = SpawnAs<CBuilder>("mason", 650.0f, 500.0f, 2);
	ASSERT_TRUE(Start(enemy, "tower", 700.0f, 500.0f).started);
	EXPECT_FALSE(Start(b, "tower", 700.0f, 500.0f).started) << "another ally team's nanoframe";

	// Converting NaN, infinity or a float beyond the integer range to an integer is undefined in
	// C++, so such positions must be refused before they become map squares.
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	EXPECT_FALSE(Start(b, "tower", NaN, 304.0f).started);
	EXPECT_FALSE(Start(b, "tower", 304.0f, std::numeric_limits<float>::infinity()).started);
	EXPECT_FALSE(Start(b, "tower", 1e30f, -3e9f).started) << "far off the map, looked for a nanoframe to join";
}

TEST_F(BuilderTest, TargetsThatCannotBeWorkedOnAreIgnored)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	CUnit* gate = Spawn("gate", 304.0f, 304.0f);
	CFeature* rock = Place("rock", 304.0f, 400.0f);

	b->SetReclaimTarget(b);
	EXPECT_EQ(b->curReclaim, nullptr) << "itself";
	b->SetReclaimTarget(gate);
	EXPECT_EQ(b->curReclaim, nullptr) << "a definition that may not be reclaimed";
	b->SetResurrectTarget(rock);
	EXPECT_EQ(b->curResurrect, nullptr) << "a feature that was never a unit";

	b->SetReclaimTarget(rock);
	EXPECT_EQ(b->curReclaim, rock);
	EXPECT_FALSE(b->reclaimingUnit);
	const int stops = CountCalls(b, "StopBuilding");
	// The gate refuses reclaim but accepts repair, so it can serve as the new job that replaces
	// the rock.
	b->SetRepairTarget(gate);
	EXPECT_EQ(b->curReclaim, nullptr) << "a new job ends the old one";
	EXPECT_EQ(CountCalls(b, "StopBuilding"), stops) << "without telling the script";
	b->StopBuild(true);
	EXPECT_EQ(b->curBuild, nullptr);
	EXPECT_EQ(CountCalls(b, "StopBuilding"), stops + 1);
}

TEST_F(BuilderTest, ReclaimingAWreckGivesItsMetalBack)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	CFeature* wreck = Place("wreck", 304.0f, 304.0f);
	const float metalBefore = teamHandler.Team(0)->res.metal;
	b->SetReclaimTarget(wreck);
	int frames = 0;
	while (b->curReclaim != nullptr && frames < 500) {
		RunUnitFrames(1);
		++frames;
	}
	EXPECT_LT(frames, 500);
	// Compared as a difference, so the starting stock does not matter; the tolerance covers the
	// rounding of many small refunds.
	EXPECT_NEAR(teamHandler.Team(0)->res.metal - metalBefore, 50.0f, 0.01f);
	EXPECT_TRUE(featureHandler->GetActiveFeatureIDs().empty());
}

TEST_F(BuilderTest, AResurrectedWreckStandsUpAsItsUnitAndTellsTheOtherResurrecters)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 250.0f, 304.0f);
	// Team 1 shares team 0's ally team and team 2 does not, which makes the second builder an ally
	// and the third an enemy.
	CBuilder* helper = SpawnAs<CBuilder>("mason", 350.0f, 304.0f, 1);
	CBuilder* enemy = SpawnAs<CBuilder>("mason", 350.0f, 404.0f, 2);
	CFeature* wreck = Place("wreck", 304.0f, 304.0f, 0, Def("tank"));
	ASSERT_NE(wreck, nullptr);
	// A heading other than zero, so that a unit raised with the default facing would fail the
	// check below.
	wreck->SetHeading(16384);

	// Both others were ordered to resurrect the same wreck; orders name features past the units.
	const float named = static_cast<float>(wreck->id + unitHandler->MaxUnits());
	for (CBuilder* other : {helper, enemy}) {
		// Pushed straight into the queue and entered in the cache by hand, so neither builder
		// starts on the order and only the notification can change it.
		other->commandAI->commandQue.push_back(Command(CMD_RESURRECT, 0, named));
		CBuilderCaches::resurrecters.insert(other->id);
	}
	b->SetResurrectTarget(wreck);
	b->resurrectSpeed = 50.0f;
	for (int i = 0; i < 100 && b->curResurrect != nullptr; ++i)
		b->Update();
	// The set is static and outlives the test's world; ids left in it would name units that no
	// longer exist.
	CBuilderCaches::resurrecters.clear();

	EXPECT_EQ(b->curResurrect, nullptr);
	EXPECT_TRUE(wreck->deleteMe);
	const std::vector<CUnit*>& tanks = unitHandler->GetUnitsByTeamAndDef(0, Def("tank")->id);
	ASSERT_EQ(tanks.size(), 1u);
	EXPECT_EQ(tanks[0]->heading, 16384) << "the unit faces as its wreck lay";
	EXPECT_FALSE(tanks[0]->beingBuilt);
	EXPECT_EQ(helper->lastResurrected, tanks[0]->id) << "an allied resurrecter hears of it";
	// The helper's order no longer names the wreck: its first parameter was replaced. The enemy's
	// order below keeps the old value.
	EXPECT_EQ(helper->commandAI->commandQue.front().GetParam(0), 1073741824.0f);
	EXPECT_EQ(enemy->lastResurrected, 0) << "an enemy does not";
	EXPECT_EQ(enemy->commandAI->commandQue.front().GetParam(0), named);
}

TEST_F(BuilderTest, TheScriptIsTurnedTowardsTheWorkRelativeToTheBuilder)
{
	// The expected heading is the direction of the target less that of the builder. Facing +x with
	// the target at +x gives pi/2 - pi/2 = 0; facing -z with the target at +z gives 0 - pi = -pi,
	// and a result of +pi would fail.
	const struct {
		int facing;
		float3 target;
		float heading;
		const char* why;
	} cases[] = {
	    {0, {400, 0, 300}, math::HALFPI, "to the right of a builder facing +z"},
	    {1, {400, 0, 300}, 0.0f, "straight ahead of a builder facing +x"},
	    {2, {300, 0, 400}, -math::PI, "behind a builder facing -z: the wrap ends at -pi"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CBuilder* b = SpawnAs<CBuilder>("mason", 300.0f, 300.0f, 0, c.facing);
		b->script->hasStartBuilding = true;
		// Raises the target to the height of the builder's middle, so the line between them is
		// level and the pitch comes out as 0.
		b->ScriptStartBuilding(c.target + float3(0.0f, b->midPos.y, 0.0f), false);
		const auto& calls = CRecordingUnitScript::CallsOf(b);
		ASSERT_FALSE(calls.empty());
		ASSERT_EQ(calls.back().name, "StartBuilding");
		EXPECT_NEAR(calls.back().args[0], c.heading, 2e-3f);
		EXPECT_NEAR(calls.back().args[1], 0.0f, 1e-3f) << "level work needs no pitch";
	}
}

TEST_F(BuilderTest, BuildPowerReachesOnlyAsFarAsTheBuildRange)
{
	// The build distance is 120, so 100 is within reach and 200 is not. Lifted by 500, the same
	// 100 becomes about 510 in three dimensions.
	const struct {
		bool range3D;
		float dx, dy;
		bool reaches;
		const char* why;
	} cases[] = {
	    {false, 100.0f, 0.0f, true, "within the build distance plus the buildee's radius"},
	    {false, 200.0f, 0.0f, false, "beyond it"},
	    {false, 100.0f, 500.0f, true, "height does not count on the ground plane"},
	    {true, 100.0f, 500.0f, false, "it counts in three dimensions"},
	};
	float z = 100.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		z += 150.0f;
		CBuilder* b = SpawnAs<CBuilder>("mason", 300.0f, z);
		ASSERT_TRUE(Start(b, "tower", 300.0f, z + 40.0f).started);
		CUnit* tower = b->curBuild;
		// Spends the levelling step while the builder still stands 40 away, so that the measured
		// step can only fail for lack of reach.
		b->Update();
		ASSERT_FALSE(b->terraforming);
		// the builder's own reach and its command AI's both come from the definition
		b->range3D = c.range3D;
		static_cast<CBuilderCAI*>(b->commandAI)->range3D = c.range3D;
		// Moves the builder after the job has begun, which keeps the job and tests the reach of
		// the step itself, not that of StartBuild.
		b->Move(float3(tower->pos.x - c.dx, tower->pos.y + c.dy, tower->pos.z), false);
		const float progress = tower->buildProgress;
		b->Update();
		EXPECT_EQ(tower->buildProgress > progress, c.reaches);
	}
}
