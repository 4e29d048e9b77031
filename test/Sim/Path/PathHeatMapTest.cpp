/*
 * Checks how heat laid along a unit's path is stored, fades and becomes search cost, and that the
 * flow map adds neither direction nor cost. A cell holds a tick rather than an amount: AddHeat
 * stores the current tick plus the heat, so the heat left is the value minus the tick, and ticking
 * on is what fades it. The fixture's two units share one MoveDef, so a change to it reaches both.
 */
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/PathFlowMap.h"

#include "Sim/World/SimWorldTestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using HAPFS::PathHeatMap;

namespace {
/// Stands in for the path manager: every path id names the same square list.
struct SSquareSource {
	void GetDetailedPathSquares(unsigned pathID, std::vector<int2>& out) const
	{
		(void)pathID;
		out = squares;
	}
	std::vector<int2> squares;
};

class PathHeatMapTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Init is given no map size, so the size must be set first: 128 x 128 squares make the 64
		// x 64 cells expected below.
		sim_world_test::SetMapSize(128, 128);
		heat.Init(1, 1);
		md.heatProduced = 100;
		md.heatMod = 0.5f;
		unitA.moveDef = &md;
		unitA.id = 1;
		unitB.moveDef = &md;
		unitB.id = 2;
	}
	void TickTo(unsigned tick)
	{
		while (heat.GetHeatTick() < tick)
			heat.UpdateHeatTick();
	}
	unsigned Value(int x, int z) const { return heat.GetCell(heat.GetHeatMapIndex(unsigned(x), unsigned(z))).value; }

	PathHeatMap heat;
	MoveDef md;
	sim_world_test::CPlainSolidObject unitA;
	sim_world_test::CPlainSolidObject unitB;
	SSquareSource path{{int2(0, 0), int2(2, 0), int2(4, 0), int2(6, 0)}};
};
} // namespace

TEST_F(PathHeatMapTest, HeatFallsOffAlongThePathAndFadesWithTheTick)
{
	EXPECT_EQ(heat.GetNumCells(), 64u * 64u) << "one cell per 2 x 2 squares";
	TickTo(10);
	EXPECT_TRUE(heat.NoHeatFor(md)) << "nothing laid yet";
	// Over four squares the heat of 100 drops by a quarter each: 100, 75, 50, 25, all on top of
	// tick 10.
	heat.AddHeat(&unitA, &path, 5);
	EXPECT_FALSE(heat.NoHeatFor(md));
	EXPECT_EQ(Value(0, 0), 110u);
	EXPECT_EQ(Value(3, 1), 85u) << "squares of one cell share it";
	EXPECT_EQ(Value(4, 0), 60u);
	EXPECT_EQ(Value(6, 0), 35u);

	TickTo(20);
	EXPECT_EQ(heat.GetHeatCost(0, 0, md, 2), (110.0f - 20.0f) * 0.5f);
	EXPECT_EQ(heat.GetHeatCost(0, 0, md, 1), 0.0f) << "a unit's own heat costs it nothing";
	MoveDef cold = md;
	cold.heatMapping = false;
	EXPECT_EQ(heat.GetHeatCost(0, 0, cold, 2), 0.0f);
	EXPECT_TRUE(heat.NoHeatFor(cold));
	// The hottest cell holds 110, so one unit of heat is left at tick 109 and none at 110.
	TickTo(109);
	EXPECT_FALSE(heat.NoHeatFor(md)) << "the hottest cell's last tick";
	TickTo(110);
	EXPECT_EQ(heat.GetHeatCost(0, 0, md, 2), 0.0f);
	EXPECT_EQ(heat.GetHeatCost(4, 0, md, 2), 0.0f);
	EXPECT_TRUE(heat.NoHeatFor(md)) << "all heat faded";
	// A cell without heat answers 0 times an infinite factor, which is not 0.
	MoveDef infinite = md;
	infinite.heatMod = std::numeric_limits<float>::infinity();
	EXPECT_FALSE(heat.NoHeatFor(infinite));
}

TEST_F(PathHeatMapTest, TheHotterLayerWinsAndNothingIsLaidWithoutHeatMapping)
{
	heat.AddHeat(&unitA, &path, 5); // 100, 75, 50, 25
	// Runs the other way, so (6, 0) gets 100 against the 25 there and (4, 0) gets 50 against an
	// equal 50.
	SSquareSource shorter{{int2(6, 0), int2(4, 0)}};
	heat.AddHeat(&unitB, &shorter, 6); // 100, 50
	EXPECT_EQ(Value(6, 0), 100u);
	EXPECT_EQ(heat.GetCell(heat.GetHeatMapIndex(6, 0)).ownerId, 2u);
	EXPECT_EQ(Value(4, 0), 50u);
	EXPECT_EQ(heat.GetCell(heat.GetHeatMapIndex(4, 0)).ownerId, 1u) << "a tie keeps the first owner";

	PathHeatMap other;
	other.Init(1, 1);
	MoveDef cold = md;
	cold.heatMapping = false;
	unitA.moveDef = &cold;
	other.AddHeat(&unitA, &path, 5);
	// unitB still has heat mapping on, so here path id 0 alone must keep the map empty.
	other.AddHeat(&unitB, &path, 0);
	EXPECT_EQ(other.GetCell(0).value, 0u) << "no heat mapping, or no path";
}

TEST_F(PathHeatMapTest, NegativeHeatLaysNothing)
{
	md.heatProduced = -100;
	TickTo(10);
	heat.AddHeat(&unitA, &path, 5);
	for (const int2& sq : path.squares)
		EXPECT_EQ(Value(sq.x, sq.y), 10u) << "clamped to no heat above the current tick";
}

TEST(PathFlowMapTest, IsInertEverywhere)
{
	sim_world_test::SetMapSize(256, 128);
	PathFlowMap* flow = PathFlowMap::GetInstance();
	EXPECT_EQ(flow->GetNumCellsX(), 8u);
	EXPECT_EQ(flow->GetNumCellsZ(), 4u);
	sim_world_test::CPlainSolidObject unit;
	unit.pos = float3(300, 0, 600);
	// Each cell spans 32 squares a side; the position falls in column 1, row 2, which gives index
	// 17.
	EXPECT_EQ(flow->GetCellIdx(&unit), 1u + 2u * 8u);
	const MoveDef md;
	for (const unsigned x : {0u, 100u, 255u}) {
		EXPECT_EQ(flow->GetFlowVec(x, 7), float3(0, 0, 0));
		EXPECT_EQ(flow->GetFlowCost(x, 7, md, 1), 0.0f);
	}
	PathFlowMap::FreeInstance(flow);
}
