// 2,000 single-bit flips of the demo match's replay (one minute of game time,
// played by scripts/demo-match.py), each played back by the headless program
// through scripts/replay-bit-flips.py: every playback must end by itself with a
// verdict within 10 seconds of its last frame. The regular suite makes a few
// such flips of a small match (HeadlessMatchTest).
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

TEST(ReplayBitFlips, TwoThousandFlipsOfTheDemoReplayEachEndWithAVerdictSoonAfterTheirLastFrame)
{
	CTempDir dir;
	SProcessOptions options;
	options.env = {"HOME=" + dir.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	const SProcessResult match = RunProgram({"python3", TARNEL_DEMO_MATCH, "--engine", TARNEL_BINARY, "--data-dir",
	                                         dir.Path("data"), "--time-limit", "1", "--no-replay"},
	                                        options);
	ASSERT_EQ(match.exitCode, 0) << match.output;
	std::smatch replay;
	ASSERT_TRUE(std::regex_search(match.output, replay, std::regex(R"(replay: ([^\n]+))"))) << match.output;

	const unsigned jobs = std::max(2u, std::thread::hardware_concurrency() / 2);
	const SProcessResult flips =
	    RunProgram({"python3", TARNEL_REPLAY_FLIPS, "--engine", TARNEL_BINARY, "--replay", replay[1].str(),
	                "--work-dir", dir.Path("flips"), "--flips", "2000", "--jobs", std::to_string(jobs), "--seed", "146",
	                "--deadline", "10"},
	               options);
	EXPECT_EQ(flips.exitCode, 0) << flips.output;
	EXPECT_NE(flips.output.find("every playback ended with a verdict"), std::string::npos) << flips.output;
	// The figures for the record: the fields hit, the verdicts, the longest wait.
	std::printf("%s", flips.output.c_str());
}
