// The demo match played in full as scripts/run.sh plays it (scripts/demo-match.py
// with the headless program, two worker threads, the game's default time limit,
// no replay check), then what the engine's log and the replay's closing record
// say of it: factories build each combat kind and a transport, each weapon kind
// hits, a transport carries a unit, a unit is destroyed and leaves a wreck, and
// a team loses all its units, which ends the match with the other as its one
// winner.
#include "ReplayFileTestUtil.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace {
int Counted(const std::string& summary, const std::string& name)
{
	const std::regex field("\\b" + name + "=(\\d+)");
	std::smatch match;
	return std::regex_search(summary, match, field) ? std::stoi(match[1]) : -1;
}

int32_t RowField(const std::string& row, size_t offset)
{
	int32_t value = 0;
	std::memcpy(&value, row.data() + offset, sizeof(value));
	return value;
}
} // namespace

TEST(DemoMatch, PlayedInFullShotsHitAUnitDiesLeavingAWreckAndATeamLosesAllItsUnits)
{
	CTempDir dir;
	SProcessOptions options;
	options.env = {"HOME=" + dir.Dir(), "XDG_CONFIG_HOME", "TARNEL_WRITEDIR", "TARNEL_DATADIR", "TARNEL_ISOLATED"};
	options.stderrTo = SProcessOptions::EStderr::Merge;
	const SProcessResult run = RunProgram({"python3", TARNEL_DEMO_MATCH, "--engine", TARNEL_BINARY, "--data-dir",
	                                       dir.Path("data"), "--no-replay"},
	                                      options);
	ASSERT_EQ(run.exitCode, 0) << run.output;

	const std::string log = ReadFileText(dir.Path("data/infolog.txt"));
	std::smatch over;
	ASSERT_TRUE(std::regex_search(log, over,
	                              std::regex(R"(\[Demo\] game over at frame (\d+): every other ally team has lost all )"
	                                         R"(its units; winning ally teams: (\d+)\n)")))
	    << run.output;
	const int winner = std::stoi(over[2]);
	std::smatch summary;
	ASSERT_TRUE(std::regex_search(log, summary, std::regex(R"(\[Demo\] summary ([^\n]*))"))) << log;
	// Each combat kind and the transport came out of a factory, each weapon kind hit
	// (the gunship's from the air), and a transport set a unit down.
	for (const char* kind : {"raider", "tank", "rocket", "gunship", "transport"})
		EXPECT_GE(Counted(summary[1], kind), 1) << kind << ": " << summary[1];
	for (const char* weapon : {"laser", "cannon", "missile", "gunship_laser"})
		EXPECT_GE(Counted(summary[1], weapon), 1) << weapon << ": " << summary[1];
	EXPECT_GE(Counted(summary[1], "carried"), 1) << summary[1];
	EXPECT_GE(Counted(summary[1], "destroyed"), 1) << summary[1];
	EXPECT_GE(Counted(summary[1], "wrecks"), 1) << "the destroyed commander left its corpse";

	std::smatch recording;
	ASSERT_TRUE(std::regex_search(log, recording, std::regex(R"re(recording demo to "([^"]+)")re")));
	const std::string bytes = replay_file::Inflate(dir.Path("data/" + recording[1].str()));
	const replay_file::STrailer trailer = replay_file::Trailer(bytes);
	EXPECT_EQ(trailer.winners, std::vector<uint8_t>{static_cast<uint8_t>(winner)});
	// One team per ally team: the loser's last row counts its dead, the winner's its kill.
	ASSERT_EQ(trailer.teamRows.size(), 2u);
	for (int team = 0; team < 2; ++team) {
		SCOPED_TRACE("team " + std::to_string(team));
		ASSERT_FALSE(trailer.teamRows[team].empty());
		const std::string& last = trailer.teamRows[team].back();
		if (team == winner) {
			EXPECT_GE(RowField(last, replay_file::UnitsKilledOffset), 1);
		} else {
			EXPECT_GE(RowField(last, replay_file::UnitsDiedOffset), 1);
		}
	}
}
