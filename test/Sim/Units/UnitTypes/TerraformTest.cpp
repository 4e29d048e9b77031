/*
 * Checks how builders reshape the ground, either levelling a site before a building goes up or
 * restoring an area to its loaded heights. StartBuild, StartRestore or SetRepairTarget sets the
 * vertex rectangle tx1 to tx2, tz1 to tz2, and each Update then spends terraformSpeed on the work
 * left. For a building that work is counted in its own terraformLeft, for a restore in the
 * builder's myTerraformLeft. Tests raise the synced heights first, since work is measured against
 * the loaded ones, and use a huge speed where one step should finish.
 */
#include "Map/ReadMap.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "UnitTypesTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

class TerraformTest : public CUnitTypesTest {
protected:
	// Heights belong to square corners, so a row has mapxp1 entries, one more than the map has
	// squares.
	static float Height(int x, int z) { return readMap->GetCornerHeightMapSynced()[z * mapDims.mapxp1 + x]; }
	static float Loaded(int x, int z) { return readMap->GetOriginalHeightMapSynced()[z * mapDims.mapxp1 + x]; }
	static void SetHeight(int x, int z, float h) { readMap->SetCornerHeightSynced(z * mapDims.mapxp1 + x, h); }

	/// Raises the synced heights of the vertex rectangle by dh (the loaded heights stay).
	static void Raise(int x1, int x2, int z1, int z2, float dh)
	{
		for (int z = z1; z <= z2; ++z) {
			for (int x = x1; x <= x2; ++x)
				SetHeight(x, z, Height(x, z) + dh);
		}
	}

	/// Raises the east part of the tower site at (304, 304) and the ground beyond: the tower's
	/// build height stays that of the ground it mostly stands on.
	static void MakeBump() { Raise(39, 42, 36, 40, 4.0f); }

	CBuilder* BuildTower(float x, float z)
	{
		CBuilder* b = SpawnAs<CBuilder>("mason", x - 50.0f, z);
		BuildInfo bi(Def("tower"), float3(x, 0.0f, z), 0);
		CFeature* feature = nullptr;
		bool wait = false;
		bool limit = false;
		EXPECT_TRUE(b->StartBuild(bi, feature, wait, limit));
		return b;
	}
};

TEST_F(TerraformTest, LevellingWorkGrowsWithTheDistanceFromTheLoadedHeights)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 300.0f, 300.0f);
	// The bounds are inclusive, so this is one vertex and the cost is that of a single height
	// change.
	b->tx1 = b->tx2 = 40;
	b->tz1 = b->tz2 = 40;
	const float o = Loaded(40, 40);
	const struct {
		// The costs follow the change in height times the distance from the loaded height halfway
		// through it, but at least 3. Going from 0 to 10 costs 10 * 5 = 50, from -5 to -10 it is 5
		// * 7.5, and from 0 to 2 the minimum applies: 2 * 3 = 6.
		float current, build, cost;
		const char* why;
	} cases[] = {
	    {o, o, 0.0f, "level already"},
	    {o, o + 2.0f, 6.0f, "at least 3 per unit of height"},
	    {o, o + 10.0f, 50.0f, "raising far above the loaded height: half the way again"},
	    {o + 5.0f, o, 15.0f, "undoing a raise costs the minimum"},
	    {o - 5.0f, o - 10.0f, 5.0f * 7.5f, "digging further below the loaded height"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		SetHeight(40, 40, c.current);
		BuildInfo bi(Def("tower"), float3(320.0f, c.build, 320.0f), 0);
		EXPECT_FLOAT_EQ(b->CalculateBuildTerraformCost(bi), c.cost);
	}
	b->tx2 = 39;
	EXPECT_EQ(b->CalculateBuildTerraformCost(BuildInfo(Def("tower"), float3(), 0)), 0.0f) << "an empty rectangle";
}

TEST_F(TerraformTest, PowerBeyondTheWorkPutsTheSiteExactlyAtItsHeightWithARampAround)
{
	// Two of the site's five vertex columns, 39 and 40, are raised, so there is work to do
	// although most of the site is level.
	MakeBump();
	CBuilder* b = BuildTower(304.0f, 304.0f);
	CUnit* tower = b->curBuild;
	ASSERT_TRUE(b->terraforming);
	ASSERT_GT(tower->terraformLeft, 0.0f);
	EXPECT_EQ(b->tx1, 36);
	EXPECT_EQ(b->tx2, 40);
	// Read before the step, because the finished ground is compared with it exactly: spare power
	// must not push a vertex past its height.
	const float target = tower->pos.y;

	b->terraformSpeed = 1e9f;
	const float ramp = Height(b->tx2 + 1, 38);
	damage.areas.clear();
	b->Update();
	EXPECT_FALSE(b->terraforming) << "one step did all the work";
	EXPECT_TRUE(tower->groundLevelled);
	for (int z = 36; z <= 40; ++z) {
		for (int x = 36; x <= 40; ++x)
			EXPECT_EQ(Height(x, z), target) << x << "," << z;
	}
	// the ramp: a third of the way from the edge to three vertices out
	EXPECT_FLOAT_EQ(Height(41, 38), (1.0f * Height(43, 38) + 2.0f * target) / 3.0f);
	EXPECT_NE(Height(41, 38), ramp);
	EXPECT_EQ(Height(35, 35), Loaded(35, 35)) << "corners outside both ranges stay";
	EXPECT_FALSE(damage.areas.empty()) << "the finished area is recalculated";

	const float progress = tower->buildProgress;
	b->Update();
	EXPECT_GT(tower->buildProgress, progress) << "building follows in the next frame";
}

TEST_F(TerraformTest, ARestoreNearAnEdgeClampsItsRectangleAndSkipsTheRampThere)
{
	Raise(0, 10, 20, 30, 6.0f);
	CBuilder* b = SpawnAs<CBuilder>("mason", 60.0f, 200.0f);
	b->StartRestore(float3(8.0f, 0.0f, 200.0f), 40.0f);
	ASSERT_TRUE(b->terraforming);
	// The circle spans x from 8 - 40 = -32 to 48, which is vertex -4 to 6 and is cut to 0 to 6. In
	// z, 160 to 240 gives 20 to 30.
	EXPECT_EQ(b->tx1, 0);
	EXPECT_EQ(b->tx2, 6);
	EXPECT_EQ(b->tz1, 20);
	EXPECT_EQ(b->tz2, 30);
	// 7 by 11 vertices, each 6 too high. A restore costs 1 per unit of height, without the minimum
	// of 3 that building has.
	EXPECT_FLOAT_EQ(b->myTerraformLeft, 7.0f * 11.0f * 6.0f);

	b->terraformSpeed = 1e9f;
	b->Update();
	EXPECT_FALSE(b->terraforming);
	for (int z = 20; z <= 30; ++z) {
		for (int x = 0; x <= 6; ++x)
			EXPECT_EQ(Height(x, z), Loaded(x, z)) << x << "," << z;
	}
	// The ramp blends the edge vertex 6 with vertex 9, three further out. Vertex 7 is one step out
	// and takes a third of the outer height.
	EXPECT_FLOAT_EQ(Height(7, 25), (Height(9, 25) + 2.0f * Height(6, 25)) / 3.0f) << "the ramp on the inner side";
	ASSERT_FALSE(damage.areas.empty());
	EXPECT_EQ(damage.areas.back().x1, 0) << "the recalculated area stays on the map";
}

TEST_F(TerraformTest, AHelperAddsItsSpeedToTheNextStepAndStopsWithTheOwner)
{
	// 50 over 21 by 21 vertices is far more than one step can do, so the work left isn't cut off
	// at zero below.
	Raise(0, 20, 0, 20, 50.0f);
	CBuilder* owner = SpawnAs<CBuilder>("mason", 100.0f, 100.0f);
	CBuilder* helper = SpawnAs<CBuilder>("mason", 120.0f, 100.0f);
	owner->StartRestore(float3(80.0f, 0.0f, 80.0f), 80.0f);
	helper->HelpTerraform(owner);
	ASSERT_EQ(helper->helpTerraform, owner);

	const float left = owner->myTerraformLeft;
	// The helper goes first: its Update only adds its speed to the owner's terraformHelp, and the
	// owner's next Update spends and clears it. The other way round, this step would miss the
	// help.
	helper->Update();
	EXPECT_EQ(owner->terraformHelp, helper->terraformSpeed);
	owner->Update();
	EXPECT_FLOAT_EQ(owner->myTerraformLeft, left - owner->terraformSpeed - helper->terraformSpeed);
	EXPECT_EQ(owner->terraformHelp, 0.0f) << "help counts for one step";

	owner->StopBuild(true);
	helper->Update();
	EXPECT_EQ(helper->helpTerraform, nullptr) << "an owner that stopped stops its helpers";
}

TEST_F(TerraformTest, AStunnedBuilderDoesNoStepButItsSlowUpdateRecalculates)
{
	MakeBump();
	CBuilder* b = BuildTower(304.0f, 304.0f);
	const float left = b->curBuild->terraformLeft;
	ASSERT_GT(left, 0.0f);
	b->stunned = true;
	b->Update();
	EXPECT_EQ(b->curBuild->terraformLeft, left);
	damage.areas.clear();
	b->SlowUpdate();
	ASSERT_EQ(damage.areas.size(), 1u);
	// The recalculated area is three vertices wider on each side because the ramp changes those
	// heights too.
	EXPECT_EQ(damage.areas[0].x1, b->tx1 - 3);
	EXPECT_EQ(damage.areas[0].x2, b->tx2 + 3);
}

TEST_F(TerraformTest, ARepairResumesTheLevellingOfAnUnlevelledBuilding)
{
	MakeBump();
	CBuilder* first = BuildTower(304.0f, 304.0f);
	CUnit* tower = first->curBuild;
	// One step at normal speed leaves work over, which the second builder has to find when it
	// takes up the repair.
	first->Update();
	const float left = tower->terraformLeft;
	ASSERT_GT(left, 0.0f);
	first->StopBuild(true);

	CBuilder* second = SpawnAs<CBuilder>("mason", 304.0f, 250.0f);
	second->SetRepairTarget(tower);
	EXPECT_TRUE(second->terraforming);
	EXPECT_EQ(second->terraformType, 0);
	EXPECT_EQ(second->tx1, 36);
	second->Update();
	EXPECT_LT(tower->terraformLeft, left) << "the work left is the building's, so it goes on";
}

TEST_F(TerraformTest, ARestoreOfNoPlaceIsRefused)
{
	CBuilder* b = SpawnAs<CBuilder>("mason", 100.0f, 100.0f);
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float Inf = std::numeric_limits<float>::infinity();
	// NaN makes every comparison false and so slips through a plain range clamp, and an infinite
	// value gives no usable vertex; the builder must stay idle for all four.
	for (const auto& [centre, radius] : {std::pair{float3(NaN, 0, 80), 40.0f}, std::pair{float3(80, 0, Inf), 40.0f},
	                                     std::pair{float3(80, 0, 80), NaN}, std::pair{float3(80, 0, 80), Inf}}) {
		b->StartRestore(centre, radius);
		EXPECT_FALSE(b->terraforming);
	}
	// Finite, so it is accepted and clamped. Vertices run from 0 to mapx inclusive, so mapx is the
	// last valid one and not one too many.
	b->StartRestore(float3(80.0f, 0.0f, 80.0f), 1e30f);
	EXPECT_EQ(b->tx1, 0) << "a huge radius covers the map and no more";
	EXPECT_EQ(b->tx2, mapDims.mapx);
	EXPECT_EQ(b->tz2, mapDims.mapy);
}
