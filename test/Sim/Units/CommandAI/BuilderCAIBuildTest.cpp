// The builder command AI's front orders: nothing moves in a paused game, the
// reach of the work in 3D and on the ground plane, a static builder's
// automatic work out of reach, and a build order from its first step: the site
// rounded, a wreck or a blocker on it, units asked off it, starts that keep
// failing; restoring terrain within its largest radius.
#include "BuilderCAITestUtil.h"
#include "MobileCAITestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
class BuilderCAIBuildTest : public CBuilderCAITest {
protected:
	/// Swaps the unit's move type for one that notes the command AI's requests.
	static CRecordingMoveType* RecordMoves(CUnit* u)
	{
		// The old move type is destroyed in place, not deleted, and the recorder is then built in
		// the unit's own buffer, which must be large enough for it. Pointers to the old move type
		// taken before this call are stale, so fetch the move type after it.
		u->moveType->~AMoveType();
		auto* mt = new (u->amtMemBuffer.data()) CRecordingMoveType(u);
		u->moveType = mt;
		return mt;
	}
	/// Puts the order straight into the queue, past the filter of giving: what Lua, an
	/// older order or the map changed since.
	static void Queue(CBuilderCAI* ai, const Command& c) { ai->commandQue.push_back(c); }
};
} // namespace

TEST_F(BuilderCAIBuildTest, APausedGameChangesNothing)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	Place("rock", 700.0f, 700.0f);
	// Set before the orders are given, because giving an order can already start it. Both orders
	// still enter the queue, the second behind the first through the shift key.
	gs->paused = true;
	ai->GiveCommand(BuildOrder("pylon", 600.0f, 300.0f));
	ai->GiveCommand(AreaOrder(CMD_RECLAIM, 700.0f, 700.0f, 100.0f, SHIFT_KEY));
	for (int i = 0; i < 3; ++i)
		ai->SlowUpdate();
	EXPECT_EQ(QueueIDs(ai), (std::vector<int>{BuildID("pylon"), CMD_RECLAIM}));
	EXPECT_EQ(ai->inCommand, 0);
	// The build data is filled in only when the order starts, so an empty definition shows that
	// not even the first step ran.
	EXPECT_EQ(ai->build.def, nullptr);
	EXPECT_EQ(worker->moveType->GetProgressState(), AMoveType::Done);
	EXPECT_EQ(worker->curReclaim, nullptr);

	gs->paused = false;
	ai->SlowUpdate();
	EXPECT_EQ(ai->inCommand, BuildID("pylon")) << "the order starts once the game runs";
	EXPECT_EQ(worker->moveType->GetProgressState(), AMoveType::Active);
}

TEST_F(BuilderCAIBuildTest, TheReachCountsHeightOnlyIn3D)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	const float3 at = worker->pos;
	// the square root of 128^2 - 100^2
	const float flat = std::sqrt(128.0f * 128.0f - 100.0f * 100.0f);
	const struct {
		bool range3D;
		float dx, dy, radius;
		bool inRange;
		const char* why;
	} cases[] = {
	    {true, flat - 0.1f, 100.0f, 0.0f, true, "100 above, within sqrt(128^2 - 100^2)"},
	    {true, flat + 0.1f, 100.0f, 0.0f, false, "100 above, just beyond"},
	    {false, 128.0f, 100.0f, 0.0f, true, "on the ground plane the height does not count"},
	    {false, 128.1f, 0.0f, 0.0f, false, "beyond the build distance"},
	    {false, 150.0f, 0.0f, 22.0f, true, "the target's radius adds to the reach"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Switched on the same builder for each row; its build distance stays 128, and only the
		// way the distance is measured changes.
		ai->range3D = c.range3D;
		EXPECT_EQ(ai->IsInBuildRange(at + float3(c.dx, c.dy, 0.0f), c.radius), c.inRange);
	}
	EXPECT_EQ(ai->GetBuildRange(22.0f), 150.0f);
}

TEST_F(BuilderCAIBuildTest, InReachAGroundBuilderFacesItsGoalAnAircraftTheWork)
{
	const float3 goal(700.0f, GroundHeight, 300.0f);
	const float3 site(380.0f, GroundHeight, 300.0f);
	const struct {
		const char* def;
		float3 facing;
		const char* why;
	} cases[] = {
	    {"worker", goal, "a ground builder keeps facing where it was going"},
	    {"drone", site, "an aircraft keeps facing the work"},
	};
	float z = 200.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// The rows stand at z = 400 and 600, and the offset shifts goal and site by the same
		// amount, so both lie straight along x from the builder.
		z += 200.0f;
		CBuilder* b = PutBuilder(c.def, 300.0f, z);
		CRecordingMoveType* mt = RecordMoves(b);
		CBuilderCAI* ai = AI(b);
		const float3 offset(0.0f, 0.0f, z - 300.0f);
		// The goal is 400 away, beyond 10 + 128 = 138. This call has to come first: it gives the
		// move type the goal that a ground builder goes on facing once the second call, for a site
		// only 80 away, stops it.
		EXPECT_FALSE(ai->MoveInBuildRange(goal + offset, 10.0f, false));
		ASSERT_EQ(mt->starts.size(), 1u) << "out of reach: it walks";
		// The walk aims for nine tenths of the reach, here 124.2, so the builder ends up inside
		// the limit and not on its edge.
		EXPECT_EQ(mt->starts[0].radius, (10.0f + 128.0f) * 0.9f);
		EXPECT_TRUE(ai->MoveInBuildRange(site + offset, 10.0f, false));
		EXPECT_EQ(mt->stops, 1) << "in reach: it stops";
		ASSERT_EQ(mt->pointings.size(), 1u);
		EXPECT_EQ(float3(mt->pointings[0].pos), c.facing + offset);
		EXPECT_EQ(mt->pointings[0].radius, (10.0f + 128.0f) * 0.9f);
	}
}

TEST_F(BuilderCAIBuildTest, AStaticBuilderDropsAutomaticWorkOutOfReach)
{
	CBuilder* nano = PutBuilder("nano", 400.0f, 400.0f);
	CBuilderCAI* ai = AI(nano);
	CUnit* near = Put("tank", 500.0f, 400.0f);
	CUnit* far = Put("tank", 800.0f, 400.0f);
	// Lowered health gives the repair orders something to do, so a dropped order is not just a
	// finished one. The near tank is 100 from the builder and the far one 400.
	near->health = far->health = 100.0f;
	const struct {
		Command order;
		bool dropped;
		const char* why;
	} cases[] = {
	    {Command(CMD_REPAIR, INTERNAL_ORDER, static_cast<float>(far->id)), true, "automatic, out of reach"},
	    {Command(CMD_REPAIR, INTERNAL_ORDER, static_cast<float>(near->id)), false, "automatic, in reach"},
	    {Command(CMD_REPAIR, 0, static_cast<float>(far->id)), false, "the user's order"},
	    {Command(CMD_CAPTURE, INTERNAL_ORDER, static_cast<float>(far->id)), true, "a capture too"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ai->commandQue.clear();
		Queue(ai, c.order);
		// The wait order behind it comes to the front when the work is dropped, so there is always
		// a front order to compare below.
		Queue(ai, Command(CMD_WAIT));
		ai->SlowUpdate();
		EXPECT_EQ(ai->commandQue.front().GetID() != c.order.GetID(), c.dropped);
	}
}

TEST_F(BuilderCAIBuildTest, TheStartRoundsTheSiteDownToTheEightGrid)
{
	CBuilder* worker = PutBuilder("worker", 100.0f, 100.0f);
	CBuilderCAI* ai = AI(worker);
	// the site is blocked for good since the order was given: it ends where it starts
	Put("bunker", 16.0f, 32.0f);
	// Both values are closer to the next step of the grid: 13 would round to 16 and 29.9 to 32,
	// but rounding down gives 8 and 24.
	Queue(ai, Command(BuildID("pylon"), 0, std::vector<float>{13.0f, GroundHeight, 29.9f}));
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty());
	// The build data outlives the order that filled it, so the rounded site can still be read
	// after the queue has emptied.
	EXPECT_EQ(ai->build.pos.x, 8.0f);
	EXPECT_EQ(ai->build.pos.z, 24.0f);
	EXPECT_EQ(ai->build.def, Def("pylon"));
}

TEST_F(BuilderCAIBuildTest, ItsOwnWreckEndsTheBuildAnotherFeatureIsReclaimedFirst)
{
	CBuilder* worker = PutBuilder("worker", 330.0f, 330.0f);
	CBuilderCAI* ai = AI(worker);
	Place("fence_rubble", 400.0f, 300.0f);
	Queue(ai, BuildOrder("fence", 400.0f, 300.0f));
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty()) << "the feature this build turns into";

	const CFeature* rock = Place("rock", 400.0f, 400.0f);
	// The ID is kept because the rock is deleted once it is reclaimed, and the pointer may not be
	// used after that.
	const int rockID = rock->id;
	ai->GiveCommand(BuildOrder("pylon", 400.0f, 400.0f));
	ASSERT_EQ(QueueIDs(ai), (std::vector<int>{CMD_RECLAIM, BuildID("pylon")}));
	// Features share the target parameter with units: their IDs are raised by the unit limit, so a
	// value at or above the limit means a feature.
	EXPECT_EQ(FrontTarget(ai), rockID + unitHandler->MaxUnits());
	EXPECT_EQ(worker->curReclaim, rock) << "in reach: reclaiming at once";
	ASSERT_TRUE(StepUntil([&] { return featureHandler->GetFeature(rockID) == nullptr; }, 300));
	ASSERT_TRUE(StepUntil([&] { return worker->curBuild != nullptr; }, 100)) << "the build resumes";
	EXPECT_EQ(worker->curBuild->unitDef, Def("pylon"));
	EXPECT_TRUE(ai->building);
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{BuildID("pylon")});
}

TEST_F(BuilderCAIBuildTest, UnitsOnTheSiteAreAskedOutOfItsRectangle)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	CUnit* tank = Put("tank", 392.0f, 300.0f);
	CUnit* bystander = Put("tank", 392.0f, 360.0f);
	// A frame later than any the tanks have noted, so a time of 100 can only come from the order
	// given next.
	gs->frameNum = 100;
	ai->GiveCommand(BuildOrder("pylon", 392.0f, 300.0f));
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{BuildID("pylon")}) << "units that move away block for now only";
	EXPECT_EQ(worker->curBuild, nullptr);
	const CMobileCAI* tankAI = static_cast<const CMobileCAI*>(tank->commandAI);
	EXPECT_EQ(tankAI->lastBuggerOffTime, 100);
	EXPECT_NEAR(tankAI->buggerOffPos.x, 392.0f, 8.0f);
	// This tank stands 60 further along z, outside the site's rectangle, and keeps its old time.
	EXPECT_LT(static_cast<const CMobileCAI*>(bystander->commandAI)->lastBuggerOffTime, 100);

	// once the tank walked off, the build starts
	ASSERT_TRUE(StepUntil([&] { return worker->curBuild != nullptr; }, 600));
	EXPECT_GT(std::fabs(tank->pos.x - 392.0f) + std::fabs(tank->pos.z - 300.0f), 8.0f);
}

TEST_F(BuilderCAIBuildTest, StartsThatKeepFailingEndTheOrderAfterThirty)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	Put("tank", 392.0f, 300.0f);
	// Giving the order already makes the first try, which is why the count below starts at 1 and
	// not at 0.
	ai->GiveCommand(BuildOrder("pylon", 392.0f, 300.0f));
	// the tank is never moved: every start fails on it
	int updates = 1;
	// Only this AI is updated and no simulation step runs, so the tank cannot leave when asked.
	// The limit of 40 ends the loop if the builder never gives up.
	while (!ai->building && updates < 40) {
		ai->SlowUpdate();
		++updates;
	}
	EXPECT_EQ(updates, 31);
	// Each failed start adds one. The 31st exceeds the limit of 30 and sets the building flag
	// although no build target exists; the next update finds that state, ends the order and resets
	// the count.
	EXPECT_EQ(ai->buildRetries, 31);
	EXPECT_EQ(QueueIDs(ai), std::vector<int>{BuildID("pylon")});
	ai->SlowUpdate();
	EXPECT_TRUE(ai->commandQue.empty()) << "marked started without a build target: given up";
	EXPECT_FALSE(ai->building);
	EXPECT_EQ(ai->buildRetries, 0);
}

TEST_F(BuilderCAIBuildTest, ARestoreWorksOnAtMost200AndEndsWhenTheGroundIsBack)
{
	CBuilder* worker = PutBuilder("worker", 300.0f, 300.0f);
	CBuilderCAI* ai = AI(worker);
	// in reach within 0.7 of the capped radius plus the build distance: 140 + 128
	ai->GiveCommand(AreaOrder(CMD_RESTORE, 565.0f, 300.0f, 500.0f));
	EXPECT_TRUE(worker->terraforming);
	EXPECT_EQ(worker->terraformRadius, 200.0f);
	EXPECT_EQ(ai->inCommand, CMD_RESTORE);
	ASSERT_TRUE(StepUntil([&] { return ai->commandQue.empty(); }, 200)) << "flat ground: nothing to restore";

	// At 275 the site is just beyond 268. With the radius of 500 as ordered the reach would be 350
	// + 128 = 478, so having to walk shows that the cap applies to the reach as well as to the
	// work.
	ai->GiveCommand(AreaOrder(CMD_RESTORE, 575.0f, 300.0f, 500.0f));
	EXPECT_FALSE(worker->terraforming) << "out of reach: it walks first";
	EXPECT_NEAR(worker->moveType->GetGoalPos().x, 575.0f, 0.01f);

	// A radius that is negative or not finite leaves no order behind, and the restore still being
	// walked to is gone from the queue too.
	for (const float bad : {-10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
		ai->GiveCommand(AreaOrder(CMD_RESTORE, 400.0f, 300.0f, bad));
		EXPECT_TRUE(ai->commandQue.empty()) << bad;
	}
}
