/*
 * Checks the constraint objects that bound a search and judge its goal. Each is built from world
 * positions, which it turns into squares of 8 units, and the tests then read its fields or ask it
 * about single squares. The geometry needs no map; the goal-blocking test loads a small grid
 * world, because that query looks at terrain and objects.
 */
#include "Sim/Path/HAPFS/PathFinderDef.h"

#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/GridWorld.h"

#include <gtest/gtest.h>

#include <cstring>

using HAPFS::CCircularSearchConstraint;
using HAPFS::CRectangularSearchConstraint;

TEST(PathFinderDefTest, HeuristicIsHalfTheOctileDistanceWithTheSinglePrecisionConstant)
{
	const CCircularSearchConstraint def(float3(0, 0, 0), float3(80, 0, 32), 0.0f, 1.0f, 0);
	const float h = def.Heuristic(10, 4, 0, 0, 16);
	// 10 by 4 squares is 6 straight steps and 4 diagonal ones: (6 + 4 * 1.4142) / 2 = 5.8284. A
	// more exact root of 2 gives 5.828427, which the bytewise comparison refuses.
	const float want = 5.82839966f;
	EXPECT_EQ(std::memcmp(&h, &want, sizeof(float)), 0) << h;
	// Symmetric in both axes, ignores the block size, 0 at the goal.
	EXPECT_EQ(def.Heuristic(0, 0, 10, 4, 1), h);
	EXPECT_EQ(def.Heuristic(4, 10, 0, 0, 32), h);
	EXPECT_EQ(def.Heuristic(7, 9, 7, 9, 1), 0.0f);
	EXPECT_EQ(def.Heuristic(6, 0, 0, 0, 1), 3.0f);
}

TEST(PathFinderDefTest, GoalRadiusNeverFallsBelow128AndMeasuresTheSquareCorner)
{
	struct Case {
		float radius;
		float wantSq;
	};
	// The minimum applies to the square of the radius: 11 * 11 = 121 is raised to 128, while 12 *
	// 12 = 144 stands.
	for (const Case c : {Case{0.0f, 128.0f}, Case{11.0f, 128.0f}, Case{12.0f, 144.0f}, Case{40.0f, 1600.0f}}) {
		const CCircularSearchConstraint def(float3(0, 0, 0), float3(100, 0, 100), c.radius, 1.0f, 0);
		EXPECT_EQ(def.goalRadiusSq, c.wantSq) << c.radius;
	}
	// Goal at (100, 100) with radius² 128: the corner of square (12, 12) is at (96, 96), 5.66 away;
	// square (11, 12)'s corner at (88, 96) is 12.6 away.
	const CCircularSearchConstraint def(float3(0, 0, 0), float3(100, 0, 100), 0.0f, 1.0f, 0);
	EXPECT_TRUE(def.IsGoal(12, 12));
	EXPECT_TRUE(def.IsGoal(13, 13));
	EXPECT_FALSE(def.IsGoal(11, 12));
	EXPECT_EQ(def.goalSquare, (type2<unsigned>(12, 12)));
	EXPECT_FALSE(def.startInsideGoal);

	// The start is 4 units off in x and in z, so 16 + 16 = 32 is within 128.
	const CCircularSearchConstraint near(float3(96, 0, 96), float3(100, 0, 100), 0.0f, 1.0f, 0);
	EXPECT_TRUE(near.startInsideGoal);
}

TEST(PathFinderDefTest, CircleIsCentredBetweenStartAndGoal)
{
	// start square (10, 10), goal square (30, 10): centre (20, 10), half distance 10.
	const CCircularSearchConstraint def(float3(80, 0, 80), float3(240, 0, 80), 0.0f, 1.5f, 9);
	EXPECT_EQ(def.centerSquare, (type2<unsigned>(20, 10)));
	EXPECT_EQ(def.radiusSq, 100u * 2u + 25u + 9u); // 100 * 2.25 + 9
	// radiusSq is 234: 15 squares away is 225 and inside, 16 away is 256 and outside.
	EXPECT_TRUE(def.WithinConstraints(20u + 15u, 10u));
	EXPECT_FALSE(def.WithinConstraints(20u + 16u, 10u));
	EXPECT_TRUE(def.WithinConstraints(int2(20, 10 - 15)));
	// Left of the centre an unsigned 5 - 20 would wrap, yet the squared distance must still come
	// out as 225.
	EXPECT_TRUE(def.WithinConstraints(5u, 10u));
	EXPECT_FALSE(def.WithinConstraints(4u, 10u));

	const CCircularSearchConstraint same(float3(80, 0, 80), float3(82, 0, 81), 0.0f, 3.0f, 7);
	EXPECT_EQ(same.radiusSq, 7u) << "start and goal in one square leave only the extra size";

	CCircularSearchConstraint open = def;
	open.ignoreConstraint = true;
	EXPECT_TRUE(open.WithinConstraints(127u, 127u));
}

TEST(PathFinderDefTest, RectangleIsTheStartBlockAndTheGoalBlock)
{
	// start square (5, 40) in block (0, 2) of 16; goal square (50, 3) in block (3, 0).
	CRectangularSearchConstraint def(float3(40, 0, 320), float3(400, 0, 24), 50.0f, 16);
	// Unlike the circle's radius, this argument is already squared: 50 is compared with 128 as it
	// stands.
	EXPECT_EQ(def.goalRadiusSq, 128.0f) << "a small squared radius keeps the minimum";
	EXPECT_TRUE(def.WithinConstraints(0u, 32u));
	EXPECT_TRUE(def.WithinConstraints(15u, 47u));
	EXPECT_FALSE(def.WithinConstraints(16u, 47u));
	EXPECT_FALSE(def.WithinConstraints(15u, 48u));
	EXPECT_TRUE(def.WithinConstraints(48u, 0u));
	EXPECT_TRUE(def.WithinConstraints(63u, 15u));
	// Between the two blocks, so refused: the area is the union of the blocks, not the rectangle
	// around them.
	EXPECT_FALSE(def.WithinConstraints(30u, 20u));
	def.ignoreConstraint = true;
	EXPECT_TRUE(def.WithinConstraints(30u, 20u));

	const CRectangularSearchConstraint wide(float3(40, 0, 320), float3(400, 0, 24), 5000.0f, 16);
	EXPECT_EQ(wide.goalRadiusSq, 5000.0f);
	EXPECT_FALSE(wide.startInsideGoal) << "decided against 128, not the larger radius";
}

TEST(PathFinderDefTest, GoalSquareOffsetIsThePlaceInsideTheBlock)
{
	const CCircularSearchConstraint def(float3(0, 0, 0), float3(8 * 37 + 3, 0, 8 * 70 + 7), 0.0f, 1.0f, 0);
	// The goal square is (37, 70), the odd units being dropped: 37 % 16 and 37 % 32 are both 5, 70
	// % 16 and 70 % 32 both 6.
	EXPECT_EQ(def.GoalSquareOffset(16), int2(5, 6));
	EXPECT_EQ(def.GoalSquareOffset(32), int2(5, 6));
	EXPECT_EQ(def.GoalSquareOffset(1), int2(0, 0));
}

namespace {
class GoalBlockedTest : public CGridWorldTest {};
} // namespace

TEST_F(GoalBlockedTest, SmallGoalsAreTestedAgainstTerrainAndObjects)
{
	SGridWorldSpec spec;
	spec.terrain = {
	    "..........##",
	    "..........##",
	};
	spec.blocking = {
	    "..S.i.m.....",
	};
	spec.fill = '.';
	LoadWorld(spec);
	const MoveDef md = MakeMoveDef("{name = 'tank'}");
	const unsigned structure = CMoveMath::BLOCKER_STRUCTURE;
	const unsigned mobiles = CMoveMath::BLOCKER_IDLE | CMoveMath::BLOCKER_MOVING | CMoveMath::BLOCKER_BUSY;
	struct Case {
		int goalX;
		float radius;
		unsigned mask;
		bool want;
	};
	// The mask picks which blockers count: the structure at x = 2 does not show under the mobile
	// bits, and the impassable ground at x = 10 answers to the structure and outside-map bits but
	// not to the mobile ones.
	const Case cases[] = {
	    {2, 0.0f, structure, true},
	    {2, 0.0f, mobiles, false},
	    {4, 0.0f, mobiles, true},
	    {4, 0.0f, structure, false},
	    {6, 0.0f, CMoveMath::BLOCKER_MOVING, true},
	    {10, 0.0f, structure, true},
	    {10, 0.0f, CMoveMath::BLOCKER_OUTSIDE_MAP, true},
	    {10, 0.0f, mobiles, false},
	    {8, 0.0f, structure | mobiles, false},
	    {10, 16.0f, structure, false}, // radius² 256 > 1.5 * 16: the goal area is never blocked
	    {2, 15.9f, structure, true},   // radius² below 256 is always tested
	};
	for (const Case& c : cases) {
		const CCircularSearchConstraint def(float3(0, 0, 0), SquarePos(c.goalX, 0) + float3(1, 0, 1), c.radius, 1.0f,
		                                    0);
		EXPECT_EQ(def.IsGoalBlocked(md, c.mask, nullptr, 0), c.want) << "goal x " << c.goalX << " mask " << c.mask;
	}
}
