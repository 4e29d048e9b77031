// The demo match saved half way and played on from the save: the match the
// demo script describes (scripts/demo-match.py writes it; here with a time
// limit that ends it at frame 6,000) is hosted in this process, once straight
// through and once saved in binary form about frame 3,000. Fresh headless programs
// host the save on 1, 2 and 8 worker threads; every checksum line they log
// equals the line of the match that never saved and of the one that saved.
// The save is kept beside the test (demo-save.qsf), so that the build of the
// other compiler can load it: given TARNEL_OTHER_HEADLESS (that build's
// headless program) this build's save is loaded there too, and given
// TARNEL_OTHER_DEMO_SAVE (that build's kept save, the frame it was taken at beside it
// in demo-save.qsf.frame) it is loaded here; both must
// play the lines of this build's match.
#include "Game/GameHostFixture.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/World/GlobalSynced.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
using ChecksumLines = std::vector<std::pair<int, std::string>>;

/// Where the test was started (the host's fixture moves the working directory).
const fs::path startDir = fs::current_path();

constexpr int SaveAtFrame = 3000;
constexpr int GameOverFrame = 6000;
/// Minutes of game time that end the match at GameOverFrame (the rules take the floor).
constexpr const char* TimeLimit = "3.3334";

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

std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), {}};
}

std::map<std::string, std::string> PackedDemo()
{
	const fs::path share(TARNEL_BASE_DATA_DIR);
	return {{"games/tarneldemo.qdz", ReadFile(share / "games/tarneldemo.qdz")},
	        {"maps/demohighlands.qdz", ReadFile(share / "maps/demohighlands.qdz")}};
}

std::string OptionalEnv(const char* name)
{
	const char* value = std::getenv(name);
	return (value != nullptr) ? value : "";
}

class DemoSaveTest : public testing::Test {
protected:
	DemoSaveTest() : host(PackedDemo()) {}

	/// The demo's start script as the demo match writes it, with the short time limit.
	std::string DemoScript()
	{
		const SProcessResult made =
		    RunProgram({"python3", "-c",
		                "import importlib.util, sys\n"
		                "spec = importlib.util.spec_from_file_location('demo_match', sys.argv[1])\n"
		                "demo = importlib.util.module_from_spec(spec)\n"
		                "spec.loader.exec_module(demo)\n"
		                "sys.stdout.write(demo.start_script(20261219, float(sys.argv[2]), 1))\n",
		                TARNEL_DEMO_MATCH, TimeLimit});
		EXPECT_EQ(made.exitCode, 0) << made.output;
		return made.output;
	}

	/// Hosts the demo here and plays it to its game over; with `save`, saves to it at
	/// SaveAtFrame and then calls `saved` before it plays on. The whole log is kept in
	/// `lastLog`.
	ChecksumLines Play(const std::string& script, const std::string& save = "",
	                   const std::function<void()>& saved = {})
	{
		CLogCapture capture;
		host.Host(script);
		EXPECT_TRUE(host.RunUntilGameActive()) << capture.AllText();
		const std::chrono::seconds limit(900);
		if (!save.empty()) {
			EXPECT_TRUE(host.RunUntil([] { return gs->frameNum >= SaveAtFrame || gu->globalQuit.load(); }, limit));
			savedFrame = gs->frameNum;
			// A busy machine's game catches up several frames in one update.
			EXPECT_LT(savedFrame, SaveAtFrame + 300) << "the save is taken about frame " << SaveAtFrame;
			EXPECT_TRUE(ILoadSaveHandler::CreateSave(save, "")) << capture.AllText();
			// The writer runs on its own; the loading programs need the whole file.
			ThreadPool::ClearExtJobs();
			if (saved)
				saved();
		}
		EXPECT_TRUE(host.RunUntil([] { return gs->frameNum >= GameOverFrame || gu->globalQuit.load(); }, limit))
		    << capture.AllText();
		lastLog = capture.AllText();
		DeleteGameObjects();
		gu->ResetState();
		gs->ResetState();
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
		return ReadChecksumLines(lastLog);
	}

	/// A headless program hosting the save (a path below the data directory). Each
	/// program gets a data directory of its own, named by `dir`, holding links to the
	/// archives and the save: programs that run side by side never share their logs,
	/// caches, settings or replays.
	SProcessResult Load(const std::string& dir, const std::string& program, const std::string& save,
	                    int threads) const
	{
		const fs::path own = fs::path(host.DataDir()) / dir;
		fs::remove_all(own);
		fs::create_directories(own);
		for (const char* sub : {"base", "games", "maps"}) {
			if (fs::exists(fs::path(host.DataDir()) / sub))
				fs::copy(fs::path(host.DataDir()) / sub, own / sub,
				         fs::copy_options::recursive | fs::copy_options::create_hard_links);
		}
		fs::create_directories((own / save).parent_path());
		fs::create_hard_link(fs::path(host.DataDir()) / save, own / save);
		const std::string settings = (own / "settings.cfg").string();
		std::ofstream(settings) << "WorkerThreadCount = " << threads << "\n";
		SProcessOptions options;
		options.env = {"HOME=" + (own / "home").string(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR",
		               "TARNEL_ISOLATED"};
		options.stderrTo = SProcessOptions::EStderr::Merge;
		options.timeoutSeconds = 900;
		return RunProgram({program, "--isolation-dir", own.string() + "/", "--config", settings, "--only-local",
		                   (own / save).string()},
		                  options);
	}

	/// The program's lines after the save, taken at `savedAt`, must be the match's own.
	static void ExpectPlaysOn(const SProcessResult& loaded, const ChecksumLines& match, int savedAt)
	{
		EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
		const ChecksumLines lines = ReadChecksumLines(loaded.output);
		ASSERT_FALSE(lines.empty()) << loaded.output;
		EXPECT_GT(lines.front().first, savedAt) << "the loaded game starts where the save was taken";
		EXPECT_LE(lines.front().first, savedAt + 30) << "and logs its first line where the match did";
		EXPECT_EQ(lines.back().first, GameOverFrame) << "the rules end the loaded match as they would have";
		ChecksumLines after;
		for (const auto& line : match) {
			if (line.first > savedAt)
				after.push_back(line);
		}
		const auto differ = std::mismatch(lines.begin(), lines.end(), after.begin(), after.end());
		EXPECT_TRUE(differ.first == lines.end() && differ.second == after.end())
		    << "the loaded match left the course of the match that never saved at "
		    << (differ.first != lines.end() ? "frame " + std::to_string(differ.first->first) : "its end") << " of "
		    << lines.size() << " lines";
	}

	CGameHostFixture host;
	std::string lastLog;
	int savedFrame = -1;
};
} // namespace

TEST_F(DemoSaveTest, TheDemoSavedHalfWayPlaysOnAsIfItHadNeverStopped)
{
	// A failed run keeps no save for the other build to load.
	fs::remove(startDir / "demo-save.qsf");
	fs::remove(startDir / "demo-save.qsf.frame");
	const std::string script = DemoScript();
	ASSERT_FALSE(script.empty());
	const ChecksumLines never = Play(script);
	ASSERT_FALSE(never.empty());
	ASSERT_EQ(never.back().first, GameOverFrame) << lastLog;

	// The loading programs need only the save and the match that never saved: they
	// start as soon as the save is written and run side by side, with each other and
	// with the rest of the saving match, each in a data directory of its own; their
	// logs are checked in turn.
	struct SLoad {
		std::string trace;
		int savedAt;
		std::future<SProcessResult> result;
	};
	std::vector<SLoad> loads;
	const auto start = [&](std::string trace, int savedAt, std::string program, std::string saveName, int threads) {
		const std::string dir = "load-" + std::to_string(loads.size());
		loads.push_back({std::move(trace), savedAt, std::async(std::launch::async, [this, dir, program, saveName, threads] {
			                 return Load(dir, program, saveName, threads);
		                 })});
	};
	const std::string save = host.DataDir() + "Saves/demo.qsf";
	const auto startLoads = [&] {
		ASSERT_TRUE(fs::is_regular_file(save));
		// Kept for the other compiler's build, with the frame it was taken at: each build's
		// game may take its save a few frames apart.
		fs::copy_file(save, startDir / "demo-save.qsf", fs::copy_options::overwrite_existing);
		std::ofstream(startDir / "demo-save.qsf.frame") << savedFrame << "\n";
		for (const int threads : {1, 2, 8})
			start(std::to_string(threads) + " worker threads", savedFrame, TARNEL_BINARY, "Saves/demo.qsf",
			      threads);

		const std::string otherProgram = OptionalEnv("TARNEL_OTHER_HEADLESS");
		if (!otherProgram.empty())
			start("this build's save in the other build's program " + otherProgram, savedFrame, otherProgram,
			      "Saves/demo.qsf", 2);
		const std::string otherSave = OptionalEnv("TARNEL_OTHER_DEMO_SAVE");
		if (!otherSave.empty()) {
			ASSERT_TRUE(fs::is_regular_file(otherSave)) << "the other build's save " << otherSave;
			int otherSavedAt = -1;
			std::ifstream(otherSave + ".frame") >> otherSavedAt;
			ASSERT_GE(otherSavedAt, 0) << "the frame the other build's save was taken at, " << otherSave << ".frame";
			fs::copy_file(otherSave, host.DataDir() + "Saves/other.qsf", fs::copy_options::overwrite_existing);
			start("the other build's save " + otherSave + " in this build's program", otherSavedAt, TARNEL_BINARY,
			      "Saves/other.qsf", 2);
		}
	};
	const ChecksumLines saving = Play(script, "Saves/demo.qsf", startLoads);
	EXPECT_EQ(saving, never) << "taking the save changed the match that took it";
	EXPECT_FALSE(loads.empty()) << "no program loaded the save";
	for (SLoad& load : loads) {
		SCOPED_TRACE(load.trace);
		ExpectPlaysOn(load.result.get(), never, load.savedAt);
	}
}
