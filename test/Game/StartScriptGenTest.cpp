// The start scripts the engine writes itself: the opponent forms of the
// single-player game, the lower-case text, and the text read back by the
// start-script reader.
#include "Game/StartScriptGen.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/SkirmishAIData.h"
#include "System/Config/ConfigHandler.h"
#include "TestBaseContent.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {
class StartScriptGenTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		settingsDir = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settingsDir->Path("settings.cfg")}, false);
		configHandler->SetString("name", "Ann");
	}
	static void TearDownTestSuite()
	{
		ConfigHandler::Deallocate();
		settingsDir.reset();
	}
	void TearDown() override
	{
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
	}

	/// The script as the reader sees it; a failure when it does not read.
	static const CGameSetup& ReadBack(const std::string& script)
	{
		gLocalGameSetup.ResetState();
		EXPECT_TRUE(gLocalGameSetup.Init(script)) << script;
		return gLocalGameSetup;
	}

	static const SkirmishAIData* OneTestScript(const std::string& title)
	{
		static const SkirmishAIData steward = [] {
			SkirmishAIData d;
			d.shortName = "Steward";
			d.version = "0.3";
			return d;
		}();
		return title == "Player vs. AI: Steward 0.3" ? &steward : nullptr;
	}

	CTestBaseContent content;

private:
	static inline std::unique_ptr<CTempDir> settingsDir;
};
} // namespace

TEST_F(StartScriptGenTest, OpponentFormsGiveTheirSlotsAndTeamLeaders)
{
	struct SCase {
		std::string opponent;
		size_t players, ais;
		int team1Leader;
		const char *aiName, *aiShortName, *aiVersion;
		const char* why;
	};
	const SCase cases[] = {
	    {"", 2, 0, 1, "", "", "", "no opponent: a second human slot leads team 1"},
	    {"Grazer", 1, 1, 0, "AI: Grazer", "Grazer", "", "a short name: that AI, hosted by the local player"},
	    {"Player vs. AI: Steward 0.3", 1, 1, 0, "Enemy", "Steward", "0.3", "a test script: its AI record"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string script =
		    StartScriptGen::CreateDefaultSetup("Dune", "Tanks 1.0", c.opponent, "Caller", OneTestScript);
		const CGameSetup& setup = ReadBack(script);
		EXPECT_EQ(setup.mapName, "Dune");
		EXPECT_EQ(setup.modName, "Tanks 1.0");
		ASSERT_EQ(setup.playerStartingData.size(), c.players);
		ASSERT_EQ(setup.skirmishAIStartingData.size(), c.ais);
		ASSERT_EQ(setup.teamStartingData.size(), 2u);
		ASSERT_EQ(setup.allyStartingData.size(), 2u);
		EXPECT_EQ(setup.playerStartingData[0].name, "Ann") << "the setting names the player, never the caller";
		EXPECT_EQ(setup.teamStartingData[0].teamAllyteam, 0);
		EXPECT_EQ(setup.teamStartingData[1].teamAllyteam, 1);
		EXPECT_EQ(setup.teamStartingData[1].leader, c.team1Leader);
		EXPECT_FALSE(setup.allyStartingData[0].allies[1]);
		EXPECT_FALSE(setup.allyStartingData[1].allies[0]);
		if (c.ais == 1) {
			const SkirmishAIData& ai = setup.skirmishAIStartingData[0];
			EXPECT_EQ(ai.name, c.aiName);
			EXPECT_EQ(ai.shortName, c.aiShortName);
			EXPECT_EQ(ai.version, c.aiVersion);
			EXPECT_EQ(ai.hostPlayer, 0);
			EXPECT_EQ(ai.team, 1);
		} else {
			EXPECT_EQ(setup.playerStartingData[1].name, "Enemy");
			EXPECT_EQ(setup.playerStartingData[1].team, 1);
		}
	}
}

TEST_F(StartScriptGenTest, SectionNamesAndKeysAreLowerCase)
{
	const std::string script = StartScriptGen::CreateDefaultSetup("Dune", "Tanks", "Grazer", "", OneTestScript);
	for (const char* lower : {"[game]", "[ai0]", "[team1]", "[allyteam1]", "mapname=Dune;", "shortname=Grazer;",
	                          "teamleader=0;", "numallies=0;", "myplayername=Ann;"})
		EXPECT_NE(script.find(lower), std::string::npos) << lower << " in\n" << script;
	// only the values carry upper case: everything left of "=" and inside brackets is lower case
	size_t lineStart = 0;
	while (lineStart < script.size()) {
		const size_t end = script.find('\n', lineStart);
		const std::string line = script.substr(lineStart, end - lineStart);
		const std::string name = line.substr(0, line.find('='));
		for (char ch : name)
			EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch))) << line;
		lineStart = (end == std::string::npos) ? script.size() : end + 1;
	}
}

TEST_F(StartScriptGenTest, MinimalSetupIsOnePlayerMarkedAsMinimal)
{
	TdfParser::TdfSection root;
	root.construct_subsection("GAME")->add_name_value("Kept", "yes");
	StartScriptGen::CreateMinimalSetupSections(root, "", "");
	const TdfParser::TdfSection& game = *root.sections.find("game")->second;
	EXPECT_EQ(game.values.find("kept")->second, "yes") << "an existing GAME is added to";
	EXPECT_EQ(game.values.find("mapname")->second, "") << "empty names are written as they are";
	EXPECT_EQ(game.values.find("ishost")->second, "1");

	const std::string script = StartScriptGen::CreateMinimalSetup("Tanks", "Dune");
	EXPECT_NE(script.find("minimalsetup=1;"), std::string::npos) << script;
	const CGameSetup& setup = ReadBack(script);
	EXPECT_EQ(setup.playerStartingData.size(), 1u);
	EXPECT_EQ(setup.teamStartingData.size(), 1u);
	EXPECT_EQ(setup.allyStartingData.size(), 1u);
	EXPECT_EQ(setup.playerStartingData[0].name, "Ann");
}
