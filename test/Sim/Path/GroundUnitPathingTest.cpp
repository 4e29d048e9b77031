// Real ground units with the hierarchical path manager: units ordered around walls
// reach goals a straight line cannot, and a structure put down on a unit's way
// makes it go around.
#include "Sim/Path/GroundUnitPathing.h"

#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {
// One square; the checks below add some slack to it.
constexpr float GoalRadius = 8.0f;

// False for a unit that arrived and for one that gave up, so loops on it end either way.
bool Moving(const CUnit* u)
{
	return u->moveType->progressState == AMoveType::Active;
}
} // namespace

TEST_F(CGroundUnitPathingTest, UnitsFindTheirWayAroundWalls)
{
	StartWorld(WalledGridWorld());
	// Squares of start and goal; every straight line runs into a wall.
	const struct {
		// The first trip meets the wall at x 256 to 263 on z = 160, outside its gap at z 76 to
		// 123. The fourth passes that wall at z = 700, through the gap at 676 to 723, but must
		// leave its line for the second wall, whose nearest gap is at 526 to 573.
		int sx, sz, gx, gz;
		bool reachable;
		const char* what;
	} trips[] = {
	    {240, 160, 280, 160, true, "the first wall beside its lower gap"},
	    {500, 450, 530, 450, true, "the second wall between its gaps"},
	    {790, 500, 740, 500, true, "the third wall, westwards"},
	    {240, 700, 530, 700, true, "through a gap of the first wall and around the second"},
	    {330, 30, 340, 42, false, "a goal on a rock: as near as it gets, then stop"},
	};
	std::vector<CUnit*> units;
	std::vector<float3> goals;
	for (const auto& t : trips) {
		const float3 start(t.sx * 8.0f, 0.0f, t.sz * 8.0f), goal(t.gx * 8.0f, 0.0f, t.gz * 8.0f);
		// These three checks guard the table: if the walls or rocks change, the test stops here
		// instead of passing on trips that need no path.
		ASSERT_FALSE(OnRock(start)) << t.what;
		ASSERT_EQ(OnRock(goal), !t.reachable) << t.what;
		ASSERT_TRUE(LineHitsRock(start, goal)) << t.what << ": a straight line would do";
		units.push_back(Rover(t.sx, t.sz));
		ASSERT_NE(units.back(), nullptr);
		goals.push_back(goal);
		Mover(units.back())->StartMoving(goal, GoalRadius);
	}

	// 0 stands for "never on rock"; Frame raises the frame number before the check, so a recorded
	// frame is at least 1.
	std::vector<int> rockFrame(units.size(), 0);
	std::vector<std::set<unsigned>> pathIds(units.size());
	for (int frame = 0; frame < 4000 && std::any_of(units.begin(), units.end(), Moving); ++frame) {
		Frame();
		for (std::size_t i = 0; i < units.size(); ++i) {
			// Collects the current and the next path after each frame, leaving out 0, so that the
			// end of the test can check every path seen, including replaced ones.
			for (const unsigned id : {Mover(units[i])->pathID, Mover(units[i])->nextPathId})
				if (id != 0)
					pathIds[i].insert(id);
			if (rockFrame[i] == 0 && OnRock(units[i]->pos))
				rockFrame[i] = gs->frameNum;
		}
	}
	for (std::size_t i = 0; i < units.size(); ++i) {
		const CUnit* u = units[i];
		if (trips[i].reachable) {
			EXPECT_EQ(u->moveType->progressState, AMoveType::Done) << trips[i].what;
			EXPECT_LT((u->pos - goals[i]).Length2D(), GoalRadius + 16.0f) << trips[i].what;
		} else {
			EXPECT_NE(u->moveType->progressState, AMoveType::Active) << trips[i].what;
			// The goal lies in the rock over squares 336 to 343 by 40 to 47, 16 elmos from its
			// nearest edge, so a rover can stop beside the rock well within 48.
			EXPECT_LT((u->pos - goals[i]).Length2D(), 48.0f) << trips[i].what;
		}
		EXPECT_EQ(rockFrame[i], 0) << trips[i].what << ": drove onto impassable ground at " << u->pos.x << ", "
		                           << u->pos.z;
		EXPECT_FALSE(pathIds[i].empty()) << trips[i].what << ": drove without a path";
		// A path that was given back has no move definition any more; one that still has it was
		// leaked by its unit.
		for (const unsigned id : pathIds[i])
			EXPECT_EQ(Manager().GetMultiPathMT(id).moveDef, nullptr) << trips[i].what << ": path " << id << " kept";
	}
}

TEST_F(CGroundUnitPathingTest, AStructurePutDownOnTheWayMakesTheUnitGoAround)
{
	StartWorld(WalledGridWorld());
	// East of the rocks the ground is open: the rover drives straight north along x = 944.
	CUnit* u = Rover(944, 100);
	ASSERT_NE(u, nullptr);
	const float3 goal(944 * 8.0f, 0.0f, 400 * 8.0f);
	Mover(u)->StartMoving(goal, GoalRadius);
	// Lets the rover settle on a straight path before the way is blocked; the frame limit ends the
	// loop if it gets stuck.
	while (u->pos.z < 150 * 8.0f && gs->frameNum < 1000)
		Frame();
	ASSERT_LT(std::abs(u->pos.x - 944 * 8.0f), 8.0f) << "drove straight so far";

	// A row of twelve 8 x 8 blocks across squares x 896..991, z 248..255.
	std::deque<sim_world_test::CPlainSolidObject> blocks(12);
	// The first block is centred on x square 900 and covers 896 to 903. The whole row is centred
	// on 944, the rover's line, so either way round is 48 squares.
	for (std::size_t i = 0; i < blocks.size(); ++i) {
		sim_world_test::CPlainSolidObject& b = blocks[i];
		b.immobile = true;
		b.xsize = b.zsize = 8;
		b.footprint = int2(8, 8);
		b.pos = float3((896 + 8 * static_cast<int>(i) + 4) * 8.0f, 10.0f, 252 * 8.0f);
		b.collidableState = CSolidObject::COLL_SOLID_OBJECTS;
		groundBlockingObjectMap.AddGroundBlockingObject(&b);
	}
	const auto inRow = [](const float3& p) {
		return p.x > 896 * 8.0f && p.x < 992 * 8.0f && p.z > 248 * 8.0f && p.z < 256 * 8.0f;
	};

	float widest = 0.0f;
	bool entered = false;
	bool waypointPastAnEnd = false;
	while (Moving(u) && gs->frameNum < 3000) {
		Frame();
		entered = entered || inRow(u->pos);
		const float3 wp = Mover(u)->currWayPoint;
		// A y of -1 marks a waypoint whose path is not searched yet, so it proves nothing. The
		// others count when they lie near the row in z and beyond one of its ends in x.
		waypointPastAnEnd = waypointPastAnEnd || (wp.y != -1.0f && wp.z > 230 * 8.0f && wp.z < 270 * 8.0f &&
		                                          (wp.x >= 992 * 8.0f || wp.x <= 896 * 8.0f));
		widest = std::max(widest, std::abs(u->pos.x - 944 * 8.0f));
	}
	EXPECT_EQ(u->moveType->progressState, AMoveType::Done);
	EXPECT_LT((u->pos - goal).Length2D(), GoalRadius + 16.0f);
	EXPECT_FALSE(entered) << "drove through the structures";
	EXPECT_GT(widest, 48 * 8.0f) << "went around an end of the row";
	EXPECT_TRUE(waypointPastAnEnd) << "a new path leads around the row, not a slide along it";

	// The blocking map outlives this function, so the blocks must leave it before the deque
	// destroys them. Only EXPECT is used once they are placed, as a failing ASSERT would return
	// before this loop.
	for (sim_world_test::CPlainSolidObject& b : blocks)
		groundBlockingObjectMap.RemoveGroundBlockingObject(&b);
}

TEST_F(CGroundUnitPathingTest, ACrowdThroughOneGapGivesTheSameBitsOnOneAndEightThreads)
{
	// A hundred rovers squeeze through the lower gap of the first wall: waypoints are
	// taken on pool threads while other units queue their path extensions.
	StartWorld(WalledGridWorld());
	// Starts lie at x 20 to 128 and goals from x 300 on, so every rover has to pass the first wall
	// at 256.
	const SCrowdRun one = Cross(1, 100, 300, 2000);
	EXPECT_EQ(one.arrived, 100);
	// Cross restarts the manager, so nothing of the first run carries over. The hash covers every
	// frame, which makes the single-thread run the full reference.
	const SCrowdRun eight = Cross(8, 100, 300, 2000);
	EXPECT_EQ(eight.hash, one.hash);
	EXPECT_EQ(eight.frames, one.frames);
}
