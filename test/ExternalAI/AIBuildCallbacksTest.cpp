// The callbacks an AI plans its base with, on the small unit world: its team's
// units, build options in the definition's order, the raw metal map, the start
// position and legal build sites, each with its failure value.
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackBuild.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Calls the base-planning callbacks through an AI slot bound to team 0 and compares the returned
// counts and the caller's buffers with the unit world. The slot is bound after the world is set up
// and released before it is torn down. The tests pass null buffers, zero maxima and invalid ids
// next to valid ones, because each function reports failure through its result or its output
// array.
constexpr int BuildAIId = 9;

class AIBuildCallbacksTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		ASSERT_TRUE(skirmishAiCallback_BindSlot(BuildAIId, 0));
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(BuildAIId);
		CUnitWorldTest::TearDown();
	}
};
} // namespace

TEST_F(AIBuildCallbacksTest, TeamUnitsAreTheTeamsOwnInTheHandlersOrder)
{
	const CUnit* first = Spawn("tank", 200.0f, 200.0f, 0);
	// The unit of team 2 is spawned between the two of team 0, so a list that ignored the team
	// would show it in the middle.
	Spawn("tank", 260.0f, 200.0f, 2);
	const CUnit* second = Spawn("worker", 320.0f, 200.0f, 0);
	int ids[4] = {-1, -1, -1, -1};
	EXPECT_EQ(skirmishAiCallback_getTeamUnits(BuildAIId, ids, 4), 2);
	EXPECT_EQ(std::vector<int>(ids, ids + 2), (std::vector<int>{first->id, second->id}));
	EXPECT_EQ(skirmishAiCallback_getTeamUnits(BuildAIId, nullptr, 1), 1) << "counted up to the maximum";
	EXPECT_EQ(skirmishAiCallback_getTeamUnits(BuildAIId, ids, 0), 0);
	EXPECT_EQ(skirmishAiCallback_getTeamUnits(200, ids, 4), 0) << "a free slot";
}

TEST_F(AIBuildCallbacksTest, DefinitionsTellWhatTheyBuildExtractAndMake)
{
	const int worker = Def("worker")->id;
	int options[2] = {-1, -1};
	// A null buffer asks for the full count even with a maximum of 0, while a real buffer with a
	// maximum of 0, further down, yields 0.
	EXPECT_EQ(skirmishAiCallback_UnitDef_getBuildOptions(BuildAIId, worker, nullptr, 0), 1);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getBuildOptions(BuildAIId, worker, options, 2), 1);
	EXPECT_EQ(options[0], Def("post")->id);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getBuildOptions(BuildAIId, worker, options, 0), 0);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getBuildOptions(BuildAIId, 0, options, 2), 0) << "entry 0 is no definition";

	for (const int resource : {0, 1, 7}) {
		SCOPED_TRACE(resource);
		EXPECT_EQ(skirmishAiCallback_UnitDef_getExtractsResource(BuildAIId, worker, resource), 0.0f);
		EXPECT_EQ(skirmishAiCallback_UnitDef_getResourceMake(BuildAIId, -3, resource), 0.0f);
	}
}

TEST_F(AIBuildCallbacksTest, TheMetalMapAndBuildSitesFollowTheCopyAndFailureRules)
{
	const int size = skirmishAiCallback_Map_getResourceMapRaw(BuildAIId, 0, nullptr, 0);
	EXPECT_EQ(size, (MapSquares / 2) * (MapSquares / 2));
	// Filled with -1 so that the zeros expected below prove that the call wrote all four entries.
	std::vector<short> metal(4, -1);
	EXPECT_EQ(skirmishAiCallback_Map_getResourceMapRaw(BuildAIId, 0, metal.data(), 4), 4);
	EXPECT_EQ(metal, std::vector<short>(4, 0));
	EXPECT_EQ(skirmishAiCallback_Map_getResourceMapRaw(BuildAIId, 1, metal.data(), 4), 0) << "energy has no map";

	float want[3] = {300.0f, 0.0f, 300.0f};
	// An untouched site cannot pass: (0, 0) lies about 424 from the wanted point, outside the
	// radius of 200. The x of -1 marks failure, hence the check that it is not negative.
	float site[3] = {0.0f, 0.0f, 0.0f};
	skirmishAiCallback_Map_findClosestBuildSite(BuildAIId, Def("post")->id, want, 200.0f, 0, 0, site);
	EXPECT_GE(site[0], 0.0f);
	EXPECT_LE((site[0] - 300.0f) * (site[0] - 300.0f) + (site[2] - 300.0f) * (site[2] - 300.0f), 200.0f * 200.0f);
	skirmishAiCallback_Map_findClosestBuildSite(BuildAIId, 0, want, 200.0f, 0, 0, site);
	EXPECT_EQ(site[0], -1.0f) << "no definition";
	skirmishAiCallback_Map_findClosestBuildSite(BuildAIId, Def("post")->id, nullptr, 200.0f, 0, 0, site);
	EXPECT_EQ(site[0], -1.0f) << "no position";
}
