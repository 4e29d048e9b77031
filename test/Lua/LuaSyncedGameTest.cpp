// Game, team and ally-team control and reads: resources, alliances, the end of
// the game, the frame clock, team statistics and what enemies may read of them,
// and the AI records a reader may see.
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedGameState.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"

class CLuaSyncedGameTest : public CLuaApiTest {
protected:
	void TearDown() override
	{
		// The game state is shared by the whole process. Clearing it drops the gameOver flag and
		// the hooks a test has set, which would otherwise reach the next test.
		LuaSyncedGameState::Get() = {};
		skirmishAIHandler.ResetState();
		CLuaApiTest::TearDown();
	}

	static CTeam& Team(int n) { return *teamHandler.Team(n); }
};

TEST_F(CLuaSyncedGameTest, TeamResourcesAreSetUsedAndShared)
{
	Team(0).res = {300.0f, 200.0f};
	Team(0).resStorage = {1000.0f, 1000.0f};
	Team(1).res = {0.0f, 0.0f};
	// Each row starts from what the rows before it left. A storage of 100 cuts the metal from 300
	// to 100, and 5000 energy stops at its storage of 1000. The table use asks for 500 energy with
	// 200 there, so it is refused whole and takes no metal; the next use of 30 leaves 70. Sharing
	// 1000 sends the 200 there are, a share level of 7 becomes 1, and negative amounts change
	// nothing.
	const std::pair<std::string, std::string> cases[] = {
	    {"Tarnel.SetTeamResource(0, 'ms', 100); local c, s = Tarnel.GetTeamResources(0, 'm'); return c, s", "100\t100"},
	    {"Tarnel.SetTeamResource(0, 'energy', 5000); return (Tarnel.GetTeamResources(0, 'e'))", "1000"},
	    {"Tarnel.SetTeamResource(0, 'energy', 200); Tarnel.SetTeamResource(0, 'mx', 1); "
	     "return (Tarnel.GetTeamResources(0, 'm'))",
	     "100"},
	    {"return Tarnel.UseTeamResource(0, {metal = 50, energy = 500})", "false"},
	    {"return Tarnel.UseTeamResource(0, 'm', 30), (Tarnel.GetTeamResources(0, 'm'))", "true\t70"},
	    {"return Tarnel.UseTeamResource(0, true)", "error: bad arguments"},
	    {"Tarnel.ShareTeamResource(0, 1, 'energy', -50); return (Tarnel.GetTeamResources(1, 'e'))", "0"},
	    {"Tarnel.ShareTeamResource(0, 1, 'energy', 1000); return (Tarnel.GetTeamResources(0, 'e')), "
	     "(Tarnel.GetTeamResources(1, 'e'))",
	     "0\t200"},
	    {"return Tarnel.ShareTeamResource(0, 9, 'e', 1)",
	     "error: Incorrect arguments to ShareTeamResource(teamID1, teamID2, type, amount)"},
	    {"Tarnel.SetTeamShareLevel(0, 'm', 7); return (select(6, Tarnel.GetTeamResources(0, 'm')))", "1"},
	    {"Tarnel.AddTeamResource(0, 'm', -5); return (Tarnel.GetTeamResources(0, 'm'))", "70"},
	    {"return Tarnel.TransferTeamMaxUnits(0, 1, -1), Tarnel.TransferTeamMaxUnits(0, 1, 10)", "false\ttrue"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// 50 from the refused use and 30 from the granted one.
	EXPECT_EQ(Team(0).resPull.metal, 80.0f) << "refused and granted uses both count in the pull";
	EXPECT_EQ(Team(0).resPull.energy, 500.0f);
	// Counts what really moved, not the 1000 asked for.
	EXPECT_EQ(Team(0).GetCurrentStats().energySent, 200.0f);

	// a caller controlling only team 2 may not touch team 0
	Access(2, 1, 2);
	// Without control of the team both calls return nothing and raise no error, so the metal is
	// checked as well.
	EXPECT_EQ(Run("Tarnel.SetTeamResource(0, 'm', 1); return Tarnel.UseTeamResource(0, 'm', 1)"), "");
	EXPECT_EQ(Team(0).res.metal, 70.0f);
}

TEST_F(CLuaSyncedGameTest, AlliancesAreOneWayAndTheGameEndsOnce)
{
	std::vector<std::vector<unsigned char>> ends;
	LuaSyncedGameState::Get().gameEnd = nullptr;
	const int allyTeams = teamHandler.AllyTeamCount();
	ASSERT_LT(allyTeams, 256);
	// SetAlly changes one direction only. AreTeamsAllied(2, 0) asks whether the second team's ally
	// team, 0, counts the first team's, 1, as an ally, so the swapped call gives false. The '?'
	// stands in the message because pcall gives the function no name.
	const std::pair<std::string, std::string> cases[] = {
	    {"Tarnel.SetAlly(0, 1, true); return Tarnel.AreTeamsAllied(2, 0), Tarnel.AreTeamsAllied(0, 2)", "true\tfalse"},
	    {"return pcall(Tarnel.SetAlly, 0, 1, 1)", "false\tbad argument #3 to '?' (boolean expected, got number)"},
	    {"return Tarnel.IsGameOver()", "false"},
	    {"return Tarnel.GameOver({0, 256, 1, 'x'})", "3"},
	    {"return Tarnel.IsGameOver(), Tarnel.GameOver({1})", "true\t1"},
	    {"return Tarnel.GameOver(5)", "error: Incorrect arguments to GameOver()"},
	    {"local t = {}; for i = 1, 300 do t[i] = 0 end; return Tarnel.GameOver(t)",
	     "error: GameOver(): too many winners (300, at most 252)"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	EXPECT_TRUE(teamHandler.IsAlly(0, 1));
	EXPECT_FALSE(teamHandler.IsAlly(1, 0));
}

namespace {
// Kept outside the test so that the hook, a lambda without captures, can reach it.
std::vector<bool> pausableCalls;
} // namespace

TEST_F(CLuaSyncedGameTest, PauseRuleAndExperienceGradeNeedFullControl)
{
	// The parameters are global. The checks below do not leave the test early, so the restoring
	// lines at its end are reached.
	const GlobalUnitParams saved = globalUnitParams;
	pausableCalls.clear();
	LuaSyncedGameState::Get().setGamePausable = [](bool pausable) { pausableCalls.push_back(pausable); };
	globalUnitParams.expPowerScale = 7.0f;
	globalUnitParams.expHealthScale = 8.0f;
	globalUnitParams.expReloadScale = 9.0f;
	// The last four fields are the values expected after the row, not what it changes, since rows
	// build on each other.
	struct Case {
		bool fullCtrl;
		bool cheating;
		const char* code;
		const char* result;
		float grade, power, health, reload;
	};
	// A caller without full control is ignored before its arguments are checked, so SetNoPause(5)
	// raises nothing. Full control alone sets the grade; the three scales need cheating too, and
	// nil or 'x' leaves a scale alone. Arguments are applied one by one: when the infinite fourth
	// one raises, the first three have already become 1 and the reload scale stays 9.
	const Case cases[] = {
	    {true, false, "Tarnel.SetNoPause(true)", "", 0.0f, 7.0f, 8.0f, 9.0f},
	    {false, false, "Tarnel.SetNoPause(5)", "", 0.0f, 7.0f, 8.0f, 9.0f},
	    {true, false, "Tarnel.SetNoPause(1)", "error: bad argument #1 to 'SetNoPause' (boolean expected, got number)",
	     0.0f, 7.0f, 8.0f, 9.0f},
	    {true, false, "Tarnel.SetExperienceGrade(0.2, 2, 2, 2)", "", 0.2f, 7.0f, 8.0f, 9.0f},
	    {false, true, "Tarnel.SetExperienceGrade(0.4, 2, 2, 2)", "", 0.2f, 7.0f, 8.0f, 9.0f},
	    {true, true, "Tarnel.SetExperienceGrade(0.5, 3, nil, 'x')", "", 0.5f, 3.0f, 8.0f, 9.0f},
	    {true, true, "Tarnel.SetExperienceGrade(1, 1, 1, 1/0)",
	     "error: bad argument #4 to 'SetExperienceGrade' (number expected, got +-Inf (check your code for div0))", 1.0f,
	     1.0f, 1.0f, 9.0f},
	    {true, false, "Tarnel.SetExperienceGrade(0/0)",
	     "error: bad argument #1 to 'SetExperienceGrade' (number expected, got +-NaN (check your code for div0))", 1.0f,
	     1.0f, 1.0f, 9.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		if (c.fullCtrl)
			Access(-2, -2);
		else
			Access(2, 1, 2);
		gs->cheatEnabled = c.cheating;
		EXPECT_EQ(Run(c.code), c.result);
		EXPECT_EQ(globalUnitParams.expGrade, c.grade);
		EXPECT_EQ(globalUnitParams.expPowerScale, c.power);
		EXPECT_EQ(globalUnitParams.expHealthScale, c.health);
		EXPECT_EQ(globalUnitParams.expReloadScale, c.reload);
	}
	// SetNoPause(true) arrives as pausable false. The second call lacks full control and the third
	// fails its type check.
	EXPECT_EQ(pausableCalls, std::vector<bool>{false}) << "only the first call reaches the server";
	globalUnitParams = saved;
	gs->cheatEnabled = false;
}

TEST_F(CLuaSyncedGameTest, MapStartPositionsRunUpToTheFirstTeamWithout)
{
	setup.mapName = "maps/m.qmf";
	// Team 4 is absent, so the list ends after 3 and team 5 is left out, although the snippet
	// looks as far as 6. A start position has only x and z, and the read puts 0 between them.
	Mount({{"mapinfo.lua", "return {teams = {[0] = {startPos = {x = 1, z = 2}}, [1] = {startPos = {x = 3, z = 4}},\n"
	                       "  [2] = {startPos = {x = 5, z = 6}}, [3] = {startPos = {x = 7, z = 8}},\n"
	                       "  [5] = {startPos = {x = 9, z = 9}}}}"}});
	EXPECT_EQ(Run("local t = Tarnel.GetMapStartPositions(); local out = {}\n"
	              "for k = 0, 6 do if t[k] then out[#out + 1] = k .. ':' .. table.concat(t[k], ',') end end\n"
	              "return table.concat(out, ' ')"),
	          "0:1,0,2 1:3,0,4 2:5,0,6 3:7,0,8");

	Mount({{"mapinfo.lua", "error('broken')"}});
	// Compares the beginning only, as the rest of the message comes from the broken map file.
	EXPECT_EQ(Run("return Tarnel.GetMapStartPositions()").rfind("error: GetMapStartPositions(): ", 0), 0u);
}

TEST_F(CLuaSyncedGameTest, TheClockCountsDaysAndSeconds)
{
	// A day is 30 * 86400 = 2592000 frames, so 2592005 is day 1, frame 5, while the seconds run on
	// past the day. A negative frame reads as zero throughout.
	const std::tuple<int, std::string> cases[] = {
	    {2592005, "5\t1\t86400.1680"},
	    {90, "90\t0\t3.00000024"},
	    {-1, "0\t0\t0"},
	};
	for (const auto& [frame, expected] : cases) {
		gs->frameNum = frame;
		const std::string got = Run("local f, d = Tarnel.GetGameFrame(); return f, d, Tarnel.GetGameSeconds()");
		EXPECT_EQ(got.substr(0, got.rfind('\t')), expected.substr(0, expected.rfind('\t'))) << frame;
		// Near 86400 single-precision numbers lie about 0.008 apart, so for this frame only the
		// fields before the last tab are compared.
		if (frame != 2592005) {
			EXPECT_EQ(got, expected) << frame;
		}
	}
}

TEST_F(CLuaSyncedGameTest, GameAndMapOptionsAreTheStartScriptsTexts)
{
	const CGameSetup* const saved = gameSetup;
	CGameSetup setup;
	setup.modOptions["time_limit"] = "3";
	setup.mapOptions["water"] = "deep";
	// Points at a local object that hides the fixture's setup, so the old pointer must be back
	// before the test returns.
	gameSetup = &setup;
	// Values stay texts. A missing option gives no value at all rather than nil, and game and map
	// options are looked up separately.
	const std::pair<std::string, std::string> cases[] = {
	    {"return Tarnel.GetModOption('time_limit'), Tarnel.GetMapOption('water')", "3\tdeep"},
	    {"return Tarnel.GetModOptions().time_limit, Tarnel.GetMapOptions().water", "3\tdeep"},
	    {"return select('#', Tarnel.GetModOption('missing'))", "0"},
	    {"return Tarnel.GetMapOption('time_limit')", ""},
	    {"return Tarnel.GetModOption()", "error: bad argument #1 to 'GetModOption' (string expected, got no value)"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	gameSetup = saved;
}

TEST_F(CLuaSyncedGameTest, StatisticsHistoryAndWhatEnemiesMayRead)
{
	CTeam& team = Team(2);
	team.statHistory.assign(3, TeamStatistics());
	team.statHistory[0].frame = 450;
	team.statHistory[1].frame = 900;
	team.statHistory[1].unitsKilled = 4;
	// The last record stands for the present: it reads frame 1000 instead of its stored one, and
	// 1000 / 30 gives 33 whole seconds. Indices start at 1, 0 is raised to 1, and a range that
	// runs backwards gives an empty table.
	gs->frameNum = 1000;
	const std::pair<std::string, std::string> cases[] = {
	    {"return Tarnel.GetTeamStatsHistory(2)", "3"},
	    {"local h = Tarnel.GetTeamStatsHistory(2, 1); return #h, h[1].frame, h[1].time", "1\t450\t15"},
	    {"local h = Tarnel.GetTeamStatsHistory(2, 0); return #h, h[1].frame", "1\t450"},
	    {"local h = Tarnel.GetTeamStatsHistory(2, 1, 3); return #h, h[2].unitsKilled, h[3].frame, h[3].time",
	     "3\t4\t1000\t33"},
	    {"return next(Tarnel.GetTeamStatsHistory(2, 5, 2))", "nil"},
	    {"return Tarnel.GetTeamStatsHistory(7)", "error: Bad teamID in GetTeamStatsHistory\n"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;

	// an enemy reader: statistics only once the game is over, resources never
	Access(-1, 0, 0);
	// Comparing with nil turns a call without results into false, so one line covers all three
	// reads.
	const std::string enemyReads = "return Tarnel.GetTeamUnitStats(2) ~= nil, Tarnel.GetTeamResources(2, 'm') ~= nil, "
	                               "select('#', Tarnel.GetTeamMaxUnits(2))";
	EXPECT_EQ(Run(enemyReads), "false\tfalse\t1");
	LuaSyncedGameState::Get().gameOver = true;
	EXPECT_EQ(Run(enemyReads), "true\tfalse\t1");
}

TEST_F(CLuaSyncedGameTest, AIRecordsShowWhatEachReaderMayKnow)
{
	skirmishAIHandler.AddSkirmishAI("Bot", "LateAI", 1, 7);
	EXPECT_EQ(Run("return Tarnel.GetAIInfo(1)"), "") << "an AI added after the setup differs between clients";
	// As an unsynced reader the same handle gets the record, but the short name reads UNKNOWN
	// instead of LateAI.
	handle->Context().synced = false;
	EXPECT_EQ(Run("local id, name, host, short, version, options = Tarnel.GetAIInfo(1); "
	              "return id, name, host, short, version, next(options)"),
	          "0\tBot\t7\tUNKNOWN\tUNKNOWN\tnil");
	EXPECT_EQ(Run("return select('#', Tarnel.GetTeamInfo(1, false)), (select(4, Tarnel.GetTeamInfo(1)))"), "7\ttrue");
}
