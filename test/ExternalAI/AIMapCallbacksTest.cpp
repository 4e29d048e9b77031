// What a skirmish AI reads of the map through its callback table beyond the
// heights: the map's checksum, the terrain types' hardness and speeds per type
// square by the copy rule, a resource's extraction spots, and whether a building
// fits a site.
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Teams/ResourceMapAnalyzer.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The tests take the function table for slot 13 and team 0 in SetUp, call through it with the slot
// id as first argument, and compare the answers with what mapInfo, readMap, the resource analyzer
// and the spawned units say directly. Terrain type 0 is changed in place through the shared
// mapInfo, so the fixture keeps a copy and writes it back. A slot must be released after use,
// which TearDown does before the world goes down.
constexpr int MapAIId = 13;

class AIMapCallbacksTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		table = skirmishAiCallback_GetInstance(MapAIId, 0);
		ASSERT_NE(table, nullptr);
		savedType = mapInfo->terrainTypes[0];
	}
	void TearDown() override
	{
		// Undone in the reverse order of SetUp: the terrain type and the slot while the world
		// still stands, the world itself last.
		mapInfo->terrainTypes[0] = savedType;
		skirmishAiCallback_Release(MapAIId);
		CUnitWorldTest::TearDown();
	}

	const SSkirmishAICallback* table = nullptr;
	CMapInfo::TerrainType savedType;
};
} // namespace

TEST_F(AIMapCallbacksTest, TerrainTypeMapsFollowTheCopyRule)
{
	// every square of the test map has terrain type 0
	mapInfo->terrainTypes[0].hardness = 2.5f;
	mapInfo->terrainTypes[0].kbotSpeed = 0.75f;
	mapInfo->terrainTypes[0].shipSpeed = 0.25f;
	// The rasters hold one value per type square, hmapx by hmapy. A null array with maximum 0 asks
	// for that count alone.
	const int squares = mapDims.hmapx * mapDims.hmapy;
	EXPECT_EQ(table->Map_getHardnessModMap(MapAIId, nullptr, 0), squares);

	// Four cells but a maximum of three: the last one keeps its -1, which shows that copying stops
	// at the maximum.
	std::vector<float> values(4, -1.0f);
	EXPECT_EQ(table->Map_getHardnessModMap(MapAIId, values.data(), 3), 3);
	EXPECT_EQ(values, (std::vector<float>{2.5f, 2.5f, 2.5f, -1.0f}));
	EXPECT_EQ(table->Map_getSpeedModMap(MapAIId, 1, values.data(), 1), 1);
	EXPECT_EQ(values[0], 0.75f) << "class 1 is the kbots'";
	EXPECT_EQ(table->Map_getSpeedModMap(MapAIId, 3, values.data(), 1), 1);
	EXPECT_EQ(values[0], 0.25f) << "class 3 the ships'";

	// Sized for the whole raster, so that a write would land inside the buffer and show up as a
	// changed -1.
	std::vector<float> untouched(static_cast<size_t>(squares), -1.0f);
	EXPECT_EQ(table->Map_getSpeedModMap(MapAIId, 4, untouched.data(), squares), squares)
	    << "no such class: the count, nothing written";
	EXPECT_EQ(untouched[0], -1.0f);
	// A negative maximum is handed back as it came, -5 for -5, rather than the count.
	EXPECT_EQ(table->Map_getSpeedModMap(MapAIId, 0, values.data(), -5), -5);
	EXPECT_EQ(table->Map_getHardnessModMap(MapAIId + 1, nullptr, 0), 0) << "a free slot";
}

TEST_F(AIMapCallbacksTest, IdentityAndResourceSpots)
{
	EXPECT_EQ(table->Map_getChecksum(MapAIId), static_cast<int>(readMap->GetMapChecksum()));
	EXPECT_EQ(table->Map_getHash(MapAIId), 0) << "no archive of the map's name is installed";

	const int metal = CResourceHandler::GetInstance()->GetMetalId();
	const CResourceMapAnalyzer* analyzer = CResourceHandler::GetInstance()->GetResourceMapAnalyzer(metal);
	ASSERT_NE(analyzer, nullptr);
	// Positions are copied as flat floats, three for each spot, so 5 spots would be reported as
	// 15.
	const int floats = static_cast<int>(analyzer->GetSpots().size() * 3);
	EXPECT_EQ(table->Map_getResourceMapSpotsPositions(MapAIId, metal, nullptr, 0), floats);
	EXPECT_EQ(table->Map_getResourceMapSpotsAverageIncome(MapAIId, metal), analyzer->GetAverageIncome());

	float pos[3] = {100.0f, 0.0f, 100.0f};
	// Filled with 5 and not -1, so the -1 found after the call must have been written by it.
	float nearest[3] = {5.0f, 5.0f, 5.0f};
	table->Map_getResourceMapSpotsNearest(MapAIId, 7, pos, nearest);
	EXPECT_EQ(nearest[0], -1.0f) << "no such resource";
	EXPECT_EQ(table->Map_getResourceMapSpotsPositions(MapAIId, 7, nullptr, 0), 0);
	// Asking the analyzer for the same point keeps the test independent of where the test map has
	// its metal.
	const float3 expected = analyzer->GetNearestSpot(float3(100.0f, 0.0f, 100.0f), 0);
	table->Map_getResourceMapSpotsNearest(MapAIId, metal, pos, nearest);
	EXPECT_EQ(nearest[0], expected.x);
	EXPECT_EQ(nearest[2], expected.z);
}

TEST_F(AIMapCallbacksTest, ABuildingFitsOpenGroundButNotWhereAnotherStands)
{
	const int post = Def("post")->id;
	float open[3] = {300.0f, GroundHeight, 300.0f};
	EXPECT_TRUE(table->Map_isPossibleToBuildAt(MapAIId, post, open, 0));
	// The arguments of the next call equal those of the one that succeeded, so the spawned
	// building alone turns the answer.
	Spawn("post", 300.0f, 300.0f, 0);
	EXPECT_FALSE(table->Map_isPossibleToBuildAt(MapAIId, post, open, 0)) << "the site is taken";
	EXPECT_FALSE(table->Map_isPossibleToBuildAt(MapAIId, 0, open, 0)) << "definition 0 is no definition";
	EXPECT_FALSE(table->Map_isPossibleToBuildAt(MapAIId, post, nullptr, 0));
}
