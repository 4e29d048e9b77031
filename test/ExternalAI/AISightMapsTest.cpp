// The sight maps an AI reads: the raster sizes at each sensor type's mip level,
// its own ally team's coverage and never another's, the jammers' common raster.
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackSight.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The slot plays for team 2, whose ally team is 1, so its own rasters are entry 1 of each sensor's
// losMaps and entry 0 belongs to the other side. Tests write marks straight into losHandler's
// rasters and read them back through the callbacks, without any unit having to see anything. The
// fixture fixes the map size and two mip levels, from which the expected cell counts follow.
constexpr int SightAIId = 11;

class AISightMapsTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		// Builds its own world instead of running the base SetUp: flat ground, with sides of 512
		// and 256 squares.
		SetUpWorld(MakeMapSpec(
		               512, 256, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           UnitTestDefs);
		// team 2 plays in ally team 1
		ASSERT_TRUE(skirmishAiCallback_BindSlot(SightAIId, 2));
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
		// These levels fix the cell counts the tests expect, so a change here must be carried into
		// their numbers.
		modInfo.losMipLevel = 1;
		modInfo.radarMipLevel = 3;
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(SightAIId);
		CUnitWorldTest::TearDown();
	}
};
} // namespace

TEST_F(AISightMapsTest, RastersMeasureTheMapAtTheirMipLevel)
{
	// Each mip level halves both sides: level 1 gives 256 * 128 = 32768 cells, level 3 gives 64 *
	// 32 = 2048.
	EXPECT_EQ(skirmishAiCallback_Map_getLosMap(SightAIId, nullptr, 0), 32768);
	EXPECT_EQ(skirmishAiCallback_Map_getRadarMap(SightAIId, nullptr, 0), 2048);
	std::vector<int> cells(4, -7);
	EXPECT_EQ(skirmishAiCallback_Map_getRadarMap(SightAIId, cells.data(), -2), -2);
	EXPECT_EQ(cells, std::vector<int>(4, -7));
	EXPECT_EQ(skirmishAiCallback_Map_getLosMap(SightAIId + 1, nullptr, 0), 0) << "a free slot";
}

TEST_F(AISightMapsTest, TheAISeesItsOwnAllyTeamsCoverageOnly)
{
	// Stops the test before entry 1 is indexed in a list that may be too short.
	ASSERT_GE(losHandler->los.losMaps.size(), 2u);
	// The two marks sit in different cells, so a mixed-up raster would show as 9 in cell 4 instead
	// of 5 in cell 3.
	losHandler->los.losMaps[1].losmap[3] = 5;
	losHandler->los.losMaps[0].losmap[4] = 9;
	std::vector<int> cells(6, -1);
	EXPECT_EQ(skirmishAiCallback_Map_getLosMap(SightAIId, cells.data(), 6), 6);
	EXPECT_EQ(cells, (std::vector<int>{0, 0, 0, 5, 0, 0}));
}

TEST_F(AISightMapsTest, EverySensorsRasterThroughTheTableAndTheCommonJammers)
{
	const SSkirmishAICallback* table = skirmishAiCallback_GetInstance(SightAIId, 2);
	ASSERT_NE(table, nullptr);
	// The air size is computed because the fixture leaves airMipLevel alone. Halving both sides
	// per level divides the cells by four, hence a shift of twice the level.
	const struct {
		int (*read)(int, int*, int);
		int cells;
		const char* why;
	} sizes[] = {
	    {table->Map_getAirLosMap, 512 * 256 >> (2 * modInfo.airMipLevel), "air sight at its own mip level"},
	    {table->Map_getSonarMap, 2048, "sonar at the radar's"},
	    {table->Map_getSeismicMap, 2048, "seismic at the radar's"},
	    {table->Map_getJammerMap, 2048, "jammers at the radar's"},
	    {table->Map_getSonarJammerMap, 2048, "sonar jammers at the radar's"},
	};
	for (const auto& c : sizes) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.read(SightAIId, nullptr, 0), c.cells);
	}

	// Entry 0 doubles as the common raster. Cell 1 holds 3 there and 8 in the AI's own, so the
	// value read tells which was used.
	losHandler->jammer.losMaps[0].losmap[1] = 3;
	losHandler->jammer.losMaps[1].losmap[1] = 8;
	std::vector<int> cells(2, -1);
	// The switch is shared rules state, so the test puts it back at its end.
	const bool savedSeparate = modInfo.separateJammers;
	modInfo.separateJammers = false;
	EXPECT_EQ(table->Map_getJammerMap(SightAIId, cells.data(), 2), 2);
	EXPECT_EQ(cells[1], 3) << "without separate jammers every AI reads the common raster";
	modInfo.separateJammers = true;
	EXPECT_EQ(table->Map_getJammerMap(SightAIId, cells.data(), 2), 2);
	EXPECT_EQ(cells[1], 8) << "with them its own ally team's";
	modInfo.separateJammers = savedSeparate;
}
