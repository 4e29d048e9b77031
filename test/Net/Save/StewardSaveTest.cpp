// The demo match against the engine's skirmish AI, Steward, saved in every frame of a
// stretch of it and played on from each save. The AI's orders travel as network
// messages, so in most frames some of them are on their way when the save is taken;
// the AI counts them as given. Every save, loaded by a fresh headless program (the
// other compiler's, given TARNEL_OTHER_HEADLESS) on 1 and 8 worker threads and
// without the lock-step setting the match ran with, must log the checksum lines,
// the winner and the game-over frame of the match that never saved. The table of
// the loads is printed. TARNEL_SAVE_FRAMES="FIRST-LAST" chooses the stretch.
#include "Game/Game.h"
#include "Game/GameHostFixture.h"

#include "Interface/Save/LoadSaveHandler.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
using ChecksumLines = std::vector<std::pair<int, std::string>>;

struct SResult {
	ChecksumLines lines;
	std::string winners;
	int gameOverFrame = -1;
};

SResult ReadResult(const std::string& log)
{
	static const std::regex line(R"(\[Game::SimFrame\] frame=(-?\d+) checksum=([0-9a-f]{8}))");
	static const std::regex over(R"(\[Game::GameEnd\] game over at frame (\d+), winning ally teams: ([^\n]*))");
	SResult result;
	for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
		result.lines.emplace_back(std::stoi((*it)[1]), (*it)[2]);
	std::smatch m;
	if (std::regex_search(log, m, over)) {
		result.gameOverFrame = std::stoi(m[1]);
		result.winners = m[2];
	}
	return result;
}

std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), {}};
}

std::string OptionalEnv(const char* name)
{
	const char* value = std::getenv(name);
	return (value != nullptr) ? value : "";
}

/// The demo's archives and the AI interface and Steward, as the build's data directory holds them.
std::map<std::string, std::string> DataFiles()
{
	const fs::path share(TARNEL_BASE_DATA_DIR);
	std::map<std::string, std::string> files = {
	    {"games/tarneldemo.qdz", ReadFile(share / "games/tarneldemo.qdz")},
	    {"maps/demohighlands.qdz", ReadFile(share / "maps/demohighlands.qdz")}};
	for (const auto& entry : fs::recursive_directory_iterator(share / "AI")) {
		if (entry.is_regular_file())
			files[fs::relative(entry.path(), share).string()] = ReadFile(entry.path());
	}
	return files;
}

std::pair<int, int> SaveFrames()
{
	int first = 4495;
	int last = 4535;
	const std::string frames = OptionalEnv("TARNEL_SAVE_FRAMES");
	if (!frames.empty()) {
		EXPECT_EQ(std::sscanf(frames.c_str(), "%d-%d", &first, &last), 2) << "TARNEL_SAVE_FRAMES=" << frames;
	}
	return {first, last};
}

/// Asks for a save at the end of every frame of the stretch, as a player's key would:
/// the game takes it before it reads anything that arrived behind the frame.
class CSaveEveryFrame : public CEventClient {
public:
	CSaveEveryFrame(int first, int last) : CEventClient("SaveEveryFrame", 1, true), first(first), last(last)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "GameFrame");
	}
	~CSaveEveryFrame() override { eventHandler.RemoveClient(this); }
	void GameFrame(int frameNum) override
	{
		if (frameNum >= first && frameNum <= last && game != nullptr)
			game->Save("Saves/f" + std::to_string(frameNum) + ".qsf", "-y");
	}

private:
	int first;
	int last;
};

class StewardSaveTest : public testing::Test {
protected:
	StewardSaveTest() : host(DataFiles()) {}

	std::string StewardScript()
	{
		const SProcessResult made =
		    RunProgram({"python3", "-c",
		                "import importlib.util, sys\n"
		                "spec = importlib.util.spec_from_file_location('demo_match', sys.argv[1])\n"
		                "demo = importlib.util.module_from_spec(spec)\n"
		                "spec.loader.exec_module(demo)\n"
		                "sys.stdout.write(demo.start_script(20261219, 20, 1, ai='Steward'))\n",
		                TARNEL_DEMO_MATCH});
		EXPECT_EQ(made.exitCode, 0) << made.output;
		return made.output;
	}

	/// Hosts the match here in lock step, as scripts/demo-match.py plays it against an AI,
	/// to its game over; with `saves`, saving in every frame of the stretch.
	SResult Play(const std::string& script, std::pair<int, int> saves = {-1, -2})
	{
		CLogCapture capture;
		configHandler->SetString("ServerLockStep", "1", true);
		const CSaveEveryFrame saver(saves.first, saves.second);
		host.Host(script);
		EXPECT_TRUE(host.RunUntilGameActive()) << capture.AllText();
		EXPECT_TRUE(host.RunUntil(
		    [] {
			    // The main loop's save step, between two passes.
			    const SSaveFileData request = std::exchange(globalSaveFileData, SSaveFileData{});
			    if (!request.name.empty())
				    ILoadSaveHandler::CreateSave(request.name, request.args);
			    return (game != nullptr && game->IsGameOver()) || gu->globalQuit.load();
		    },
		    std::chrono::seconds(1800)));
		ThreadPool::ClearExtJobs();
		const std::string log = capture.AllText();
		DeleteGameObjects();
		gu->ResetState();
		gs->ResetState();
		gLocalGameSetup.ResetState();
		gameSetup = &gLocalGameSetup;
		configHandler->SetString("ServerLockStep", "0", true);
		return ReadResult(log);
	}

	/// A headless program hosting the save in a data directory of its own, with no lock-step setting.
	SProcessResult Load(const std::string& program, int frame, int threads) const
	{
		const std::string save = "Saves/f" + std::to_string(frame) + ".qsf";
		const fs::path own = fs::path(host.DataDir()) / ("load-" + std::to_string(frame) + "-" + std::to_string(threads));
		fs::remove_all(own);
		fs::create_directories(own / "Saves");
		for (const char* sub : {"base", "games", "maps", "AI"})
			fs::copy(fs::path(host.DataDir()) / sub, own / sub,
			         fs::copy_options::recursive | fs::copy_options::create_hard_links);
		fs::create_hard_link(fs::path(host.DataDir()) / save, own / save);
		const std::string settings = (own / "settings.cfg").string();
		std::ofstream(settings) << "WorkerThreadCount = " << threads << "\n";
		SProcessOptions options;
		options.env = {"HOME=" + (own / "home").string(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR",
		               "TARNEL_ISOLATED"};
		options.stderrTo = SProcessOptions::EStderr::Merge;
		options.timeoutSeconds = 1800;
		SProcessResult result = RunProgram(
		    {program, "--isolation-dir", own.string() + "/", "--config", settings, "--only-local", (own / save).string()},
		    options);
		fs::remove_all(own);
		return result;
	}

	CGameHostFixture host;
};
} // namespace

TEST_F(StewardSaveTest, TheMatchSavedInAnyFramePlaysOnAsIfItHadNeverStopped)
{
	const auto [first, last] = SaveFrames();
	const std::string script = StewardScript();
	ASSERT_FALSE(script.empty());
	const SResult never = Play(script);
	ASSERT_FALSE(never.lines.empty());
	ASSERT_GT(never.gameOverFrame, last) << "the stretch lies inside the match";
	const SResult saving = Play(script, {first, last});
	EXPECT_EQ(saving.lines, never.lines) << "taking the saves changed the match that took them";

	const std::string other = OptionalEnv("TARNEL_OTHER_HEADLESS");
	const std::string program = other.empty() ? std::string(TARNEL_BINARY) : other;
	struct SLoad {
		int frame;
		int threads;
		std::future<SProcessResult> result;
	};
	std::vector<SLoad> loads;
	for (int frame = first; frame <= last; ++frame) {
		EXPECT_TRUE(fs::is_regular_file(host.DataDir() + "Saves/f" + std::to_string(frame) + ".qsf"))
		    << "no save was taken in frame " << frame;
	}
	// A few programs at a time: each plays the rest of the match.
	constexpr std::size_t Parallel = 6;
	std::printf("program: %s\n%6s %7s %6s %10s %9s %s\n", program.c_str(), "frame", "threads", "lines", "game over",
	            "winners", "first differing line");
	std::size_t next = 0;
	const auto finish = [&](SLoad& load) {
		const SProcessResult loaded = load.result.get();
		SCOPED_TRACE("the save of frame " + std::to_string(load.frame) + " on " + std::to_string(load.threads) +
		             " worker threads");
		EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
		const SResult result = ReadResult(loaded.output);
		ChecksumLines after;
		for (const auto& line : never.lines) {
			if (line.first > load.frame)
				after.push_back(line);
		}
		const auto differ = std::mismatch(result.lines.begin(), result.lines.end(), after.begin(), after.end());
		const bool same = differ.first == result.lines.end() && differ.second == after.end();
		EXPECT_TRUE(same) << "the loaded match left the match that never saved at "
		                  << (differ.first != result.lines.end() ? "frame " + std::to_string(differ.first->first)
		                                                         : "its end");
		EXPECT_EQ(result.gameOverFrame, never.gameOverFrame);
		EXPECT_EQ(result.winners, never.winners);
		std::printf("%6d %7d %6zu %10d %9s %s\n", load.frame, load.threads, result.lines.size(), result.gameOverFrame,
		            result.winners.c_str(),
		            same ? "none (all equal)"
		                 : (differ.first != result.lines.end() ? std::to_string(differ.first->first) : "end").c_str());
		std::fflush(stdout);
	};
	for (int frame = first; frame <= last; ++frame) {
		for (const int threads : {1, 8}) {
			if (loads.size() - next >= Parallel)
				finish(loads[next++]);
			loads.push_back({frame, threads, std::async(std::launch::async, [this, program, frame, threads] {
				                 return Load(program, frame, threads);
			                 })});
		}
	}
	while (next < loads.size())
		finish(loads[next++]);
	std::printf("the match that never saved: %zu lines, game over at frame %d, winners %s\n", never.lines.size(),
	            never.gameOverFrame, never.winners.c_str());
}
