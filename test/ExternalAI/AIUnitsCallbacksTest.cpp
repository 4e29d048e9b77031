// What a skirmish AI reads through its callback table of units in an area, the
// local selection, a unit's top speed, stockpile, commands and shields, and,
// from the program's host, its team's groups, the order preview and the map
// markers that players placed.
#include "ExternalAI/AIHost.h"
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The slot plays for team 0, and its questions run through the callback table to two sources:
// spawned units for area lists, speeds and commands, and the global aiHost for selection, groups,
// order preview and markers. The fixture points aiHost at a CUnitsHost whose fields the tests set
// beforehand and inspect afterwards. It also sets the local player's team and ally team to 0,
// because several host-backed answers depend on them. Markers need a fetch first, after which they
// are read by index.
constexpr int UnitsAIId = 14;

/// A host with a selection, two groups, an order preview and markers of teams 0 and 2.
class CUnitsHost : public IAIHost {
public:
	std::vector<int> SelectedUnitIds() const override { return selection; }
	// Team 0 has groups 0 and 1, and any other team has none.
	int NumGroups(int team) const override { return (team == 0) ? 2 : 0; }
	// With groupedUnit at its default of -1 no spawned unit is in a group, so a test has to name
	// one.
	int UnitGroup(int team, int unitId) const override { return (team == 0 && unitId == groupedUnit) ? 1 : -1; }
	bool IsGroupSelected(int team, int groupId) const override { return team == 0 && groupId == 1; }
	std::optional<Command> OrderPreview() const override
	{
		// Id 10, options 4 and the three coordinates as parameters 1, 2 and 3, the values the
		// preview test reads back.
		Command c(10, 4, float3(1.0f, 2.0f, 3.0f));
		return c;
	}
	// Gives one marker for each of teams 0 and 2 that was asked for, up to maxCount. The third
	// colour value is 1 for lines and 0 for points, so a reader can tell which kind was requested.
	std::vector<SAIMapMarker> MapMarkers(bool lines, const std::vector<int>& teams, size_t maxCount) const override
	{
		// Keeps the question itself, so a test can check which teams the callback passed and in
		// what order. The member is mutable because the host's method is const.
		askedTeams = teams;
		std::vector<SAIMapMarker> markers;
		for (const int team : {0, 2}) {
			// With both teams asked for and a maxCount of 1, team 0's marker is added and team 2
			// is then skipped.
			if (std::find(teams.begin(), teams.end(), team) == teams.end() || markers.size() >= maxCount)
				continue;
			SAIMapMarker m;
			m.pos = float3(10.0f * team, 0.0f, 5.0f);
			m.pos2 = float3(0.0f, 1.0f, 0.0f);
			m.color = {255, 128, static_cast<std::uint8_t>(lines ? 1 : 0)};
			m.label = "team " + std::to_string(team);
			markers.push_back(m);
		}
		return markers;
	}

	std::vector<int> selection;
	int groupedUnit = -1;
	mutable std::vector<int> askedTeams;
};

class AIUnitsCallbacksTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		CUnitWorldTest::SetUp();
		// teams 0 and 1 in ally team 0, team 2 in ally team 1
		table = skirmishAiCallback_GetInstance(UnitsAIId, 0);
		ASSERT_NE(table, nullptr);
		savedTeam = gu->myTeam;
		savedAllyTeam = gu->myAllyTeam;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		// Set last, after the table is known to exist. The global only borrows the fixture's host
		// and does not own it.
		aiHost = &host;
	}
	void TearDown() override
	{
		// The global must let go of the fixture's host before the fixture is destroyed, or it
		// would point at a dead object.
		aiHost = &nullAIHost;
		gu->myTeam = savedTeam;
		gu->myAllyTeam = savedAllyTeam;
		skirmishAiCallback_Release(UnitsAIId);
		CUnitWorldTest::TearDown();
	}

	const SSkirmishAICallback* table = nullptr;
	CUnitsHost host;
	int savedTeam = 0;
	int savedAllyTeam = 0;
};

// Area lists are compared without regard to order, so both sides go through this sort. It works on
// its own copy and leaves the caller's list as it was.
std::vector<int> Sorted(std::vector<int> ids)
{
	std::sort(ids.begin(), ids.end());
	return ids;
}
} // namespace

TEST_F(AIUnitsCallbacksTest, AreaListsTakeWhatTheAISeesInsideTheArea)
{
	const CUnit* near = Spawn("tank", 200.0f, 200.0f, 0);
	const CUnit* nearAlly = Spawn("tank", 220.0f, 200.0f, 1);
	CUnit* seenEnemy = Spawn("tank", 200.0f, 230.0f, 2);
	const CUnit* hiddenEnemy = Spawn("tank", 230.0f, 230.0f, 2);
	Spawn("tank", 900.0f, 900.0f, 0);
	// Gives ally team 0 sight of this one enemy. The other enemy gets no such status, though it
	// too stands within the radius of 100, at about 42 from the centre.
	seenEnemy->StoreLosStatus(0, CUnit::LOS_INLOS);
	float pos[3] = {200.0f, GroundHeight, 200.0f};

	std::vector<int> ids(8, -1);
	const int friends = table->getFriendlyUnitsIn(UnitsAIId, pos, 100.0f, false, ids.data(), 8);
	// Only the first entries, as many as the returned count, belong to the answer; the rest of the
	// array is left over from before. The same holds for the enemy lists below, which reuse it.
	EXPECT_EQ(Sorted({ids.begin(), ids.begin() + friends}), Sorted({near->id, nearAlly->id}))
	    << "the far unit is outside";
	const int enemies = table->getEnemyUnitsIn(UnitsAIId, pos, 100.0f, false, ids.data(), 8);
	EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + enemies), std::vector<int>{seenEnemy->id});
	// Unlike the map readers' copy rule, a maximum of -1 is not echoed here: with a null array the
	// call returns the real count, 1.
	EXPECT_EQ(table->getEnemyUnitsIn(UnitsAIId, pos, 100.0f, false, nullptr, -1), 1) << "counting only";
	EXPECT_EQ(table->getEnemyUnitsIn(UnitsAIId, nullptr, 100.0f, false, ids.data(), 8), 0);

	// Cheats lift the sight rule but not the area: the enemy that was hidden joins the list.
	ASSERT_TRUE(table->Cheats_setEnabled(UnitsAIId, true));
	const int all = table->getEnemyUnitsIn(UnitsAIId, pos, 100.0f, false, ids.data(), 8);
	EXPECT_EQ(Sorted({ids.begin(), ids.begin() + all}), Sorted({seenEnemy->id, hiddenEnemy->id}))
	    << "cheating sees every enemy there";
	EXPECT_TRUE(table->Cheats_isOnlyPassive(UnitsAIId));
}

TEST_F(AIUnitsCallbacksTest, SelectionSpeedCommandsStockpileAndShields)
{
	CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	const CUnit* enemy = Spawn("tank", 400.0f, 400.0f, 2);
	// The enemy is put into the selection on purpose; the host passes on whatever ids it was
	// given.
	host.selection = {own->id, enemy->id};
	std::vector<int> ids(4, -1);
	EXPECT_EQ(table->getSelectedUnits(UnitsAIId, ids.data(), 1), 1);
	EXPECT_EQ(ids[0], own->id);
	// The host's selection is unchanged and only the local player's ally team moves away from the
	// AI's, which is enough to empty the answer.
	gu->myAllyTeam = 1;
	EXPECT_EQ(table->getSelectedUnits(UnitsAIId, ids.data(), 4), 0) << "another ally team's selection";
	gu->myAllyTeam = 0;

	ASSERT_NE(own->moveType, nullptr);
	EXPECT_EQ(table->Unit_getMaxSpeed(UnitsAIId, own->id), own->moveType->GetMaxSpeed());
	EXPECT_EQ(table->Unit_getMaxSpeed(UnitsAIId, enemy->id), -1.0f) << "an enemy out of sight";
	EXPECT_EQ(table->Unit_getStockpile(UnitsAIId, own->id), -1) << "no stockpile weapon";
	EXPECT_FALSE(table->Unit_Weapon_isShieldEnabled(UnitsAIId, own->id, 0)) << "the gun is no shield";
	EXPECT_EQ(table->Unit_Weapon_getShieldPower(UnitsAIId, own->id, -1), -1.0f) << "and it has no shield";

	const auto& commands = own->commandAI->GetPossibleCommands();
	ASSERT_FALSE(commands.empty());
	// The exact count is required before going on, since the checks below index the same list from
	// both sides.
	ASSERT_EQ(table->Unit_getSupportedCommands(UnitsAIId, own->id), static_cast<int>(commands.size()));
	EXPECT_EQ(table->Unit_SupportedCommand_getId(UnitsAIId, own->id, 0), commands[0]->id);
	EXPECT_STREQ(table->Unit_SupportedCommand_getName(UnitsAIId, own->id, 0), commands[0]->name.c_str());
	EXPECT_EQ(table->Unit_SupportedCommand_getParams(UnitsAIId, own->id, 0, nullptr, 0),
	          static_cast<int>(commands[0]->params.size()));
	// Valid indices run from 0 to size - 1, so the size itself is the first one past the end. Ids
	// fail with -1 and names with null.
	const int past = static_cast<int>(commands.size());
	EXPECT_EQ(table->Unit_SupportedCommand_getId(UnitsAIId, own->id, past), -1);
	EXPECT_EQ(table->Unit_SupportedCommand_getName(UnitsAIId, own->id, -1), nullptr);
	EXPECT_EQ(table->Unit_getSupportedCommands(UnitsAIId, enemy->id), 0) << "only its own units' commands";
}

TEST_F(AIUnitsCallbacksTest, GroupsAndPreviewComeFromTheHostForTheLocalTeam)
{
	const CUnit* own = Spawn("tank", 200.0f, 200.0f, 0);
	const CUnit* ally = Spawn("tank", 300.0f, 200.0f, 1);
	host.groupedUnit = own->id;
	EXPECT_EQ(table->Unit_getGroup(UnitsAIId, own->id), 1);
	// The host would answer 1 for this unit if asked about team 0, so -1 shows that an ally's unit
	// is not looked up as the AI's own.
	host.groupedUnit = ally->id;
	EXPECT_EQ(table->Unit_getGroup(UnitsAIId, ally->id), -1) << "not of the AI's team";

	// One cell more than there are groups; the third keeps its -1.
	std::vector<int> groups(3, -1);
	EXPECT_EQ(table->getGroups(UnitsAIId, nullptr, 0), 2);
	EXPECT_EQ(table->getGroups(UnitsAIId, groups.data(), 3), 2);
	EXPECT_EQ(groups, (std::vector<int>{0, 1, -1}));
	EXPECT_TRUE(table->Group_isSelected(UnitsAIId, 1));
	EXPECT_EQ(table->Group_getSupportedCommands(UnitsAIId, 1), 0) << "groups take no commands of their own";
	EXPECT_EQ(table->Group_SupportedCommand_getId(UnitsAIId, 1, 0), -1);

	EXPECT_EQ(table->Group_OrderPreview_getId(UnitsAIId, 0), 10);
	EXPECT_EQ(table->Group_OrderPreview_getOptions(UnitsAIId, 0), 4);
	float params[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
	// The preview has three parameters and the maximum is two, so 1 and 2 are copied and the third
	// cell stays untouched.
	EXPECT_EQ(table->Group_OrderPreview_getParams(UnitsAIId, 0, params, 2), 2);
	EXPECT_EQ(params[1], 2.0f);
	EXPECT_EQ(params[2], -1.0f);
	// Team 1 is allied with the AI's team 0, yet the preview is refused: here the team itself has
	// to match, where the selection goes by ally team.
	gu->myTeam = 1;
	EXPECT_EQ(table->Group_OrderPreview_getId(UnitsAIId, 0), -1) << "the local player plays another team";
	EXPECT_FALSE(table->Group_isSelected(UnitsAIId, 1));
}

TEST_F(AIUnitsCallbacksTest, MarkersOfTheTeamAndItsAlliesAreReadByIndexUntilTheNextFetch)
{
	// Must come before the point getters, which read what this fetch stored for the slot. Team 2
	// also has a marker in the host, so a count of 1 means it was not included.
	ASSERT_EQ(table->Map_getPoints(UnitsAIId, false), 1) << "allied markers come even without the flag";
	ASSERT_FALSE(host.askedTeams.empty());
	EXPECT_EQ(host.askedTeams.front(), 0) << "the AI's own team first";
	EXPECT_EQ(std::count(host.askedTeams.begin(), host.askedTeams.end(), 2), 0) << "the enemy's markers stay hidden";
	EXPECT_STREQ(table->Map_Point_getLabel(UnitsAIId, 0), "team 0");
	short color[4] = {-1, -1, -1, -1};
	table->Map_Point_getColor(UnitsAIId, 0, color);
	EXPECT_EQ(color[0], 255);
	EXPECT_EQ(color[1], 128);
	EXPECT_EQ(color[3], -1) << "three values, no alpha";
	float pos[3] = {-1.0f, -1.0f, -1.0f};
	table->Map_Point_getPosition(UnitsAIId, 0, pos);
	EXPECT_EQ(pos[2], 5.0f);
	EXPECT_EQ(table->Map_Point_getLabel(UnitsAIId, 1), nullptr) << "past the fetched markers";

	// Lines are fetched separately from points. The colour value of 1 checked below proves that
	// the host was asked for lines.
	ASSERT_EQ(table->Map_getLines(UnitsAIId, true), 1);
	table->Map_Line_getSecondPosition(UnitsAIId, 0, pos);
	EXPECT_EQ(pos[1], 1.0f);
	table->Map_Line_getColor(UnitsAIId, 0, color);
	EXPECT_EQ(color[2], 1);
	// Swapping the host does not by itself empty the stored points; the next fetch does, and index
	// 0, which had a label before, then reads as null.
	aiHost = &nullAIHost;
	EXPECT_EQ(table->Map_getPoints(UnitsAIId, true), 0) << "the null host keeps no markers";
	EXPECT_EQ(table->Map_Point_getLabel(UnitsAIId, 0), nullptr) << "the fetch replaced the slot's points";
}
