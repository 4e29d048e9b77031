#include "Records/Setup/GameSetup.h"
#include "System/Exceptions.h"
#include "System/TdfTestUtil.h"
#include "TestBaseContent.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
/// The value under the key; a failure and a default value when it is missing.
template <typename Map, typename Key> typename Map::mapped_type At(const Map& map, const Key& key)
{
	const auto it = map.find(key);
	if (it == map.end()) {
		ADD_FAILURE() << "missing key";
		return {};
	}
	return it->second;
}
class GameSetupReaderTest : public testing::Test {
protected:
	void TearDown() override
	{
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
	}

	CTestBaseContent content;
};

/// A GAME section around the body.
std::string Game(const std::string& body)
{
	return "[GAME]\n{\n" + body + "\n}\n";
}

/// The smallest valid script: one player leading one team of one ally team, plus extra.
std::string MinimalGame(const std::string& extra)
{
	return Game("[PLAYER0]{Name=Ann;Team=0;}[TEAM0]{TeamLeader=0;AllyTeam=0;}[ALLYTEAM0]{}" + extra);
}

std::string Custom(const PlayerBase::CustomValueMap& values, const std::string& key)
{
	const auto it = values.find(key);
	return (it != values.end()) ? it->second : "<none>";
}

std::string Transformed(std::string text, int (*f)(int))
{
	std::transform(text.begin(), text.end(), text.begin(), [f](unsigned char c) { return char(f(c)); });
	return text;
}
} // namespace

TEST_F(GameSetupReaderTest, ALobbyScriptReadsIntoTheRecordInAnyLetterCase)
{
	const std::string script = SampleStartScript(16);
	// Values keep their case; only names and keys are compared without it, so a
	// whole-text case change only touches the values checked case-insensitively below.
	for (const std::string& text : {script, Transformed(script, ::toupper), Transformed(script, ::tolower)}) {
		CGameSetup setup;
		ASSERT_TRUE(setup.Init(text));
		EXPECT_EQ(setup.setupText, text);

		ASSERT_EQ(setup.playerStartingData.size(), 16u);
		ASSERT_EQ(setup.teamStartingData.size(), 20u);
		ASSERT_EQ(setup.skirmishAIStartingData.size(), 4u);
		ASSERT_EQ(setup.allyStartingData.size(), 2u);

		const PlayerBase& p8 = setup.playerStartingData[8];
		EXPECT_TRUE(p8.spectator);
		EXPECT_EQ(p8.team, 0) << "spectators join team 0";
		EXPECT_EQ(setup.playerStartingData[5].team, 5);
		EXPECT_EQ(setup.playerStartingData[5].rank, 5);
		EXPECT_EQ(Custom(setup.playerStartingData[2].customValues, "password"), "00141339")
		    << "passwords are kept only as custom values";
		EXPECT_EQ(Transformed(setup.playerStartingData[2].countryCode, ::tolower), "de");

		EXPECT_EQ(setup.teamStartingData[17].leader, 0);
		EXPECT_EQ(setup.teamStartingData[3].leader, 3);
		EXPECT_EQ(setup.teamStartingData[3].teamAllyteam, 1);

		std::vector<std::string> names;
		for (const SkirmishAIData& ai : setup.skirmishAIStartingData) {
			EXPECT_EQ(ai.hostPlayer, 0);
			EXPECT_EQ(Transformed(ai.shortName, ::tolower), "grayhost");
			EXPECT_EQ(ai.optionKeys, (std::vector<std::string>{"difficulty", "profile"}));
			names.push_back(Transformed(ai.name, ::tolower));
		}
		EXPECT_EQ(names, (std::vector<std::string>{"bot0", "bot1", "bot2", "bot3"}));
		EXPECT_EQ(setup.skirmishAIStartingData[1].team, 17);

		EXPECT_EQ(setup.maxUnitsPerTeam, 1500);
		EXPECT_TRUE(setup.fixedAllies);
		EXPECT_EQ(setup.startPosType, 2u);
		EXPECT_EQ(setup.gameStartDelay, 4u);
		EXPECT_EQ(setup.maxSpeed, 20.0f);
		EXPECT_EQ(setup.minSpeed, 0.1f);
		EXPECT_EQ(Transformed(At(setup.modOptions, "deathmode"), ::tolower), "com");
		EXPECT_EQ(Transformed(At(setup.mapOptions, "weather"), ::tolower), "rain");
		EXPECT_EQ(setup.restrictedUnits.size(), 3u);
	}
}

TEST_F(GameSetupReaderTest, NumbersDefaultsAndRenumberingFollowTheFormat)
{
	struct Case {
		const char* why;
		std::string script;
		void (*check)(const CGameSetup&);
	};
	const Case cases[] = {
	    {"player sections 0 and 7 become indices 0 and 1; leader 7 becomes 1",
	     Game("[PLAYER0]{Name=A;Team=0;}[PLAYER7]{Name=B;Team=3;}"
	          "[TEAM0]{TeamLeader=0;AllyTeam=0;}[TEAM3]{TeamLeader=7;AllyTeam=0;}[ALLYTEAM0]{}"),
	     [](const CGameSetup& s) {
		     ASSERT_EQ(s.playerStartingData.size(), 2u);
		     EXPECT_EQ(At(s.playerRemap, 7), 1);
		     EXPECT_EQ(s.teamStartingData[1].leader, 1);
		     EXPECT_EQ(s.playerStartingData[1].team, 1);
	     }},
	    {"TEAM255 and PLAYER251 are beyond the numbers read",
	     MinimalGame("[PLAYER251]{Name=Z;Team=0;}[TEAM255]{TeamLeader=0;AllyTeam=0;}"),
	     [](const CGameSetup& s) {
		     EXPECT_EQ(s.playerStartingData.size(), 1u);
		     EXPECT_EQ(s.teamStartingData.size(), 1u);
	     }},
	    {"start position type 7 reads 3", MinimalGame("StartPosType=7;"),
	     [](const CGameSetup& s) { EXPECT_EQ(s.startPosType, 3u); }},
	    {"start position type -1 reads 0", MinimalGame("StartPosType=-1;"),
	     [](const CGameSetup& s) { EXPECT_EQ(s.startPosType, 0u); }},
	    {"a map seed sets initBlank", MinimalGame("MapSeed=5;"), [](const CGameSetup& s) { EXPECT_TRUE(s.initBlank); }},
	    {"unless InitBlank says 0", MinimalGame("MapSeed=5;InitBlank=0;"),
	     [](const CGameSetup& s) { EXPECT_FALSE(s.initBlank); }},
	    {"TEAM12 without a colour takes default entry 2",
	     Game("[PLAYER0]{Name=A;Team=12;}[TEAM12]{TeamLeader=0;AllyTeam=0;}[ALLYTEAM0]{}"),
	     [](const CGameSetup& s) {
		     const uint8_t* c = s.teamStartingData[0].color;
		     EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{255, 255, 255, 255}));
	     }},
	    {"rgbcolor 1.5 0 0 keeps the low byte of 382",
	     Game("[PLAYER0]{Name=A;Team=0;}[TEAM0]{TeamLeader=0;AllyTeam=0;rgbcolor=1.5 0 0;}[ALLYTEAM0]{}"),
	     [](const CGameSetup& s) { EXPECT_EQ(s.teamStartingData[0].color[0], 126); }},
	    {"Unit0 without Limit0 forbids it, matched in exact case",
	     MinimalGame("NumRestrictions=1;[RESTRICT]{Unit0=TankA;}"),
	     [](const CGameSetup& s) {
		     ASSERT_EQ(s.restrictedUnits.size(), 1u);
		     EXPECT_EQ(At(s.restrictedUnits, "TankA"), 0);
	     }},
	    {"a huge or negative restriction count reads only what is there",
	     MinimalGame("NumRestrictions=2000000000;[RESTRICT]{Unit1=a;Limit1=3;}"),
	     [](const CGameSetup& s) {
		     EXPECT_EQ(At(s.restrictedUnits, "a"), 3);
		     EXPECT_EQ(At(s.restrictedUnits, ""), 0) << "the missing entries read as an empty name";
	     }},
	    {"AIs Bot and Bot beside player Bot become Bot_0 and Bot_1",
	     Game("[PLAYER0]{Name=Bot;Team=0;}[TEAM0]{TeamLeader=0;AllyTeam=0;}[ALLYTEAM0]{}"
	          "[AI0]{Name=Bot;ShortName=X;Team=0;Host=0;}[AI3]{Name=Bot;ShortName=X;Team=0;Host=0;}"),
	     [](const CGameSetup& s) {
		     EXPECT_EQ(s.skirmishAIStartingData[0].name, "Bot_0");
		     EXPECT_EQ(s.skirmishAIStartingData[1].name, "Bot_1");
	     }},
	    {"ally sections 0 and 2: the second is index 1, its keys read from ALLYTEAM2",
	     Game("[PLAYER0]{Name=A;Team=0;}[TEAM0]{TeamLeader=0;AllyTeam=2;}"
	          "[ALLYTEAM0]{NumAllies=1;Ally0=2;}[ALLYTEAM2]{NumAllies=-4;Ally0=0;}"),
	     [](const CGameSetup& s) {
		     EXPECT_EQ(s.allyStartingData[0].allies, (std::vector<bool>{true, true}));
		     EXPECT_EQ(s.allyStartingData[1].allies, (std::vector<bool>{false, true})) << "NumAllies below 1";
		     EXPECT_EQ(s.teamStartingData[0].teamAllyteam, 1);
	     }},
	    {"an ally naming no section is ignored",
	     Game("[PLAYER0]{Name=A;Team=0;}[TEAM0]{TeamLeader=0;AllyTeam=3;}[ALLYTEAM3]{NumAllies=9999999;Ally5=7;}"),
	     [](const CGameSetup& s) { EXPECT_EQ(s.allyStartingData[0].allies, (std::vector<bool>{true})); }},
	    {"a spectator naming no team loads with team 0",
	     Game("[PLAYER0]{Name=A;Team=0;}[PLAYER1]{Name=S;Spectator=1;Team=40;}[TEAM0]{TeamLeader=0;AllyTeam=0;}"
	          "[ALLYTEAM0]{}"),
	     [](const CGameSetup& s) { EXPECT_EQ(s.playerStartingData[1].team, 0); }},
	    {"mutators stop at the first empty one", MinimalGame("MUTATOR0=a;MUTATOR1=b;MUTATOR2=;MUTATOR3=d;"),
	     [](const CGameSetup& s) {
		     EXPECT_EQ(s.mutatorsList, (std::vector<std::string>{"a", "b"}));
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CGameSetup setup;
		ASSERT_TRUE(setup.Init(c.script));
		c.check(setup);
	}
}

TEST_F(GameSetupReaderTest, FaultsOfTheTextNameTheirCause)
{
	const std::string longName(252, 'n');
	const std::pair<std::string, const char*> cases[] = {
	    {Game("[PLAYER0]{Name=;Team=0;}"), "GameSetup: No name given for Player 0"},
	    {Game("[PLAYER0]{Name=A;}[PLAYER4]{Name=A;}"), "GameSetup: Player 4 has name A which is already taken"},
	    {Game("[PLAYER3]{Name=" + longName + ";}"), "GameSetup: Player 3 has a name longer than 251 bytes"},
	    {MinimalGame("[AI0]{ShortName=X;Host=0;}"), "missing AI.Team in GameSetup script"},
	    {MinimalGame("[AI0]{ShortName=X;Team=0;}"), "missing AI.Host in GameSetup script"},
	    {MinimalGame("[AI0]{Team=0;Host=0;}"), "missing AI.ShortName in GameSetup script"},
	    {Game("[PLAYER0]{Name=A;Team=0;}[TEAM0]{AllyTeam=0;}[ALLYTEAM0]{}"),
	     "GameSetup: Team 0 has invalid leader: -1"},
	    {MinimalGame("[AI0]{ShortName=X;Team=0;Host=2;}"), "invalid AI.Host in GameSetup script"},
	    {Game("[PLAYER0]{Name=A;}[TEAM0]{TeamLeader=0;AllyTeam=0;}[ALLYTEAM0]{}"),
	     "GameSetup: Player 0 belong to wrong team: -1"},
	    {MinimalGame("[AI0]{ShortName=X;Team=5;Host=0;}"), "invalid AI.Team in GameSetup script"},
	    {Game("[PLAYER0]{Name=A;Team=0;}[TEAM0]{TeamLeader=0;AllyTeam=1;}[ALLYTEAM0]{}"),
	     "invalid Team.Allyteam in GameSetup script"},
	};
	for (const auto& [script, message] : cases) {
		SCOPED_TRACE(message);
		CGameSetup setup;
		try {
			setup.Init(script);
			ADD_FAILURE() << "no exception";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), message);
		}
	}

	CGameSetup loaded;
	ASSERT_TRUE(loaded.Init(MinimalGame("")));
	EXPECT_THROW(loaded.Init(MinimalGame("")), content_error) << "initializing a non-empty GameSetup instance";
}

TEST_F(GameSetupReaderTest, LoadsChooseTheRecordThatBecomesCurrent)
{
	const CTempDir dir;
	const std::filesystem::path previous = std::filesystem::current_path();
	std::filesystem::current_path(dir.Path());
	const std::string script = MinimalGame("MapName=x;\r\n// kept byte for byte\n");

	EXPECT_FALSE(CGameSetup::LoadReceivedScript("[OTHER]{}", true));
	EXPECT_FALSE(CGameSetup::ScriptLoaded());
	EXPECT_EQ(gameSetup, &gDummyGameSetup);
	EXPECT_FALSE(std::filesystem::exists("_script.txt")) << "only a loaded script is copied";

	EXPECT_TRUE(CGameSetup::LoadSavedScript("save.qsv", script)) << "the dummy is current: a saved script loads";
	EXPECT_TRUE(CGameSetup::ScriptLoaded());
	EXPECT_FALSE(std::filesystem::exists("_script.txt"));
	EXPECT_FALSE(CGameSetup::LoadSavedScript("save.qsv", MinimalGame("MapName=y;")));
	EXPECT_EQ(gameSetup->mapName, "x") << "a loaded record stays";

	EXPECT_TRUE(CGameSetup::LoadReceivedScript(script, false));
	EXPECT_FALSE(std::filesystem::exists("_script.txt")) << "only the host writes the copy";
	EXPECT_TRUE(CGameSetup::LoadReceivedScript(script, true));
	std::ifstream copy("_script.txt", std::ios::binary);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), script);

	EXPECT_THROW(CGameSetup::LoadReceivedScript(Game("[PLAYER0]{}"), false), content_error);
	EXPECT_EQ(gameSetup, &gLocalGameSetup) << "a failing load leaves the current record";
	EXPECT_TRUE(CGameSetup::ScriptLoaded());
	std::filesystem::current_path(previous);
}

TEST_F(GameSetupReaderTest, NoGameSectionLeavesOnlyTheText)
{
	CGameSetup setup;
	EXPECT_FALSE(setup.Init("[NOTGAME]{MapName=x;}"));
	EXPECT_EQ(setup.setupText, "[NOTGAME]{MapName=x;}");
	EXPECT_TRUE(setup.mapName.empty());
	EXPECT_EQ(setup.maxUnitsPerTeam, 0) << "the reset value, not the reader's default";
}

TEST_F(GameSetupReaderTest, TeamsAndAllyTeamsAreRenumberedAndColoured)
{
	const std::string script = Game(R"(
	NumTeams=4;
	StartPosType=7;
	[PLAYER0] { Name=A; Team=0; }
	[PLAYER1] { Name=B; Team=3; }
	[TEAM0] { TeamLeader=0; AllyTeam=5; }
	[TEAM3] { TeamLeader=1; AllyTeam=2; RGBColor=0.5 1 0; Side=Northern ALLIANCE; }
	[TEAM11] { TeamLeader=1; AllyTeam=5; StartPosX=100; Clan=x; }
	[TEAM300] { AllyTeam=2; }
	[ALLYTEAM2] { NumAllies=2; Ally0=5; Ally1=9; StartRectLeft=0.5; }
	[ALLYTEAM5] { NumAllies=99999999999; }
	[ALLYTEAM255] { }
	[MODOPTIONS] { MaxUnits=-20; LuaGaia=0; })");
	CGameSetup setup;
	ASSERT_TRUE(setup.Init(script));

	EXPECT_EQ(setup.maxUnitsPerTeam, -20) << "kept as written; the team handler clamps it";
	EXPECT_FALSE(setup.useLuaGaia);
	ASSERT_EQ(setup.teamStartingData.size(), 3u) << "TEAM300 is beyond the numbers read";
	const TeamBase& t0 = setup.teamStartingData[0];
	const TeamBase& t3 = setup.teamStartingData[1];
	const TeamBase& t11 = setup.teamStartingData[2];
	EXPECT_EQ(std::vector<int>(t0.color, t0.color + 4), (std::vector<int>{90, 90, 255, 255}));
	EXPECT_EQ(std::vector<int>(t0.origColor, t0.origColor + 4), (std::vector<int>{255, 255, 255, 255}));
	EXPECT_EQ(std::vector<int>(t11.color, t11.color + 4), (std::vector<int>{200, 0, 0, 255})) << "entry 11 mod 10";
	EXPECT_EQ(std::vector<int>(t3.color, t3.color + 4), (std::vector<int>{127, 255, 0, 255}));
	EXPECT_STREQ(t3.sideName, "northern alliance");
	EXPECT_EQ(t11.startPos.x, 100.0f);
	EXPECT_EQ(Custom(t11.customValues, "clan"), "x");
	EXPECT_EQ(t0.teamAllyteam, 1) << "ally team 5 is the second section";
	EXPECT_EQ(t3.teamAllyteam, 0);
	EXPECT_EQ(At(setup.teamRemap, 11), 2);

	ASSERT_EQ(setup.allyStartingData.size(), 2u) << "ALLYTEAM255 is beyond the numbers read";
	EXPECT_EQ(setup.allyStartingData[0].allies, std::vector<bool>({true, true})) << "Ally1=9 names nobody";
	EXPECT_EQ(setup.allyStartingData[1].allies, std::vector<bool>({false, true}));
	EXPECT_EQ(setup.allyStartingData[0].startRectLeft, 0.5f);
	EXPECT_EQ(Custom(setup.allyStartingData[0].customValues, "ally0"), "5");
}
