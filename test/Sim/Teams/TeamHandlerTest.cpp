/*
 * Checks how the team handler builds its teams from a setup, shares a budget of 32000 units among
 * them, tracks alliances and survives saving and loading. The tests work on the global
 * teamHandler, which LoadTeams refills; its arguments are the ally team of each team, the number
 * of ally teams, the unit limit per team and whether gaia is added. Later steps in a test build on
 * the limits left by earlier ones, so their order matters.
 */
#include "Sim/Teams/TeamHandler.h"

#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/ResourceHandler.h"
#include "System/Exceptions.h"
#include "System/creg/RuntimeTest.h"
#include "System/creg/Serializer.h"
#include "TeamTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {
class TeamHandlerTest : public CTeamWorldTest {
protected:
	// Lists the limits in team order, so gaia's comes last when there is a gaia team.
	std::vector<uint32_t> Limits() const
	{
		std::vector<uint32_t> limits;
		for (const CTeam& t : teamHandler.teams)
			limits.push_back(t.maxUnits);
		return limits;
	}
};
} // namespace

TEST_F(TeamHandlerTest, UnitLimitsShareTheBudgetWithAndWithoutGaia)
{
	struct Case {
		int teams;
		int maxUnitsPerTeam;
		bool gaia;
		std::vector<uint32_t> limits;
	};
	// A team gets the smaller of the requested limit and 32000 divided by the number of teams,
	// gaia included. Three teams and gaia get 32000 / 4 = 8000 although 10000 was asked for;
	// without gaia 32000 / 3 would allow 10666, so the 10000 stands. Gaia takes what is left: with
	// six other teams the share is 32000 / 7 = 4571, and gaia gets 4574.
	const Case cases[] = {
	    {3, 10000, true, {8000, 8000, 8000, 8000}},
	    {3, 10000, false, {10000, 10000, 10000}},
	    {3, 32000, true, {8000, 8000, 8000, 8000}},
	    {7, 32000, true, {4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}},
	    {6, 32000, true, {4571, 4571, 4571, 4571, 4571, 4571, 32000 - 6 * 4571}},
	    // no team but gaia: gaia takes the whole budget instead of a missing team's limit
	    {0, 10000, true, {32000}},
	    {0, 10000, false, {}},
	    // a negative or oversized limit from the script is clamped to [0, 32000]
	    {2, -5, false, {0, 0}},
	    {1, 1 << 30, false, {32000}},
	};
	for (const Case& c : cases) {
		LoadTeams(std::vector<int>(c.teams, 0), 1, c.maxUnitsPerTeam, c.gaia);
		EXPECT_EQ(Limits(), c.limits) << c.teams << " teams, " << c.maxUnitsPerTeam << ", gaia " << c.gaia;
	}
}

TEST_F(TeamHandlerTest, GaiaIsLastAndAlliedOnlyWithItself)
{
	LoadTeams({0, 1, 1}, 2, 32000, true);
	ASSERT_EQ(teamHandler.TeamCount(), 4);
	ASSERT_EQ(teamHandler.AllyTeamCount(), 3);
	EXPECT_EQ(teamHandler.gaiaTeamID, 3);
	EXPECT_EQ(teamHandler.gaiaAllyTeamID, 2);
	const CTeam& gaia = *teamHandler.Team(3);
	EXPECT_TRUE(gaia.gaia);
	EXPECT_EQ(gaia.teamNum, 3);
	EXPECT_EQ(gaia.teamAllyteam, 2);
	// Both directions are checked because an alliance in one direction does not imply the other.
	for (int a = 0; a < 3; ++a) {
		EXPECT_EQ(teamHandler.IsAlly(2, a), a == 2) << a;
		EXPECT_EQ(teamHandler.IsAlly(a, 2), a == 2) << a;
	}
	// These are team numbers, not ally team numbers: teams 1 and 2 both belong to ally team 1,
	// whereas ally teams 1 and 2 are not allied.
	EXPECT_TRUE(teamHandler.TeamsAllied(1, 2));
	EXPECT_FALSE(teamHandler.TeamsAllied(0, 1));

	teamHandler.SetAllied(0, 1, true);
	EXPECT_TRUE(teamHandler.TeamsAllied(0, 1));
	EXPECT_FALSE(teamHandler.TeamsAllied(1, 0)) << "alliances are one-way";

	// Loading again without gaia must reset the numbers left by the load above.
	LoadTeams({0, 1}, 2);
	EXPECT_EQ(teamHandler.gaiaTeamID, -1);
	EXPECT_EQ(teamHandler.gaiaAllyTeamID, -1);
	EXPECT_EQ(teamHandler.TeamCount(), 2);
}

TEST_F(TeamHandlerTest, LimitsMoveToLivingAlliesOnDeathAndBackOnReturn)
{
	// Ally team 0: teams 0, 1, 2; ally team 1: team 3.
	LoadTeams({0, 0, 0, 1}, 2, 8000);
	// The 8000 of team 2 are split between its two living allies, 4000 each.
	Team(2).Died(false);
	EXPECT_EQ(Limits(), std::vector<uint32_t>({12000, 12000, 0, 8000}));
	// Team 1 hands on its inherited part as well, so its whole 12000 go to team 0, the last one
	// alive there.
	Team(1).Died(false);
	EXPECT_EQ(Limits(), std::vector<uint32_t>({24000, 0, 0, 8000}));
	Team(3).Died(false);
	EXPECT_EQ(Limits(), std::vector<uint32_t>({24000, 0, 0, 0})) << "the last of an ally team: nobody inherits";

	// The returning team gets half of what its living ally holds: 24000 / 2 = 12000. Team 2 is
	// still dead and stays at 0.
	Team(1).AddPlayer(0);
	EXPECT_EQ(Limits(), std::vector<uint32_t>({12000, 12000, 0, 0}));
	Team(3).AddPlayer(1);
	EXPECT_EQ(Team(3).maxUnits, 8000u) << "no living ally: min(per-team limit, 32000 / 4)";

	LoadTeams({0, 1}, 2, 8000, true);
	Team(teamHandler.gaiaTeamID).Died(false);
	EXPECT_EQ(Limits(), std::vector<uint32_t>({8000, 8000, 16000})) << "gaia keeps its limit";
}

TEST_F(TeamHandlerTest, LimitRedistributionSaturatesInsteadOfWrapping)
{
	LoadTeams({0, 0}, 1, 8000);
	Team(0).maxUnits = 0xF0000000u;
	Team(1).Died(false);
	EXPECT_EQ(Team(0).maxUnits, 0xFFFFFFFFu);
	// Moving nothing succeeds even though the dead donor has no limit left.
	EXPECT_TRUE(teamHandler.TransferTeamMaxUnits(&Team(1), &Team(0), 0));
	Team(1).maxUnits = 100;
	EXPECT_TRUE(teamHandler.TransferTeamMaxUnits(&Team(1), &Team(0), 100));
	EXPECT_EQ(Team(0).maxUnits, 0xFFFFFFFFu);
}

TEST_F(TeamHandlerTest, TransfersKeepRoomForTheDonorsUnits)
{
	LoadTeams({0, 1}, 2, 500);
	struct Case {
		uint32_t units;
		int amount;
		bool ok;
	};
	// A transfer is accepted if the amount is not negative and the donor's units still fit into
	// what remains. With a limit of 500, 450 units and 100 to give need 550 and are refused; 400
	// units need exactly 500 and pass. An empty team may give away its whole limit.
	const Case cases[] = {{450, 100, false}, {400, 100, true}, {0, 501, false}, {0, -1, false}, {0, 500, true}};
	for (const Case& c : cases) {
		Team(0).maxUnits = 500;
		Team(1).maxUnits = 500;
		Team(0).numUnits = c.units;
		EXPECT_EQ(teamHandler.TransferTeamMaxUnits(&Team(0), &Team(1), c.amount), c.ok) << c.units << " " << c.amount;
		// A refused transfer must leave both sides untouched, not just return false.
		const uint32_t moved = c.ok ? static_cast<uint32_t>(c.amount) : 0u;
		EXPECT_EQ(Team(0).maxUnits, 500u - moved);
		EXPECT_EQ(Team(1).maxUnits, 500u + moved);
	}
}

TEST_F(TeamHandlerTest, SetupsBeyondByteNumbersOrWithUnknownAllyTeamsAreRefused)
{
	// With 255 teams gaia gets number 255, the largest a byte can hold. A setup of 256 teams is
	// refused even without gaia.
	EXPECT_NO_THROW(LoadTeams(std::vector<int>(255, 0), 255, 32000, true));
	EXPECT_EQ(teamHandler.gaiaTeamID, 255);
	EXPECT_THROW(LoadTeams(std::vector<int>(256, 0), 1), content_error);
	EXPECT_THROW(LoadTeams({0}, 256), content_error);
	// With two ally teams the valid numbers are 0 and 1.
	EXPECT_THROW(LoadTeams({0, 2}, 2), content_error);
	EXPECT_THROW(LoadTeams({-1}, 1), content_error);
}

TEST_F(TeamHandlerTest, CountsTeamsOfAnAllyTeam)
{
	LoadTeams({0, 1, 0, 0}, 2);
	Team(2).isDead = true;
	// The second argument says whether dead teams count: teams 0, 2 and 3 belong to ally team 0,
	// and team 2 is dead.
	EXPECT_EQ(teamHandler.GetNumTeamsInAllyTeam(0, false), 2);
	EXPECT_EQ(teamHandler.GetNumTeamsInAllyTeam(0, true), 3);
	EXPECT_EQ(teamHandler.GetNumTeamsInAllyTeam(1, false), 1);
	EXPECT_EQ(teamHandler.AllyTeamOf(1), 1);
	EXPECT_TRUE(teamHandler.ValidTeam(3));
	EXPECT_FALSE(teamHandler.ValidTeam(4));
	EXPECT_FALSE(teamHandler.ValidAllyTeam(-1));
}

TEST_F(TeamHandlerTest, ASavedGameRestoresTeamsAndAllyTeams)
{
	LoadTeams({0, 1}, 2, 8000, true);
	Team(0).res = {12.5f, 7.0f};
	Team(0).customValues["clan"] = "x";
	Team(0).sideName[0] = 'a';
	Team(1).isDead = true;
	Team(1).statHistory.back().unitsKilled = 4;
	Team(1).modParams["score"] = {1, std::string("three")};
	Team(1).highlight = 0.5f;
	teamHandler.allyTeams[0].customValues["numallies"] = "0";

	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &teamHandler, &CTeamHandler::creg_class);
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	creg::CInputStreamSerializer reader;
	reader.LoadPackage(&stream, root, rootClass);
	// The cast below is valid only for this class, so a mismatch must end the test here.
	ASSERT_EQ(rootClass, &CTeamHandler::creg_class);
	const CTeamHandler& loaded = *static_cast<CTeamHandler*>(root);

	EXPECT_EQ(loaded.gaiaTeamID, 2);
	EXPECT_EQ(loaded.gaiaAllyTeamID, 2);
	ASSERT_EQ(loaded.teams.size(), 3u);
	EXPECT_EQ(loaded.teams[0].res, SResourcePack(12.5f, 7.0f));
	EXPECT_EQ(CustomValue(loaded.teams[0].customValues, "clan"), "x");
	EXPECT_STREQ(loaded.teams[0].sideName, "a");
	EXPECT_EQ(loaded.teams[0].maxUnits, 8000u);
	EXPECT_TRUE(loaded.teams[1].isDead);
	EXPECT_EQ(loaded.teams[1].statHistory.back().unitsKilled, 4);
	EXPECT_EQ(std::get<std::string>(loaded.teams[1].modParams.find("score")->second.value), "three");
	EXPECT_EQ(loaded.teams[1].highlight, 0.0f) << "display state is not saved";
	EXPECT_TRUE(loaded.teams[2].gaia);
	ASSERT_EQ(loaded.allyTeams.size(), 3u);
	// The gaia ally team is allied with itself alone, and that must survive the round trip.
	EXPECT_EQ(loaded.allyTeams[2].allies, std::vector<bool>({false, false, true}));
	EXPECT_EQ(CustomValue(loaded.allyTeams[0].customValues, "numallies"), "0");
	// The root is an untyped pointer, so the object has to be destroyed through its class record.
	rootClass->DeleteInstance(root);
}

TEST(TeamRegistrations, CoverEveryClassWithoutGaps)
{
	const std::vector<creg::Class*> classes = {&TeamBase::creg_class,         &CTeam::creg_class,
	                                           &AllyTeam::creg_class,         &TeamStatistics::creg_class,
	                                           &CTeamHandler::creg_class,     &SResourcePack::creg_class,
	                                           &SResourceOrder::creg_class,   &CResourceDescription::creg_class,
	                                           &CResourceHandler::creg_class, &EnvResourceHandler::creg_class};
	// Collects the messages of the check so that a failure prints them.
	std::string report;
	EXPECT_TRUE(creg::RuntimeTest(classes, [&](int, const std::string& line) { report += line + "\n"; })) << report;
}

TEST_F(TeamHandlerTest, LoadingTheSetupTwiceLeavesExactlyItsTeamsFlagsAndAIs)
{
	struct Case {
		int teams;
		int allyTeams;
		bool noHelperAIs;
		int aiTeam; // -1: no AI
	} const cases[] = {{4, 3, true, 2}, {2, 2, false, -1}, {3, 1, true, 0}};
	// This AI sits on team 0, where the first case expects none, so the very first load must
	// already clear old entries.
	skirmishAIHandler.AddSkirmishAI("Stale", "stale", 0, 0);
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.teams << " teams, " << c.allyTeams << " ally teams");
		setup.noHelperAIs = c.noHelperAIs;
		setup.useLuaGaia = false;
		setup.teamStartingData.assign(c.teams, TeamBase());
		// Deals the teams out in turn: 4 teams over 3 ally teams give 0, 1, 2, 0.
		for (int t = 0; t < c.teams; ++t)
			setup.teamStartingData[t].teamAllyteam = t % c.allyTeams;
		setup.allyStartingData.assign(c.allyTeams, AllyTeam());
		setup.skirmishAIStartingData.clear();
		if (c.aiTeam >= 0) {
			SkirmishAIData ai;
			ai.team = c.aiTeam;
			setup.skirmishAIStartingData.push_back(ai);
		}
		// twice: the second load must not keep anything of the first
		gs->LoadFromSetup(&setup);
		gs->LoadFromSetup(&setup);
		EXPECT_EQ(teamHandler.TeamCount(), c.teams);
		EXPECT_EQ(teamHandler.AllyTeamCount(), c.allyTeams);
		EXPECT_EQ(teamHandler.GaiaTeamID(), -1);
		EXPECT_EQ(gs->noHelperAIs, c.noHelperAIs);
		EXPECT_FALSE(gs->useLuaGaia);
		// An AI kept from the first load would show up here as a count of 2.
		for (int t = 0; t < c.teams; ++t)
			EXPECT_EQ(skirmishAIHandler.GetSkirmishAIsInTeam(t).size(), t == c.aiTeam ? 1u : 0u) << "team " << t;
	}
}

TEST_F(TeamHandlerTest, UnitIDsStayBelowTheSumOfTheTeamLimits)
{
	struct Case {
		int teams;
		int limit;
		bool gaia;
		unsigned ids;
	} const cases[] = {
	    {3, 10000, false, 30000},
	    {3, 32000, true, 32000},
	    {2, 16000, false, 32000},
	    {3, 32000, false, 31998},
	};
	// The number of ids is the sum of the rounded limits, not the budget: three teams of 32000 / 3
	// = 10666 give 31998.
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.teams << " teams of " << c.limit << ", gaia " << c.gaia);
		LoadTeams(std::vector<int>(c.teams, 0), 1, c.limit, c.gaia);
		// The number of ids depends on the team limits, so the units are started after the teams
		// are loaded.
		StartUnits();
		// Held by value, so the loop below empties this object.
		SimObjectIDPool pool = unitHandler->GetIDPool();
		ASSERT_EQ(pool.GetNumFree(), c.ids);
		// a feature's blocking id starts at the limit: no unit may have one of them
		const unsigned featureBase = static_cast<unsigned>(unitHandler->MaxUnits());
		unsigned largest = 0;
		// The order in which ids come out is left open; the test empties the pool and looks at the
		// largest.
		for (unsigned id = pool.ExtractID(); id != SimObjectIDPool::InvalidID; id = pool.ExtractID())
			largest = std::max(largest, id);
		EXPECT_EQ(largest, c.ids - 1);
		EXPECT_LT(largest, featureBase);
	}
}
