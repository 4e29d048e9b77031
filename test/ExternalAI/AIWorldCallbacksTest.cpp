// Units, features, teams and the economy as a skirmish AI reads them beyond its
// first view: unit states and progress by what its ally team sees, command
// queues of its own units, features in sight, allied and enemy teams, other
// teams' figures, with and without cheats.
#include "ExternalAI/AIHost.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackWorld.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Map/MapInfo.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/Team.h"
#include "Sim/Units/CategoryHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {
// Most tests bind slot 11 to team 0 and call the callback functions directly, without the table,
// after writing known values into units, teams and features. The same question is often asked
// twice, first under the sight and alliance rules and then with cheats enabled, so the switch to
// cheats comes late in a test. Slot 200 is never bound and stands for a free slot. Failure values
// differ from call to call (-1, 0, false, null), and the tests pin each one down.
constexpr int WorldAIId = 11;

class AIWorldCallbacksTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		// teams 0 and 1 in ally team 0, team 2 in ally team 1
		ASSERT_TRUE(skirmishAiCallback_BindSlot(WorldAIId, 0));
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(WorldAIId);
		CUnitWorldTest::TearDown();
	}
};
// The same binding on top of the feature world. It needs its own fixture because the features are
// placed through the other base class.
class AIFeatureCallbacksTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		CFeatureWorldTest::SetUp();
		ASSERT_TRUE(skirmishAiCallback_BindSlot(WorldAIId, 0));
		// features show to their own ally team, and to the others only in sight
		modInfo.featureVisibility = 2;
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(WorldAIId);
		CFeatureWorldTest::TearDown();
	}
};
} // namespace

TEST_F(AIWorldCallbacksTest, UnitStatesShowWhatTheAlliedTeamSeesOrEverythingWhileCheating)
{
	// The last argument spawns it still under construction, which the first case expects to read
	// back. The other two units have a progress below 1 but were not spawned that way.
	CUnit* own = Spawn("tank", 200.0f, 200.0f, 0, 0, true);
	CUnit* hidden = Spawn("tank", 400.0f, 400.0f, 2);
	CUnit* seen = Spawn("tank", 500.0f, 400.0f, 2);
	own->buildProgress = 0.25f;
	hidden->buildProgress = 0.5f;
	seen->buildProgress = 0.75f;
	seen->paralyzeDamage = 40.0f;
	// A radar contact is known to be there but its state is not: progress, weapons and facing come
	// back blank. Sight, set for the next unit, opens them.
	hidden->StoreLosStatus(0, CUnit::LOS_INRADAR);
	seen->StoreLosStatus(0, CUnit::LOS_INLOS);

	// Each row gives the expected answers for one level of knowledge. The -1 for the hidden unit
	// differs from its real 0.5, so a leak would show.
	struct Case {
		const CUnit* unit;
		float buildProgress;
		bool beingBuilt;
		int weapons;
		const char* why;
	} const cases[] = {
	    {own, 0.25f, true, 1, "its own unit"},
	    {hidden, -1.0f, false, 0, "a radar contact shows none of it"},
	    {seen, 0.75f, false, 1, "an enemy in sight"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(skirmishAiCallback_Unit_getBuildProgress(WorldAIId, c.unit->id), c.buildProgress);
		EXPECT_EQ(skirmishAiCallback_Unit_isBeingBuilt(WorldAIId, c.unit->id), c.beingBuilt);
		EXPECT_EQ(skirmishAiCallback_Unit_getWeapons(WorldAIId, c.unit->id), c.weapons);
		// A unit with one weapon answers index 0 with id 0, while one whose weapons are hidden
		// answers -1.
		EXPECT_EQ(skirmishAiCallback_Unit_getWeapon(WorldAIId, c.unit->id, 0), c.weapons > 0 ? 0 : -1);
	}
	EXPECT_EQ(skirmishAiCallback_Unit_getParalyzeDamage(WorldAIId, seen->id), 40.0f);
	EXPECT_EQ(skirmishAiCallback_Unit_getBuildingFacing(WorldAIId, hidden->id), -1);
	EXPECT_EQ(skirmishAiCallback_Unit_getWeapon(WorldAIId, own->id, 1), -1) << "one weapon only";
	EXPECT_EQ(skirmishAiCallback_Unit_getResourceUse(WorldAIId, own->id, 2), -1.0f) << "no such resource";
	EXPECT_EQ(skirmishAiCallback_Unit_getSpeed(WorldAIId, seen->id), Def("tank")->speed);

	// Cheats stay on for the rest of this test, so everything below is the cheating view.
	ASSERT_TRUE(skirmishAiCallback_Cheats_setEnabled(WorldAIId, true));
	EXPECT_EQ(skirmishAiCallback_Unit_getBuildProgress(WorldAIId, hidden->id), 0.5f);
	EXPECT_EQ(skirmishAiCallback_Unit_getWeapons(WorldAIId, hidden->id), 1);
	// For a missing unit the facing is 0 while cheating, not the -1 that an unseen unit gave
	// above.
	EXPECT_EQ(skirmishAiCallback_Unit_getBuildingFacing(WorldAIId, 31999), 0) << "the cheating view's missing unit";

	// None of these ids has a unit. With cheats on, sight cannot be the reason for the blanks,
	// only the missing unit.
	for (const int bad : {-1, 31999, 32000}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(skirmishAiCallback_Unit_getBuildProgress(WorldAIId, bad), -1.0f);
		EXPECT_EQ(skirmishAiCallback_Unit_getMaxRange(WorldAIId, bad), -1.0f);
		EXPECT_FALSE(skirmishAiCallback_Unit_isActivated(WorldAIId, bad));
	}
	// The unit exists and is the AI's own when asked through slot 11, so the blank comes from the
	// slot.
	EXPECT_EQ(skirmishAiCallback_Unit_getBuildProgress(200, own->id), -1.0f) << "a free slot";
}

TEST_F(AIWorldCallbacksTest, CommandQueuesAreReadOfTheAIsOwnUnitsByTheCopyRule)
{
	CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	CUnit* ally = Spawn("tank", 260.0f, 200.0f, 1);
	// Both units get the same order, so the different answers below can only come from who owns
	// them. It goes straight into the queue, without passing through the command AI's own
	// handling.
	for (CUnit* u : {own, ally}) {
		// Id 10, options 0 and four parameters, one more than a position needs, so the count of 4
		// is told apart from a plain three.
		Command move(10, 0, std::vector<float>{300.0f, 10.0f, 320.0f, 5.0f});
		move.SetTimeOut(900);
		u->commandAI->commandQue.push_back(move);
	}
	ASSERT_EQ(skirmishAiCallback_Unit_getCurrentCommands(WorldAIId, own->id), 1);
	EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getType(WorldAIId, own->id), 0);
	EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getId(WorldAIId, own->id, 0), 10);
	EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getTimeOut(WorldAIId, own->id, 0), 900);
	EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getParams(WorldAIId, own->id, 0, nullptr, 0), 4);
	// Three cells and a maximum of two: the -1 at the end shows that nothing was written past the
	// maximum.
	std::vector<float> two(3, -1.0f);
	EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getParams(WorldAIId, own->id, 0, two.data(), 2), 2);
	EXPECT_EQ(two, (std::vector<float>{300.0f, 10.0f, -1.0f}));

	EXPECT_EQ(skirmishAiCallback_Unit_getCurrentCommands(WorldAIId, ally->id), 0) << "an ally's orders are its own";
	EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getType(WorldAIId, ally->id), -1);
	// The queue holds one order, so -1 and 1 lie just outside on either side. The id then reads 0
	// but the parameter count -1, so only the latter marks the failure plainly.
	for (const int index : {-1, 1}) {
		SCOPED_TRACE(index);
		EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getId(WorldAIId, own->id, index), 0);
		EXPECT_EQ(skirmishAiCallback_Unit_CurrentCommand_getParams(WorldAIId, own->id, index, nullptr, 0), -1);
	}
	// With cheats the ownership rule falls away and the ally's single order is counted.
	ASSERT_TRUE(skirmishAiCallback_Cheats_setEnabled(WorldAIId, true));
	EXPECT_EQ(skirmishAiCallback_Unit_getCurrentCommands(WorldAIId, ally->id), 1) << "cheating: any unit";
}

TEST_F(AIWorldCallbacksTest, TeamsSplitIntoAlliedAndEnemyAndOnlyAlliedFiguresShow)
{
	std::vector<int> teams(4, -1);
	// A null array makes the call count, even with maximum 0. With an array, as in the last call
	// of this group, the maximum of 0 holds and the answer is 0.
	EXPECT_EQ(skirmishAiCallback_getAlliedTeams(WorldAIId, nullptr, 0), 2);
	EXPECT_EQ(skirmishAiCallback_getAlliedTeams(WorldAIId, teams.data(), 4), 2);
	EXPECT_EQ(teams, (std::vector<int>{0, 1, -1, -1}));
	// The array still holds the allied list; just its first entry is replaced, which is why only
	// that one is checked.
	EXPECT_EQ(skirmishAiCallback_getEnemyTeams(WorldAIId, teams.data(), 4), 1);
	EXPECT_EQ(teams[0], 2);
	EXPECT_EQ(skirmishAiCallback_getAlliedTeams(WorldAIId, teams.data(), 1), 1) << "at most the maximum";
	EXPECT_EQ(skirmishAiCallback_getAlliedTeams(WorldAIId, teams.data(), 0), 0);

	// Resource 0 is metal and 1 is energy. Each figure has its own number, so reading the wrong
	// team or resource would not pass by chance.
	teamHandler.Team(1)->resPrevIncome.metal = 12.0f;
	teamHandler.Team(2)->resPrevIncome.metal = 34.0f;
	teamHandler.Team(0)->resPrevPull.energy = 7.0f;
	EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceIncome(WorldAIId, 1, 0), 12.0f);
	EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceIncome(WorldAIId, 2, 0), -1.0f) << "an enemy's figures";
	EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceIncome(WorldAIId, 7, 0), -1.0f) << "no such team";
	// This call takes no team: 1 is the resource, energy, of the AI's own team 0. Resource 2 does
	// not exist and gives -1.
	EXPECT_EQ(skirmishAiCallback_Economy_getPull(WorldAIId, 1), 7.0f);
	EXPECT_EQ(skirmishAiCallback_Economy_getPull(WorldAIId, 2), -1.0f);
	EXPECT_EQ(skirmishAiCallback_Game_getTeamAllyTeam(WorldAIId, 2), 1);
	EXPECT_EQ(skirmishAiCallback_Game_getTeamAllyTeam(WorldAIId, -1), -1);
	// The arguments are ally teams, not teams. Teams 0 and 1 are on the same side, but ally teams
	// 0 and 1 oppose each other.
	EXPECT_FALSE(skirmishAiCallback_Game_isAllied(WorldAIId, 0, 1));
	EXPECT_TRUE(skirmishAiCallback_Game_isAllied(WorldAIId, 1, 1));
	EXPECT_FALSE(skirmishAiCallback_Game_isAllied(WorldAIId, 0, 5)) << "no such ally team";

	// The teams are 0 to 2, so 3 is the first without a side name.
	EXPECT_EQ(skirmishAiCallback_Game_getTeamSide(WorldAIId, 3), nullptr);
	EXPECT_NE(skirmishAiCallback_Game_getTeamSide(WorldAIId, 2), nullptr);
	teamHandler.Team(2)->color[0] = 200;
	short color[3] = {-1, -1, -1};
	skirmishAiCallback_Game_getTeamColor(WorldAIId, 2, color);
	EXPECT_EQ(color[0], 200);
	// A fresh array, because the first already holds team 2's colour. For a team that does not
	// exist the call writes nothing.
	short untouched[3] = {-1, -1, -1};
	skirmishAiCallback_Game_getTeamColor(WorldAIId, -1, untouched);
	EXPECT_EQ(untouched[0], -1);

	// True because SetUp bound the slot to team 0. Team 2 has no AI bound to it in this test.
	EXPECT_TRUE(skirmishAiCallback_Team_hasAIController(WorldAIId, 0));
	EXPECT_FALSE(skirmishAiCallback_Team_hasAIController(WorldAIId, 2));
	ASSERT_TRUE(skirmishAiCallback_Cheats_setEnabled(WorldAIId, true));
	// The same question about team 2 gave -1 before cheats were enabled.
	EXPECT_EQ(skirmishAiCallback_Game_getTeamResourceIncome(WorldAIId, 2, 0), 34.0f);
}

TEST_F(AIWorldCallbacksTest, CategoryNamesAreLookedUpWithoutRegisteringNewOnes)
{
	CCategoryHandler* categories = CCategoryHandler::Instance();
	// The category handler gives each name its bit here, since the callbacks further down look
	// names up without adding them.
	const unsigned tank = categories->GetCategory("tank");
	const unsigned ship = categories->GetCategory("ship");
	// Taken after both names are known. The mask of all bits lists every registered name, so any
	// later addition would change the comparison.
	const std::vector<std::string> before = categories->GetCategoryNames(~0u);

	// Spaces around the name and its case do not matter to the lookup.
	EXPECT_EQ(skirmishAiCallback_Game_getCategoryFlag(WorldAIId, " TANK "), static_cast<int>(tank));
	EXPECT_EQ(skirmishAiCallback_Game_getCategoryFlag(WorldAIId, "plane"), 0);
	// Any run of blanks or tabs separates names. The flags are or-ed together, and the unknown
	// "plane" adds no bit.
	EXPECT_EQ(skirmishAiCallback_Game_getCategoriesFlag(WorldAIId, "tank  ship\tplane"), static_cast<int>(tank | ship));
	EXPECT_EQ(categories->GetCategoryNames(~0u), before) << "an unknown name stays unknown";

	char name[8] = "xxxxxxx";
	// Bit 31 has no name registered, so it is passed over and just "ship" is written.
	skirmishAiCallback_Game_getCategoryName(WorldAIId, static_cast<int>(ship | (1u << 31)), name, sizeof(name));
	EXPECT_STREQ(name, "ship");
	// The capacity counts the closing zero: 3 leaves room for two letters, and a capacity of 1 for
	// none.
	skirmishAiCallback_Game_getCategoryName(WorldAIId, static_cast<int>(ship), name, 3);
	EXPECT_STREQ(name, "sh") << "cut to the capacity";
	skirmishAiCallback_Game_getCategoryName(WorldAIId, static_cast<int>(tank), name, 1);
	EXPECT_STREQ(name, "");
	skirmishAiCallback_Game_getCategoryName(WorldAIId, 0, name, sizeof(name));
	EXPECT_STREQ(name, "");
}

TEST_F(AIWorldCallbacksTest, MapFiguresComeFromTheLoadedMapAndResourcesOtherThanMetalHaveNone)
{
	EXPECT_EQ(skirmishAiCallback_Map_getElevationAt(WorldAIId, 300.0f, 300.0f), GroundHeight);
	// A coordinate that is not a number gives 0 instead of being turned into an index. The ground
	// height at the same z is what the line above expects.
	EXPECT_EQ(skirmishAiCallback_Map_getElevationAt(WorldAIId, std::nanf(""), 300.0f), 0.0f);
	// Checked as bounds, since the map's extremes need not equal the height at one spot.
	EXPECT_LE(skirmishAiCallback_Map_getMinHeight(WorldAIId), GroundHeight);
	EXPECT_GE(skirmishAiCallback_Map_getMaxHeight(WorldAIId), GroundHeight);
	EXPECT_EQ(skirmishAiCallback_Map_getExtractorRadius(WorldAIId, 0), mapInfo->map.extractorRadius);
	EXPECT_EQ(skirmishAiCallback_Map_getMaxResource(WorldAIId, 0), mapInfo->map.maxMetal);
	// Energy, an id past the last resource and a negative id all give -1, which tells them apart
	// from a radius or maximum of 0.
	for (const int other : {1, 2, -1}) {
		SCOPED_TRACE(other);
		EXPECT_EQ(skirmishAiCallback_Map_getExtractorRadius(WorldAIId, other), -1.0f);
		EXPECT_EQ(skirmishAiCallback_Map_getMaxResource(WorldAIId, other), -1.0f);
	}
	EXPECT_LT(skirmishAiCallback_Map_getGravity(WorldAIId), 0.0f) << "downwards";
	EXPECT_STREQ(skirmishAiCallback_Map_getName(WorldAIId), mapInfo->map.name.c_str());
	EXPECT_EQ(skirmishAiCallback_Map_getName(200), nullptr) << "a free slot";
}

// Slots 56, 389, 390 and 411: the host's view is asked through its hooks, whose defaults
// are a program without a view; the pointer only for an AI of the local player's ally team.
TEST_F(AIWorldCallbacksTest, TheHostsViewAndTheMapsHumanName)
{
	// The human name is read from the map's description field, not from its name.
	EXPECT_STREQ(skirmishAiCallback_Map_getHumanName(WorldAIId), mapInfo->map.description.c_str());
	EXPECT_EQ(skirmishAiCallback_Map_getHumanName(200), nullptr) << "a free slot";

	const int localAllyTeam = gu->myAllyTeam;
	// Puts the local player into the AI's ally team, so the empty answers below come from the host
	// having no view and not from the alliance rule.
	gu->myAllyTeam = 0;
	float centre[3] = {100.0f, 0.0f, 100.0f};
	// Starts at 9 so that the zeros found afterwards prove the call wrote the array.
	float out[3] = {9.0f, 9.0f, 9.0f};
	EXPECT_FALSE(skirmishAiCallback_Game_isDebugModeEnabled(WorldAIId)) << "no renderer";
	EXPECT_FALSE(skirmishAiCallback_Map_isPosInCamera(WorldAIId, centre, 10.0f)) << "no camera";
	skirmishAiCallback_Map_getMousePos(WorldAIId, out);
	EXPECT_EQ(float3(out[0], out[1], out[2]), float3()) << "no pointer";

	// Stands in for the game's host with a view that draws: its answers reach the AI as they are.
	struct SViewHost : IAIHost {
		bool DebugDrawing() const override { return true; }
		std::optional<float3> MouseMapPos() const override { return float3(5.0f, 6.0f, 7.0f); }
		// Records what it was asked, then counts everything with x below 500 as in view, so a
		// position of 100 is inside and 900 is outside.
		bool SphereInView(const float3& pos, float radius) const override
		{
			askedPos = pos;
			askedRadius = radius;
			return pos.x < 500.0f;
		}
		mutable float3 askedPos;
		mutable float askedRadius = 0.0f;
	} view;
	// The global now points at a local variable of this test, so it has to be pointed elsewhere
	// before the test returns.
	aiHost = &view;
	EXPECT_TRUE(skirmishAiCallback_Game_isDebugModeEnabled(WorldAIId));
	// The host would answer true; the free slot is refused all the same.
	EXPECT_FALSE(skirmishAiCallback_Game_isDebugModeEnabled(200));
	EXPECT_TRUE(skirmishAiCallback_Map_isPosInCamera(WorldAIId, centre, 10.0f));
	EXPECT_EQ(view.askedPos, float3(100.0f, 0.0f, 100.0f));
	EXPECT_EQ(view.askedRadius, 10.0f);
	centre[0] = 900.0f;
	EXPECT_FALSE(skirmishAiCallback_Map_isPosInCamera(WorldAIId, centre, 10.0f));
	EXPECT_FALSE(skirmishAiCallback_Map_isPosInCamera(WorldAIId, nullptr, 10.0f));
	const struct {
		int localAllyTeam;
		float3 expected;
		const char* why;
	} pointers[] = {{0, float3(5.0f, 6.0f, 7.0f), "the AI's own ally team's player"},
	                {1, float3(), "another ally team's player: not the AI's to follow"}};
	// The host's pointer position never changes in this loop. In the second row the zeros replace
	// the 5, 6, 7 that the first left in the array.
	for (const auto& c : pointers) {
		SCOPED_TRACE(c.why);
		gu->myAllyTeam = c.localAllyTeam;
		skirmishAiCallback_Map_getMousePos(WorldAIId, out);
		EXPECT_EQ(float3(out[0], out[1], out[2]), c.expected);
	}
	// This fixture's TearDown does not reset the host, so the test does. The checks since the
	// switch are EXPECTs, which carry on after a failure, so these lines are still reached.
	aiHost = &nullAIHost;
	gu->myAllyTeam = localAllyTeam;
}

TEST_F(AIFeatureCallbacksTest, FeaturesOutOfSightShowNothingUnlessTheAICheats)
{
	// Passing the tank's definition makes it what the wreck can be resurrected into, which is
	// checked below by its id.
	CFeature* ours = Place("wreck", 200.0f, 200.0f, 0, Def("tank"));
	// Belongs to team 2 in the other ally team and is out of the AI's sight, so it stays hidden
	// until cheats are on.
	CFeature* theirs = Place("rock", 600.0f, 600.0f, 2);
	ASSERT_NE(ours, nullptr);
	ASSERT_NE(theirs, nullptr);

	std::vector<int> ids(4, -1);
	EXPECT_EQ(skirmishAiCallback_getFeatures(WorldAIId, ids.data(), 4), 1);
	EXPECT_EQ(ids[0], ours->id);
	// A null array counts whatever the maximum says, here 1 of a possible 4. With an array, 0 and
	// -1 both give 0, where the map rasters would hand the -1 back.
	EXPECT_EQ(skirmishAiCallback_getFeatures(WorldAIId, nullptr, 4), 1) << "counted without an array";
	EXPECT_EQ(skirmishAiCallback_getFeatures(WorldAIId, ids.data(), 0), 0);
	EXPECT_EQ(skirmishAiCallback_getFeatures(WorldAIId, ids.data(), -1), 0) << "no negative-maximum rule";

	EXPECT_EQ(skirmishAiCallback_Feature_getDef(WorldAIId, ours->id), ours->def->id);
	EXPECT_EQ(skirmishAiCallback_Feature_getResurrectDef(WorldAIId, ours->id), Def("tank")->id);
	// Hidden features have a blank of their own for each question: -1 for the definition, 0 for
	// health and a zero position, which could also be a real place on the map.
	EXPECT_EQ(skirmishAiCallback_Feature_getDef(WorldAIId, theirs->id), -1);
	EXPECT_EQ(skirmishAiCallback_Feature_getHealth(WorldAIId, theirs->id), 0.0f);
	float pos[3] = {-1.0f, -1.0f, -1.0f};
	skirmishAiCallback_Feature_getPosition(WorldAIId, theirs->id, pos);
	EXPECT_EQ(std::vector<float>(pos, pos + 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
	EXPECT_EQ(skirmishAiCallback_Feature_getBuildingFacing(WorldAIId, theirs->id), theirs->buildFacing)
	    << "the facing has no visibility rule";
	// Neither id has a feature, so even the facing, which ignores sight, has nothing to report and
	// gives -1.
	for (const int bad : {-1, 31999}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(skirmishAiCallback_Feature_getDef(WorldAIId, bad), -1);
		EXPECT_EQ(skirmishAiCallback_Feature_getBuildingFacing(WorldAIId, bad), -1);
	}

	// Both features are listed from here on, which also lets the next check show the list being
	// cut from 2 to 1.
	ASSERT_TRUE(skirmishAiCallback_Cheats_setEnabled(WorldAIId, true));
	EXPECT_EQ(skirmishAiCallback_getFeatures(WorldAIId, ids.data(), 4), 2);
	EXPECT_EQ(skirmishAiCallback_getFeatures(WorldAIId, ids.data(), 1), 1) << "never more than the maximum";
	EXPECT_EQ(skirmishAiCallback_Feature_getDef(WorldAIId, theirs->id), theirs->def->id);
	skirmishAiCallback_Feature_getPosition(WorldAIId, theirs->id, pos);
	EXPECT_EQ(pos[0], theirs->pos.x);
}

TEST_F(AIWorldCallbacksTest, ResourcesAreMetalThenEnergyByIdAndByTheirExactName)
{
	EXPECT_EQ(skirmishAiCallback_getResources(WorldAIId), 2);
	// The name is fetched by id and looked up again, so the test holds the pairing without
	// spelling the names out.
	const char* metal = skirmishAiCallback_Resource_getName(WorldAIId, 0);
	ASSERT_NE(metal, nullptr);
	EXPECT_EQ(skirmishAiCallback_getResourceByName(WorldAIId, metal), 0);
	const char* energy = skirmishAiCallback_Resource_getName(WorldAIId, 1);
	ASSERT_NE(energy, nullptr);
	EXPECT_EQ(skirmishAiCallback_getResourceByName(WorldAIId, energy), 1);
	// 2 is the first id past energy. The name fails with null and the optimum with 0.
	for (const int bad : {2, -1}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(skirmishAiCallback_Resource_getName(WorldAIId, bad), nullptr);
		EXPECT_EQ(skirmishAiCallback_Resource_getOptimum(WorldAIId, bad), 0.0f);
	}
	// An unknown name and a null one both give -1, since 0 would mean metal.
	EXPECT_EQ(skirmishAiCallback_getResourceByName(WorldAIId, "Gold"), -1);
	EXPECT_EQ(skirmishAiCallback_getResourceByName(WorldAIId, nullptr), -1);
	EXPECT_EQ(skirmishAiCallback_Game_getAiInterfaceVersion(WorldAIId), 1);
	EXPECT_STREQ(skirmishAiCallback_Game_getSetupScript(200), "") << "a free slot";
}
