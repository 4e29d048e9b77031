// A hosted headless match, as a host without a window plays one: the built
// headless program hosts a start script with a fixed seed of the fixture game
// whose rules end it at frame 90 (test/data/games/matchend.qdd), runs every
// frame to the game over and ends by itself. Its checksum lines must not
// depend on the worker threads or on the run; the replay it records, played
// back by the same program, must give the same lines, and a replay with one
// record's byte changed must end the program, never crash or hang it, and say
// where the damage is. A rules script
// that gives faulty orders (test/data/games/badorders.qdd) gets a Lua error
// naming its line for each, and the match goes on the same on any thread count.
// The same match with an interface script that handles every event and calls
// the interface functions each frame (test/data/games/matchendui.qdd) keeps
// every checksum line; one whose script orders the tanks to move changes the
// lines after the order, and its replay, where the watching player's script may
// not order, gives its lines on any thread count (test/data/games/matchorders.qdd).
// The headless program has no interface: those matches run on the same program with
// LuaUI in process, and the headless program on the interface's game logs no line
// of the interface and the same checksum lines.
#include "ReplayFileTestUtil.h"
#include "Net/Save/Demo.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {
using ChecksumLines = std::vector<std::pair<int, std::string>>;

using namespace replay_file;

struct SMatchRun {
	SProcessResult process;
	ChecksumLines checksums;
	/// Below the data directory, as the log names it.
	std::string replay;
};

std::string StartScript(const std::string& game)
{
	// Speeds far above real time: the server runs the frames as fast as the host takes them.
	return "[GAME]\n{\n\tGameType=" + game + ";\n\tMapName=Blank Fixture 1;\n\tInitBlank=1;\n"
	       "\tFixedRNGSeed=7;\n\tGameStartDelay=0;\n\tStartPosType=0;\n\tIsHost=1;\n\tMyPlayerName=Host;\n"
	       "\tOnlyLocal=1;\n\tNumPlayers=1;\n\tNumTeams=1;\n"
	       "\t[MODOPTIONS]\n\t{\n\t\tminspeed=1000;\n\t\tmaxspeed=1000;\n\t}\n"
	       "\t[MAPOPTIONS]\n\t{\n\t\tblank_map_x=2;\n\t\tblank_map_y=2;\n\t}\n"
	       "\t[PLAYER0]\n\t{\n\t\tName=Host;\n\t\tTeam=0;\n\t\tSpectator=0;\n\t}\n"
	       "\t[TEAM0]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=0;\n\t}\n"
	       "\t[ALLYTEAM0]\n\t{\n\t\tNumAllies=0;\n\t}\n}\n";
}

// The logs are read by hand: the standard library's regular expressions, unoptimised
// and sanitized as this program is, took a tenth of its processor time reading them.
bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

bool IsLowerHex(char c)
{
	return IsDigit(c) || (c >= 'a' && c <= 'f');
}

/// Every "[Game::SimFrame] frame=F checksum=XXXXXXXX" of the log (F an integer, the
/// checksum eight lower-case hex digits), in order.
ChecksumLines ReadChecksumLines(const std::string& log)
{
	static constexpr std::string_view head = "[Game::SimFrame] frame=";
	static constexpr std::string_view middle = " checksum=";
	constexpr std::size_t checksumDigits = 8;
	ChecksumLines lines;
	for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
		const std::size_t number = at + head.size();
		std::size_t end = number + (number < log.size() && log[number] == '-' ? 1 : 0);
		const std::size_t digits = end;
		while (end < log.size() && IsDigit(log[end]))
			++end;
		if (end == digits || log.compare(end, middle.size(), middle) != 0)
			continue;
		const std::size_t checksum = end + middle.size();
		std::size_t hex = checksum;
		while (hex < log.size() && hex - checksum < checksumDigits && IsLowerHex(log[hex]))
			++hex;
		if (hex - checksum != checksumDigits)
			continue;
		lines.emplace_back(std::stoi(log.substr(number, end - number)), log.substr(checksum, checksumDigits));
		at = hex - 1;
	}
	return lines;
}

/// The first name in `recording demo to "NAME"` of the log, or "".
std::string ReplayName(const std::string& log)
{
	static constexpr std::string_view head = "recording demo to \"";
	for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
		const std::size_t name = at + head.size();
		const std::size_t close = log.find('"', name);
		if (close != std::string::npos && close > name)
			return log.substr(name, close - name);
	}
	return {};
}

class HeadlessMatchTest : public testing::Test {
protected:
	HeadlessMatchTest()
	{
		namespace fs = std::filesystem;
		fs::create_directories(DataDir() + "games");
		for (const char* game : {"deftest.qdd", "matchend.qdd", "badorders.qdd", "matchendui.qdd", "matchorders.qdd"})
			fs::copy(std::string(TARNEL_TEST_DATA_DIR) + "/games/" + game, DataDir() + "games/" + game,
			         fs::copy_options::recursive);
		fs::copy(std::string(TARNEL_BASE_DATA_DIR) + "/base", DataDir() + "base", fs::copy_options::recursive);
		root.Write("script.txt", StartScript("Match End Test 1"));
		root.Write("bad-orders.txt", StartScript("Bad Orders Test 1"));
		root.Write("interface.txt", StartScript("Match End UI Test 1"));
		root.Write("orders.txt", StartScript("Match Orders Test 1"));
	}

	std::string DataDir() const { return root.Dir() + "data/"; }

	/// The headless program (or `program`) on `input` (the start script, or a replay) with
	/// that many worker threads.
	SMatchRun Run(const std::string& input, int threads, const char* program = TARNEL_BINARY) const
	{
		const std::string settings =
		    root.Write("settings-" + std::to_string(threads) + ".cfg", "WorkerThreadCount = " + std::to_string(threads) + "\n");
		SProcessOptions options;
		options.env = {"HOME=" + root.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
		options.stderrTo = SProcessOptions::EStderr::Merge;
		// A hung playback fails the test instead of holding it.
		options.timeoutSeconds = 180;
		SMatchRun run;
		// A replay's host listens for players unless told otherwise; tests run side by side.
		run.process = RunProgram(
		    {program, "--isolation-dir", DataDir(), "--config", settings, "--only-local", input}, options);
		run.checksums = ReadChecksumLines(run.process.output);
		run.replay = ReplayName(run.process.output);
		return run;
	}

	SMatchRun Match(int threads) const { return Run(root.Path("script.txt"), threads); }

	CTempDir root;
};
} // namespace

TEST_F(HeadlessMatchTest, EndsAtTheGameOverWithTheSameChecksumLinesOnAnyThreadCount)
{
	const ChecksumLines expected = {{0, ""}, {30, ""}, {60, ""}, {90, ""}};
	ChecksumLines first;
	for (const int run : {1, 2}) {
		for (const int threads : {1, 2, 8}) {
			SCOPED_TRACE("run " + std::to_string(run) + " on " + std::to_string(threads) + " threads");
			const SMatchRun match = Match(threads);
			ASSERT_TRUE(match.process.exited) << "signal " << match.process.signal << "\n" << match.process.output;
			ASSERT_EQ(match.process.exitCode, 0) << match.process.output;
			EXPECT_NE(match.process.output.find("[Game::GameEnd] game over at frame 90, winning ally teams: 0"),
			          std::string::npos)
			    << match.process.output;
			// Every 30th frame, and the last one run, which the game over makes frame 90 itself.
			ASSERT_EQ(match.checksums.size(), expected.size()) << match.process.output;
			for (size_t i = 0; i < expected.size(); ++i)
				EXPECT_EQ(match.checksums[i].first, expected[i].first);
			if (first.empty())
				first = match.checksums;
			EXPECT_EQ(match.checksums, first);
		}
	}
	// The rules' tanks drive: the state changes from line to line.
	EXPECT_NE(first[1].second, first[2].second);
	EXPECT_NE(first[2].second, first[3].second);
}

TEST_F(HeadlessMatchTest, AnInterfaceScriptOnEveryEventLeavesEveryChecksumLineAsWithoutIt)
{
	const SMatchRun plain = Match(1);
	ASSERT_EQ(plain.process.exitCode, 0) << plain.process.output;
	ASSERT_EQ(plain.checksums.size(), 4u) << plain.process.output;
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " threads");
		const SMatchRun ui = Run(root.Path("interface.txt"), threads, TARNEL_LUAUI_BINARY);
		ASSERT_TRUE(ui.process.exited) << "signal " << ui.process.signal << "\n" << ui.process.output;
		ASSERT_EQ(ui.process.exitCode, 0) << ui.process.output;
		// The script ran, got events and reached frame 60 without an error of its own.
		EXPECT_NE(ui.process.output.find("LuaUI Entry Point: \"luaui.lua\""), std::string::npos) << ui.process.output;
		EXPECT_NE(ui.process.output.find("[MatchEndUI] frame 60, commands, calls "), std::string::npos)
		    << ui.process.output;
		EXPECT_EQ(ui.process.output.find("[LuaUI::RunCallInTraceback]"), std::string::npos) << ui.process.output;
		EXPECT_EQ(ui.checksums, plain.checksums) << ui.process.output;
	}
	const SMatchRun headless = Run(root.Path("interface.txt"), 2);
	ASSERT_EQ(headless.process.exitCode, 0) << headless.process.output;
	EXPECT_EQ(headless.process.output.find("LuaUI Entry Point"), std::string::npos) << headless.process.output;
	EXPECT_EQ(headless.process.output.find("[MatchEndUI]"), std::string::npos) << headless.process.output;
	EXPECT_EQ(headless.checksums, plain.checksums) << headless.process.output;
}

// The frame at which the server relays an order depends on when it arrived, so runs
// differ from each other; each run's replay must give its lines on another thread count.
TEST_F(HeadlessMatchTest, InterfaceOrdersReachTheUnitsThroughTheServerAndReplayAlikeOnAnyThreadCount)
{
	const SMatchRun plain = Match(1);
	ASSERT_EQ(plain.checksums.size(), 4u) << plain.process.output;
	for (const int threads : {1, 2, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " threads");
		const SMatchRun orders = Run(root.Path("orders.txt"), threads, TARNEL_LUAUI_BINARY);
		ASSERT_EQ(orders.process.exitCode, 0) << orders.process.output;
		EXPECT_NE(orders.process.output.find("[MatchOrders] sent true to 4, selected 4"), std::string::npos)
		    << orders.process.output;
		ASSERT_EQ(orders.checksums.size(), 4u) << orders.process.output;
		EXPECT_EQ(orders.checksums[0], plain.checksums[0]);
		// The tanks turned towards the ordered place.
		EXPECT_NE(orders.checksums[3], plain.checksums[3]);

		ASSERT_FALSE(orders.replay.empty()) << orders.process.output;
		const SMatchRun watched = Run(DataDir() + orders.replay, threads == 1 ? 8 : 1, TARNEL_LUAUI_BINARY);
		EXPECT_EQ(watched.process.exitCode, 0) << watched.process.output;
		EXPECT_EQ(watched.checksums, orders.checksums) << watched.process.output;
		EXPECT_NE(watched.process.output.find("[MatchOrders] sent false to 4"), std::string::npos)
		    << "a watcher's script orders nothing\n"
		    << watched.process.output;
	}
}

TEST_F(HeadlessMatchTest, ItsReplayPlayedBackGivesTheSameChecksumLines)
{
	const SMatchRun match = Match(2);
	ASSERT_EQ(match.process.exitCode, 0) << match.process.output;
	ASSERT_FALSE(match.replay.empty()) << match.process.output;

	// The closing record: the game's time, its one team and player, and the winner.
	const std::string bytes = Inflate(DataDir() + match.replay);
	ASSERT_GT(bytes.size(), HeaderBytes);
	EXPECT_EQ(LittleU32(bytes, GameSecondsOffset), 3u);
	EXPECT_EQ(LittleU32(bytes, PlayerCountOffset), 1u);
	EXPECT_EQ(LittleU32(bytes, TeamCountOffset), 1u);
	EXPECT_EQ(Trailer(bytes).winners, std::vector<uint8_t>{0}) << "ally team 0 won";

	const SMatchRun replay = Run(DataDir() + match.replay, 8);
	ASSERT_TRUE(replay.process.exited) << replay.process.output;
	EXPECT_EQ(replay.process.exitCode, 0) << replay.process.output;
	EXPECT_EQ(replay.checksums, match.checksums) << replay.process.output;
	EXPECT_NE(replay.process.output.find("[Game::GameEnd] game over at frame 90"), std::string::npos);
	// Watching records no replay of its own.
	EXPECT_TRUE(replay.replay.empty());
}

TEST_F(HeadlessMatchTest, AReplayWithOneRecordChangedEndsWithoutACrash)
{
	const SMatchRun match = Match(1);
	ASSERT_EQ(match.process.exitCode, 0) << match.process.output;
	const std::string bytes = Inflate(DataDir() + match.replay);
	const auto records = Records(bytes);
	ASSERT_GT(records.size(), 90u);

	const auto firstOf = [&](uint8_t id, int nth) {
		for (const auto& [at, length] : records) {
			if (static_cast<uint8_t>(bytes[at]) == id && nth-- == 0)
				return at;
		}
		return size_t(0);
	};
	enum class EOutcome { Refused, Damaged, DamagedAtTheStart, Same };
	struct SCase {
		const char* what;
		std::function<void(std::string&)> change;
		EOutcome outcome;
	};
	const SCase cases[] = {
	    {"a byte of the game data's setup text", [&](std::string& b) { b[firstOf(52, 0) + 40] ^= 0x5a; },
	     EOutcome::Refused},
	    {"a frame message turned into a message of no known kind",
	     [&](std::string& b) { b[firstOf(2, 45)] = char(0xf7); }, EOutcome::Damaged},
	    {"a frame message turned into a game-data message", [&](std::string& b) { b[firstOf(2, 45)] = 52; },
	     EOutcome::Damaged},
	    {"the frame number of a key frame", [&](std::string& b) { b[firstOf(1, 2) + 4] = char(0x7f); },
	     EOutcome::Damaged},
	    {"a record's length", [&](std::string& b) { b[firstOf(2, 30) - 2] = char(0x40); }, EOutcome::Damaged},
	    // Each of these three once hung the playback for good.
	    {"a record's length 8 more, which shifts every record after it",
	     [&](std::string& b) { b[firstOf(2, 30) - 4] ^= 8; }, EOutcome::Damaged},
	    {"a frame's time far ahead", [&](std::string& b) { b[firstOf(2, 60) - 5] ^= 0x20; }, EOutcome::Damaged},
	    {"a time far ahead before the first frame", [&](std::string& b) { b[firstOf(35, 1) - 5] = char(0x60); },
	     EOutcome::DamagedAtTheStart},
	    // Both are checked and dropped by their handlers: the match goes on as recorded.
	    {"the team of a start position", [&](std::string& b) { b[firstOf(36, 0) + 4] = char(200); },
	     EOutcome::Same},
	    {"the random seed message", [&](std::string& b) { b[firstOf(8, 0) + 1] ^= 0x5a; }, EOutcome::Same},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::string changed = bytes;
		c.change(changed);
		ASSERT_NE(changed, bytes);
		const std::string path = DataDir() + "demos/changed.qdfz";
		ASSERT_TRUE(Deflate(path, changed));
		const SMatchRun replay = Run(path, 2);
		ASSERT_TRUE(replay.process.exited) << "signal " << replay.process.signal << "\n" << replay.process.output;
		switch (c.outcome) {
		case EOutcome::Refused:
			EXPECT_EQ(replay.process.exitCode, (-1003) & 0xff) << replay.process.output;
			EXPECT_TRUE(replay.checksums.empty());
			break;
		case EOutcome::Damaged:
			// The playback ends at the bad record, the program with the replay, and says so.
			EXPECT_EQ(replay.process.exitCode, ReplayDamagedExitCode & 0xff) << replay.process.output;
			ASSERT_FALSE(replay.checksums.empty());
			EXPECT_EQ(replay.checksums.front(), match.checksums.front());
			EXPECT_LT(replay.checksums.back().first, 90);
			EXPECT_NE(replay.process.output.find("the replay is damaged at frame "), std::string::npos);
			EXPECT_NE(replay.process.output.find("the replay ended at frame"), std::string::npos);
			break;
		case EOutcome::DamagedAtTheStart:
			EXPECT_EQ(replay.process.exitCode, ReplayDamagedExitCode & 0xff) << replay.process.output;
			EXPECT_TRUE(replay.checksums.empty());
			EXPECT_NE(replay.process.output.find("the replay is damaged at frame 0: "), std::string::npos);
			break;
		case EOutcome::Same:
			EXPECT_EQ(replay.process.exitCode, 0) << replay.process.output;
			EXPECT_EQ(replay.checksums, match.checksums);
			break;
		}
	}
}

// A few of the bit flips scripts/replay-bit-flips.py makes (the slow suite makes
// 2,000 of the demo match's replay): each playback ends by itself, with a verdict,
// soon after its last frame.
TEST_F(HeadlessMatchTest, BitFlippedReplaysEachEndWithAVerdictSoonAfterTheirLastFrame)
{
	const SMatchRun match = Match(1);
	ASSERT_EQ(match.process.exitCode, 0) << match.process.output;
	SProcessOptions options;
	options.env = {"HOME=" + root.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	options.timeoutSeconds = 600;
	const SProcessResult run = RunProgram({"python3", TARNEL_REPLAY_FLIPS, "--engine", TARNEL_BINARY, "--replay",
	                                       DataDir() + match.replay, "--content", DataDir(), "--work-dir",
	                                       root.Path("flips"), "--flips", "40", "--jobs", "4", "--seed", "146"},
	                                      options);
	EXPECT_EQ(run.exitCode, 0) << run.output;
	EXPECT_NE(run.output.find("every playback ended with a verdict"), std::string::npos) << run.output;
	EXPECT_NE(run.output.find("damaged (exit " + std::to_string(ReplayDamagedExitCode & 0xff) + ")"),
	          std::string::npos)
	    << "some flips hit a record\n"
	    << run.output;
}

TEST_F(HeadlessMatchTest, FaultyOrdersOfTheRulesRaiseLuaErrorsNamingTheirLinesAndTheMatchGoesOn)
{
	ChecksumLines first;
	for (const int threads : {1, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " threads");
		const SMatchRun match = Run(root.Path("bad-orders.txt"), threads);
		ASSERT_TRUE(match.process.exited) << "signal " << match.process.signal << "\n" << match.process.output;
		EXPECT_EQ(match.process.exitCode, 0) << match.process.output;
		EXPECT_NE(match.process.output.find("[Game::GameEnd] game over at frame 60"), std::string::npos);
		// The lines of main.lua whose orders the API refuses, each in a frame of its own.
		for (const int line : {9, 10, 11, 15, 16, 19, 21, 22, 23, 24, 25, 26}) {
			const std::string where = "callin=GameFrame trace=[Internal Lua error: Call failure] [string "
			                          "\"LuaRules/main.lua\"]:" +
			                          std::to_string(line) + ": ";
			EXPECT_NE(match.process.output.find(where), std::string::npos) << "line " << line;
		}
		if (first.empty())
			first = match.checksums;
		EXPECT_EQ(match.checksums, first);
	}
	EXPECT_EQ(first.size(), 3u) << "frames 0, 30 and 60";
}
