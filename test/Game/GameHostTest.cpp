// Hosting the definition fixture game on a blank map from a start script, in
// this process, headless: the pre-game's hosting task starts the in-process
// server, the game data comes back over the local link, the archives are
// mounted and checked, the load screen loads the game in its eight steps and
// hands control to it, and the server learns the player's name and path
// checksum. Then the same with the load on its own thread, and what of a game's
// start the console keeps for the log and what it would put on screen.
#include "GameHostFixture.h"

#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/LoadScreen.h"
#include "Game/PreGame.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/InfoConsole.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Path/IPathManager.h"
#include "World/SimWorld.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
class GameHostTest : public testing::Test {
protected:
	/// The first line of `lines` that the log does not show after the ones before it; empty when all do.
	static std::string FirstMissingInOrder(const std::string& log, const std::vector<std::string>& lines)
	{
		size_t from = 0;
		for (const std::string& line : lines) {
			const size_t pos = log.find(line, from);
			if (pos == std::string::npos)
				return line;
			from = pos + line.size();
		}
		return "";
	}

	/// What the server sent back of the player's name and path checksum messages.
	struct SEchoes {
		std::string name;
		int pathChecksums = 0;
		/// The log messages the host relays, each as its level and text.
		std::vector<std::pair<int, std::string>> logs;
	};
	static SEchoes ReadEchoes()
	{
		SEchoes echoes;
		for (int i = 0; i < 5000 && (echoes.name.empty() || echoes.pathChecksums == 0); ++i) {
			clientNet->Update();
			while (auto packet = clientNet->GetData(-1)) {
				if (packet->length > 3 && packet->data[0] == 6)
					netcode::UnpackPacket(packet, 3) >> echoes.name;
				if (packet->length > 0 && packet->data[0] == 10)
					++echoes.pathChecksums;
				if (packet->length > 5 && packet->data[0] == 49) {
					std::string text;
					netcode::UnpackPacket(packet, 5) >> text;
					echoes.logs.emplace_back(packet->data[4], text);
				}
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return echoes;
	}

	CGameHostFixture host;
};
} // namespace

TEST_F(GameHostTest, StartScriptBecomesTheLoadedActiveGame)
{
	CLogCapture capture;
	host.Host(CGameHostFixture::Script());
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	ASSERT_FALSE(gu->globalQuit.load()) << capture.AllText();

	const std::string log = capture.AllText();
	// The map is mounted for the server first, then map and game for the received game data.
	EXPECT_EQ(FirstMissingInOrder(log, {"[PreGame::AddMapArchivesToVFS][server=(nil)] using map \"Blank Fixture 1\"",
	                                    "[PreGame::StartServer]\n\tmod-checksum=", "\n\tmap-checksum=",
	                                    "[PreGame::AddMapArchivesToVFS][server=0x",
	                                    "[PreGame::AddModArchivesToVFS][server=0x", "[PreGame::GameDataReceived]",
	                                    "received local player number 0 (team 0, allyteam 0), creating LoadScreen",
	                                    "[LoadScreen::Init] single-threaded", "[Game::Load][1] globalQuit=0 threaded=0",
	                                    "[Game::Load][2]", "[Game::Load][3]", "[Game::Load][4]", "[Game::Load][5]",
	                                    "[Game::Load][6]", "[Game::Load][7]", "[Game::Load][8]"}),
	          "")
	    << log;
	EXPECT_EQ(log.find("forced quit"), std::string::npos) << log;

	EXPECT_EQ(activeController, game);
	EXPECT_EQ(CLoadScreen::GetInstance(), nullptr);
	EXPECT_EQ(pregame, nullptr);
	EXPECT_NE(readMap, nullptr);
	EXPECT_NE(mapInfo, nullptr);
	EXPECT_EQ(unitDefHandler->NumUnitDefs(), 3u);
	EXPECT_EQ(gameSetup->modName, "Definition Test 1.0");
	EXPECT_EQ(configHandler->GetString("Headless"), "1");

	const SEchoes echoes = ReadEchoes();
	EXPECT_EQ(echoes.name, "Host");
	EXPECT_EQ(echoes.pathChecksums, 1);
	ASSERT_GE(echoes.logs.size(), 2u);
	EXPECT_EQ(echoes.logs[0].first, 30);
	EXPECT_EQ(echoes.logs[0].second.rfind("[PreGame::GameDataReceived][map-checksums]\n\tserver=", 0), 0u);
	EXPECT_EQ(echoes.logs[1].first, 30);
	EXPECT_EQ(echoes.logs[1].second.rfind("[PreGame::GameDataReceived][mod-checksums]\n\tserver=", 0), 0u);
}

TEST_F(GameHostTest, LoadOnItsOwnThreadGivesTheSameWorld)
{
	struct SRun {
		uint32_t mapChecksum = 0;
		uint32_t pathChecksum = 0;
		bool threaded = false;
	};
	const auto run = [this](const char* loadingMT) {
		configHandler->SetString("LoadingMT", loadingMT, true);
		// The same seed: the random start positions must not differ between the runs.
		host.Host(CGameHostFixture::Script({{"FixedRNGSeed", "7"}}));
		SRun result;
		EXPECT_TRUE(host.RunUntilGameActive());
		if (readMap != nullptr)
			result.mapChecksum = readMap->GetMapChecksum();
		result.pathChecksum = pathManager->GetPathCheckSum();
		DeleteGameObjects();
		return result;
	};

	CLogCapture capture;
	const SRun single = run("0");
	const SRun threaded = run("1");
	EXPECT_EQ(gsRNG.GetInitSeed(), 7u) << "the script's fixed seed reached the game data";
	EXPECT_NE(single.mapChecksum, 0u);
	EXPECT_EQ(single.mapChecksum, threaded.mapChecksum);
	EXPECT_EQ(single.pathChecksum, threaded.pathChecksum);
	EXPECT_NE(capture.AllText().find("[Game::Load][1] globalQuit=0 threaded=1"), std::string::npos);
	EXPECT_NE(capture.AllText().find("[Game::Load][1] globalQuit=0 threaded=0"), std::string::npos);
}

TEST_F(GameHostTest, TheConsoleShowsNeitherTheLoadsStepsNorTheRelayedDumps)
{
	CInfoConsole::InitStatic();
	struct SKillConsole {
		~SKillConsole() { CInfoConsole::KillStatic(); }
	} killConsole;
	const auto rawLines = [] {
		std::vector<CInfoConsole::RawLine> lines;
		infoConsole->GetRawLines(lines);
		return lines;
	};
	const auto holds = [](const std::vector<CInfoConsole::RawLine>& lines, const std::string& text) {
		return std::any_of(lines.begin(), lines.end(),
		                   [&](const CInfoConsole::RawLine& l) { return l.text.find(text) != std::string::npos; });
	};
	host.Host(CGameHostFixture::Script());
	ASSERT_TRUE(host.RunUntilGameActive());
	// the server relays the load's own reports back to every player, the host too
	EXPECT_TRUE(host.RunUntil([&] { return holds(rawLines(), "[LOGMSG]"); }, std::chrono::seconds(20)));

	const std::vector<CInfoConsole::RawLine> lines = rawLines();
	// the log keeps them: the console holds them raw, as scripts read them
	for (const char* kept : {"[Game::Load][1]", "[Game::Load][8]", "[LoadScreen::SetLoadMessage] text=\"",
	                         "[Game::ClientReadNet][LOGMSG] sender=\"Host\"", "GameID: "})
		EXPECT_TRUE(holds(lines, kept)) << kept;
	for (const CInfoConsole::RawLine& l : lines) {
		if (!CInfoConsole::ShowsOnScreen(l.level, l.section))
			continue;
		for (const char* hidden : {"[Game::Load]", "[LoadScreen::", "[LOGMSG]", "GameID: ", "[CAS::GASCB]"})
			EXPECT_EQ(l.text.find(hidden), std::string::npos) << "on screen: " << l.text;
	}
}
