// The sight maps an AI reads: the raster sizes at each sensor type's mip level,
// its own ally team's coverage and never another's.
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackSight.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr int SightAIId = 11;

class AISightMapsTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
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
	EXPECT_EQ(skirmishAiCallback_Map_getLosMap(SightAIId, nullptr, 0), 32768);
	EXPECT_EQ(skirmishAiCallback_Map_getRadarMap(SightAIId, nullptr, 0), 2048);
	std::vector<int> cells(4, -7);
	EXPECT_EQ(skirmishAiCallback_Map_getRadarMap(SightAIId, cells.data(), -2), -2);
	EXPECT_EQ(cells, std::vector<int>(4, -7));
	EXPECT_EQ(skirmishAiCallback_Map_getLosMap(SightAIId + 1, nullptr, 0), 0) << "a free slot";
}

TEST_F(AISightMapsTest, TheAISeesItsOwnAllyTeamsCoverageOnly)
{
	ASSERT_GE(losHandler->los.losMaps.size(), 2u);
	losHandler->los.losMaps[1].losmap[3] = 5;
	losHandler->los.losMaps[0].losmap[4] = 9;
	std::vector<int> cells(6, -1);
	EXPECT_EQ(skirmishAiCallback_Map_getLosMap(SightAIId, cells.data(), 6), 6);
	EXPECT_EQ(cells, (std::vector<int>{0, 0, 0, 5, 0, 0}));
}
