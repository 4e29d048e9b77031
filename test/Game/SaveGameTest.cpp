// A saved game played on: a small battle of the save test game
// (test/data/games/savetest.qdd: two ally teams, rules that keep their plan in
// Lua and log it) is hosted in this process and saved in binary form part way.
// The saving match must go on exactly as one that never saved. A fresh headless
// program then hosts the save: the rules go on from the saved plan, the match
// plays to its end and exits cleanly, alike on 1, 2 and 8 worker threads. A
// damaged copy of the save (cut at each section's start, its gzip trailer
// spoiled) is refused with an error naming the file, and the section where there is one.
// The archive form holds the rules' own entry first, then the engine's, and a game
// started from it hands that entry back to the rules.
#include "GameHostFixture.h"
#include "ReplayFileTestUtil.h"

#include "Sim/World/GlobalSynced.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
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

/// The rules' plan lines after the frame, in order.
std::vector<std::string> ReadPlanLines(const std::string& log, int after)
{
	static const std::regex line(R"(\[plan\] frame (\d+) [^\n]*)");
	std::vector<std::string> lines;
	for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
		if (std::stoi((*it)[1]) > after)
			lines.push_back((*it)[0]);
	}
	return lines;
}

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

std::map<std::string, std::string> SaveTestGameFiles()
{
	namespace fs = std::filesystem;
	const fs::path root = fs::path(TARNEL_TEST_DATA_DIR) / "games";
	std::map<std::string, std::string> files;
	for (const auto& entry : fs::recursive_directory_iterator(root / "savetest.qdd")) {
		if (!entry.is_regular_file())
			continue;
		std::ifstream in(entry.path(), std::ios::binary);
		files["games/" + fs::relative(entry.path(), root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
	}
	return files;
}

std::string BattleScript()
{
	return CGameHostFixture::Script({{"GameType", "Save Test 1"}, {"FixedRNGSeed", "7"}, {"NumTeams", "2"}},
	                                "\t[TEAM1]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=1;\n\t}\n"
	                                "\t[ALLYTEAM1]\n\t{\n\t\tNumAllies=0;\n\t}\n"
	                                "\t[MODOPTIONS]\n\t{\n\t\tminspeed=1000;\n\t\tmaxspeed=1000;\n\t}\n");
}

class SavedGameTest : public testing::Test {
protected:
	SavedGameTest() : host(SaveTestGameFiles()) {}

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
		const std::string log = capture.AllText();
		lastLog = log;
		DeleteGameObjects();
		// The game over raised the quit flag; the next match starts as a fresh program would.
		gu->ResetState();
		gs->ResetState();
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
		return ReadChecksumLines(log);
	}

	/// The headless program hosting the save on that many worker threads.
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

TEST_F(SavedGameTest, ASaveLeavesItsMatchAsItWasAndLoadsToPlayOnFromTheSavedRulesState)
{
	const ChecksumLines never = Play();
	ASSERT_FALSE(never.empty());
	ASSERT_EQ(never.back().first, GameOverFrame);
	const std::string neverLog = lastLog;

	const ChecksumLines saving = Play("Saves/battle.qsf");
	EXPECT_EQ(saving, never) << "taking a save changed the match that took it";
	ASSERT_GE(savedFrame, SaveAfterFrame);
	ASSERT_LT(savedFrame, GameOverFrame - 60);
	ASSERT_TRUE(std::filesystem::is_regular_file(host.DataDir() + "Saves/battle.qsf"));

	const std::vector<std::string> plans = ReadPlanLines(neverLog, savedFrame);
	ASSERT_GE(plans.size(), 2u) << neverLog;
	ChecksumLines firstLoaded;
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " worker threads");
		const SProcessResult loaded = LoadInFreshProgram("Saves/battle.qsf", threads);
		EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
		// The plan lives only in the rules' Lua state: its lines show that state came back.
		EXPECT_EQ(ReadPlanLines(loaded.output, savedFrame), plans) << loaded.output;
		const ChecksumLines lines = ReadChecksumLines(loaded.output);
		ASSERT_FALSE(lines.empty()) << loaded.output;
		EXPECT_GT(lines.front().first, savedFrame) << "the loaded game starts where the save was taken";
		EXPECT_EQ(lines.back().first, GameOverFrame) << "the rules end the loaded match as they would have";
		// Every frame after the save is the frame the match that never stopped played.
		EXPECT_EQ(lines, ReadChecksumLines(neverLog, lines.front().first - 1))
		    << "the loaded match left the course of the match that never saved";
		if (firstLoaded.empty())
			firstLoaded = lines;
		EXPECT_EQ(lines, firstLoaded) << "the loaded match depends on the worker count";
	}
}

TEST_F(SavedGameTest, ADamagedSaveIsRefusedNamingTheFileAndTheSection)
{
	Play("Saves/battle.qsf");
	ASSERT_GE(savedFrame, SaveAfterFrame);
	const std::string stream = replay_file::Inflate(host.DataDir() + "Saves/battle.qsf");
	ASSERT_FALSE(stream.empty());

	// The ends of the five texts, then the starts of the three class-registry packages.
	std::vector<std::size_t> textEnds;
	for (std::size_t at = 0; textEnds.size() < 5; ++at) {
		at = stream.find('\0', at);
		ASSERT_NE(at, std::string::npos);
		textEnds.push_back(at + 1);
	}
	std::vector<std::size_t> packages;
	for (std::size_t at = stream.find("CRPK", textEnds.back()); at != std::string::npos && packages.size() < 3;
	     at = stream.find("CRPK", at + 4))
		packages.push_back(at);
	ASSERT_EQ(packages.size(), 3u);

	const struct {
		std::size_t cut;
		int exitCode;
		const char* section;
		const char* why;
	} cases[] = {
	    {textEnds[0] - 1, 1004, "save format", "the format marker lacks its terminator"},
	    {textEnds[1] - 1, 1004, "engine version", "the version text lacks its terminator"},
	    {textEnds[1], 1004, "start script", "cut after the version"},
	    {textEnds[2] + 3, 1004, "second map name", "cut inside the second map name"},
	    {textEnds[3], 1004, "map name", "cut after the second map name"},
	    {textEnds[4], 1002, "component snapshot", "cut after the start information"},
	    {packages[0], 1002, "Lua package of the gaia handle", "cut after the component snapshot"},
	    {packages[1] + 10, 1002, "Lua package of the rules handle", "cut inside the rules' package header"},
	    {packages[2], 1002, "game package", "cut before the game package"},
	    {packages[2] + (stream.size() - packages[2]) / 2, 1002, "game package", "cut inside the game package"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		ASSERT_TRUE(replay_file::Deflate(host.DataDir() + "Saves/damaged.qsf", stream.substr(0, c.cut)));
		const SProcessResult loaded = LoadInFreshProgram("Saves/damaged.qsf", 1);
		// The status a parent sees is the low byte of the engine's exit code.
		EXPECT_EQ(loaded.exitCode, c.exitCode & 0xFF) << loaded.output;
		const std::string named = "damaged save file \"" + host.DataDir() + "Saves/damaged.qsf\": section \"" +
		                          c.section + "\"";
		EXPECT_NE(loaded.output.find(named), std::string::npos) << loaded.output;
		EXPECT_EQ(loaded.output.find("ERROR: AddressSanitizer"), std::string::npos) << loaded.output;
	}

	// The last build's binary saves began with the engine version: refused, naming that build.
	ASSERT_TRUE(replay_file::Deflate(host.DataDir() + "Saves/damaged.qsf", stream.substr(textEnds[0])));
	const SProcessResult earlier = LoadInFreshProgram("Saves/damaged.qsf", 1);
	EXPECT_EQ(earlier.exitCode, 1004 & 0xFF) << earlier.output;
	const std::string build = stream.substr(textEnds[0], textEnds[1] - 1 - textEnds[0]);
	EXPECT_NE(earlier.output.find("save file \"" + host.DataDir() + "Saves/damaged.qsf\" was written by build \"" +
	                              build + "\" in an earlier save format"),
	          std::string::npos)
	    << earlier.output;

	// A spoiled check in the gzip trailer: the inflated bytes cannot be trusted.
	std::ifstream original(host.DataDir() + "Saves/battle.qsf", std::ios::binary);
	std::string gz{std::istreambuf_iterator<char>(original), {}};
	ASSERT_GT(gz.size(), 8u);
	gz[gz.size() - 8] ^= 0x5a;
	std::ofstream(host.DataDir() + "Saves/damaged.qsf", std::ios::binary | std::ios::trunc) << gz;
	const SProcessResult spoiled = LoadInFreshProgram("Saves/damaged.qsf", 1);
	EXPECT_EQ(spoiled.exitCode, 1004 & 0xFF) << spoiled.output;
	EXPECT_NE(spoiled.output.find("save file \"" + host.DataDir() + "Saves/damaged.qsf\" cannot be read"),
	          std::string::npos)
	    << spoiled.output;
}

TEST_F(SavedGameTest, AnArchiveSaveHoldsTheRulesEntryBeforeTheEnginesAndHandsItBack)
{
	if (!HaveTool("python3"))
		GTEST_SKIP() << "python3 reads the archive's entries";
	Play("Saves/battle.qlsf");
	ASSERT_GE(savedFrame, SaveAfterFrame);
	const std::string archive = host.DataDir() + "Saves/battle.qlsf";
	ASSERT_TRUE(std::filesystem::is_regular_file(archive));
	EXPECT_FALSE(std::filesystem::exists(archive + ".tmp"));

	// Entry names, sizes and the comment, as an outside zip reader sees them.
	const SProcessResult listing = RunCommand(
	    host.DataDir(), "python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
	                    "print(\"\\n\".join(\"%s %d\" % (i.filename, i.file_size) for i in z.infolist())); "
	                    "print(z.comment.decode())' Saves/battle.qlsf");
	ASSERT_EQ(listing.exitCode, 0) << listing.output;
	const std::regex entries(R"(^rules/plan\.txt \d+\nTarnel/startscript\.0 (\d+)\nTarnel/heightmap\.0 (\d+)\n)"
	                         R"(Tarnel save file, visit \S+ for details\.\n$)");
	std::smatch match;
	ASSERT_TRUE(std::regex_match(listing.output, match, entries)) << listing.output;
	EXPECT_GT(std::stoul(match[1]), 0u) << "the start script as the game setup holds it";
	EXPECT_EQ(std::stoul(match[2]) % 4, 0u) << "one 32-bit word per height-map corner";

	// The archive form starts its game anew from the script; the rules get their entry back.
	const SProcessResult loaded = LoadInFreshProgram("Saves/battle.qlsf", 1);
	EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
	EXPECT_NE(loaded.output.find("[plan] restored written by the rules"), std::string::npos) << loaded.output;
	EXPECT_EQ(loaded.output.find("Unable to load heightmap"), std::string::npos) << loaded.output;
}
