// A saved game on the quad-tree path finder played on: the small battle of the
// save test game (test/data/games/savetest.qdd), in a variant whose rules pick
// the quad-tree finder, is hosted in this process and saved in binary form
// while its units walk their paths. The saving match must go on exactly as one
// that never saved, and fresh headless programs hosting the save on 1, 2 and 8
// worker threads must play every frame after it as that match did.
#include "Game/GameHostFixture.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/World/GlobalSynced.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {
using ChecksumLines = std::vector<std::pair<int, std::string>>;

constexpr int GameOverFrame = 300;
constexpr int SaveAfterFrame = 150;

ChecksumLines ReadChecksumLines(const std::string& log, int after = -1)
{
	static const std::regex line(R"(\[Game::SimFrame\] frame=(-?\d+) checksum=([0-9a-f]{8}))");
	ChecksumLines lines;
	for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
		const int frame = std::stoi((*it)[1]);
		if (frame > after)
			lines.emplace_back(frame, (*it)[2]);
	}
	return lines;
}

/// The save test game, and a game on top of it whose rules pick the quad-tree finder.
std::map<std::string, std::string> GameFiles()
{
	namespace fs = std::filesystem;
	const fs::path root = fs::path(TARNEL_TEST_DATA_DIR) / "games";
	std::map<std::string, std::string> files;
	for (const auto& entry : fs::recursive_directory_iterator(root / "savetest.qdd")) {
		if (!entry.is_regular_file())
			continue;
		std::ifstream in(entry.path(), std::ios::binary);
		files["games/" + fs::relative(entry.path(), root).string()] =
		    std::string(std::istreambuf_iterator<char>(in), {});
	}
	files["games/savetestqt.qdd/modinfo.lua"] =
	    "return {name = 'Save Test Quad', shortName = 'SVQ', version = '1', modtype = 1, depend = {'Save Test 1'}}\n";
	files["games/savetestqt.qdd/gamedata/modrules.lua"] = "return {system = {pathFinderSystem = 1}}\n";
	return files;
}

std::string BattleScript()
{
	return CGameHostFixture::Script({{"GameType", "Save Test Quad 1"}, {"FixedRNGSeed", "7"}, {"NumTeams", "2"}},
	                                "\t[TEAM1]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=1;\n\t}\n"
	                                "\t[ALLYTEAM1]\n\t{\n\t\tNumAllies=0;\n\t}\n"
	                                "\t[MODOPTIONS]\n\t{\n\t\tminspeed=1000;\n\t\tmaxspeed=1000;\n\t}\n");
}

class QuadTreeSavedGameTest : public testing::Test {
protected:
	QuadTreeSavedGameTest() : host(GameFiles()) {}

	/// Hosts the battle here and plays it to its end (its log kept in `lastLog`); with
	/// `save`, saves to it once the frame has passed SaveAfterFrame and notes the frame.
	ChecksumLines Play(const std::string& save = "")
	{
		CLogCapture capture;
		host.Host(BattleScript());
		EXPECT_TRUE(host.RunUntilGameActive()) << capture.AllText();
		if (!save.empty()) {
			EXPECT_TRUE(host.RunUntil([] { return gs->frameNum >= SaveAfterFrame || gu->globalQuit.load(); }));
			savedFrame = gs->frameNum;
			EXPECT_TRUE(ILoadSaveHandler::CreateSave(save, "")) << capture.AllText();
			// The writer runs on its own; the loading program needs the whole file.
			ThreadPool::ClearExtJobs();
		}
		EXPECT_TRUE(host.RunUntil([] { return gs->frameNum >= GameOverFrame || gu->globalQuit.load(); }))
		    << capture.AllText();
		lastLog = capture.AllText();
		DeleteGameObjects();
		gu->ResetState();
		gs->ResetState();
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
		return ReadChecksumLines(lastLog);
	}

	SProcessResult LoadInFreshProgram(const std::string& save, int threads) const
	{
		const std::string settings = host.DataDir() + "settings-" + std::to_string(threads) + ".cfg";
		std::ofstream(settings) << "WorkerThreadCount = " << threads << "\n";
		SProcessOptions options;
		options.env = {"HOME=" + host.DataDir() + "home", "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR",
		               "TARNEL_ISOLATED"};
		options.stderrTo = SProcessOptions::EStderr::Merge;
		options.timeoutSeconds = 180;
		return RunProgram({TARNEL_BINARY, "--isolation-dir", host.DataDir(), "--config", settings, "--only-local",
		                   host.DataDir() + save},
		                  options);
	}

	CGameHostFixture host;
	int savedFrame = -1;
	std::string lastLog;
};
} // namespace

TEST_F(QuadTreeSavedGameTest, AMatchOnTheQuadTreeFinderPlaysOnFromItsSaveAsIfItHadNeverStopped)
{
	const ChecksumLines never = Play();
	ASSERT_FALSE(never.empty());
	ASSERT_EQ(never.back().first, GameOverFrame);
	const std::string neverLog = lastLog;
	ASSERT_NE(neverLog.find("[QTPFS] pfs-checksum"), std::string::npos) << "the match did not use the quad-tree finder";

	const ChecksumLines saving = Play("Saves/quad.qsf");
	EXPECT_EQ(saving, never) << "taking a save changed the match that took it";
	ASSERT_GE(savedFrame, SaveAfterFrame);
	ASSERT_LT(savedFrame, GameOverFrame - 60);

	ChecksumLines firstLoaded;
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " worker threads");
		const SProcessResult loaded = LoadInFreshProgram("Saves/quad.qsf", threads);
		EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
		const ChecksumLines lines = ReadChecksumLines(loaded.output);
		ASSERT_FALSE(lines.empty()) << loaded.output;
		EXPECT_GT(lines.front().first, savedFrame) << "the loaded game starts where the save was taken";
		EXPECT_EQ(lines.back().first, GameOverFrame);
		EXPECT_EQ(lines, ReadChecksumLines(neverLog, lines.front().first - 1))
		    << "the loaded match left the course of the match that never saved";
		if (firstLoaded.empty())
			firstLoaded = lines;
		EXPECT_EQ(lines, firstLoaded) << "the loaded match depends on the worker count";
	}
}
