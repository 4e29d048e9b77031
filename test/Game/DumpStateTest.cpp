// The synced state dumps: the float and sequence texts, the server's desync
// request with its history block and the requests a client refuses, the frame
// range of the console action, the trace of the synced generator, a planted
// difference found inside its unit's block, and dumps that leave the simulation
// as it was.
#include "NetClientTestUtil.h"

#include "Game/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/Sync/DumpState.h"
#include "System/Sync/SyncChecker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

class DumpStateTest : public CNetClientTest {
protected:
	void SetUp() override
	{
		CNetClientTest::SetUp();
		DumpStateDetail::Reset();
		savedCwd = fs::current_path();
		fs::create_directories(dir.Path("dumps"));
		fs::current_path(dir.Path("dumps"));
		gs->cheatEnabled = false;
		gs->frameNum = 0;
	}
	void TearDown() override
	{
		DumpStateDetail::Reset();
		gs->cheatEnabled = false;
		setup.hostDemo = false;
		fs::current_path(savedCwd);
		CNetClientTest::TearDown();
	}

	/// The dump files written so far, by name.
	static std::vector<std::string> Files()
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(fs::current_path()))
			names.push_back(entry.path().filename().string());
		std::sort(names.begin(), names.end());
		return names;
	}
	static std::vector<std::string> Lines(const std::string& name)
	{
		std::ifstream in(name);
		std::vector<std::string> lines;
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}
	static bool Has(const std::vector<std::string>& lines, const std::string& line)
	{
		return std::find(lines.begin(), lines.end(), line) != lines.end();
	}
	void Frames(int count)
	{
		for (int i = 0; i < count; ++i)
			game->SimFrame();
	}

	fs::path savedCwd;
};
} // namespace

TEST_F(DumpStateTest, FloatAndSequenceTextsMatchTheirReferenceValues)
{
	const float pi = std::numbers::pi_v<float>;
	EXPECT_EQ(TapFloats(pi), "1078530011\n");
	EXPECT_EQ(TapFloats(float3(1.0f, 2.0f, 3.0f)), "2894167394\n");
	EXPECT_EQ(TapFloats(float3(0.0f, 0.0f, 0.0f)), "1774363888\n");
	DumpStateDetail::SetOnlyHash(false);
	EXPECT_EQ(TapFloats(pi), "1078530011 <3.1415927>\n");
	EXPECT_EQ(TapFloats(float3(1.0f, 2.0f, 3.0f)), "2894167394 <1,2,3>\n");
	EXPECT_EQ(DumpSolidObjectID(nullptr), "(nullptr)\n");

	CDumpSequenceChecksum cs;
	EXPECT_EQ(cs.Get(), 0u) << "an empty sequence";
	cs.AddValue(1.0f);
	cs.AddValue(2.0f);
	EXPECT_EQ(cs.Get(), 2780682536u);
}

TEST_F(DumpStateTest, ADesyncRequestWritesOneClosedDumpWithTheFramesHistory)
{
	Frames(3);
	// a value the third frame folds in after its steps, so that its history has a line to show
	CSyncChecker::Sync(0xABCDu);
	Frames(2);
	const int frame = gs->frameNum;
	Dispatch(CBaseNetProtocol::Get().SendGameStateDump(static_cast<uint32_t>(frame - 2)));

	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 1u);
	const std::string suffix = "-[" + std::to_string(frame) + "-" + std::to_string(frame) + "].txt";
	EXPECT_TRUE(files[0].starts_with("ClientGameState-")) << files[0];
	EXPECT_TRUE(files[0].ends_with(suffix)) << files[0];
	const std::vector<std::string> lines = Lines(files[0]);
	ASSERT_GT(lines.size(), 30u);
	EXPECT_TRUE(lines[0].starts_with(" syncVer: "));
	EXPECT_EQ(lines[3], "minFrame: " + std::to_string(frame));
	EXPECT_EQ(lines[10], "\t\tPI: 1078530011 <3.1415927>") << "a server request wants floats as text";
	EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("frame: "); }),
	          1);
	EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
	                        [](const std::string& l) { return l.starts_with("\tloaded models: "); }));
	const auto history =
	    std::find(lines.begin(), lines.end(), "internal frame checksums (" + std::to_string(frame - 2) + "):");
	ASSERT_NE(history, lines.end());
	ASSERT_NE(history + 1, lines.end());
	EXPECT_EQ((history + 1)->size(), 9u) << "a tab and eight hexadecimal digits";
	EXPECT_TRUE(Logged("Collecting current game state information."));

	// the dump closed: the next frame writes nothing more
	Frames(1);
	EXPECT_EQ(Lines(files[0]).size(), lines.size());
}

TEST_F(DumpStateTest, RequestsAClientCannotAnswerWriteNothing)
{
	Frames(5);
	const int frame = gs->frameNum;
	struct SCase {
		int64_t historyFrame;
		bool replay;
		const char* why;
	};
	const SCase cases[] = {
	    {frame, false, "the current frame has no finished history"},
	    {frame + 10, false, "a later frame"},
	    {0xFFFFFFFFll, false, "a frame number past any game"},
	    {frame - 1, true, "a replay carries the recorded requests of a game long over"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		setup.hostDemo = c.replay;
		gameSetup = &setup;
		Dispatch(CBaseNetProtocol::Get().SendGameStateDump(static_cast<uint32_t>(c.historyFrame)));
		EXPECT_TRUE(Files().empty());
	}
	EXPECT_TRUE(Logged("is not among the kept frames"));

	// without cheats and without a request, the frame's own step and the console action do nothing
	DumpState(0, 100, 1, false, std::nullopt, false);
	Frames(2);
	EXPECT_TRUE(Files().empty());
}

TEST_F(DumpStateTest, HistoryBeyondTheRingIsRefusedWithItsMessage)
{
	gs->cheatEnabled = true;
	gs->frameNum = 1200;
	std::ostringstream out;
	DumpHistory(out, 200, true);
	EXPECT_TRUE(out.str().empty());
	EXPECT_TRUE(Logged("[DumpHistory] request for history beyond history limit (200)"));
	DumpHistory(out, 1200, true);
	EXPECT_TRUE(out.str().empty()) << "the current frame";
}

TEST_F(DumpStateTest, TheActionsRangeIsRoundedToItsStep)
{
	gs->cheatEnabled = true;
	DumpState(5, 23, 10, false, std::nullopt, false);
	for (int f = 1; f <= 25; ++f) {
		gs->frameNum = f;
		DumpState(-1, -1, 1, std::nullopt, std::nullopt, false);
	}
	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 1u);
	EXPECT_TRUE(files[0].ends_with("-[10-20].txt")) << files[0];
	const std::vector<std::string> lines = Lines(files[0]);
	EXPECT_EQ(lines[3], "minFrame: 10");
	EXPECT_EQ(lines[4], "maxFrame: 20");
	EXPECT_FALSE(Has(lines, "\t\tPI: 1078530011 <3.1415927>")) << "floats as hashes only";
	EXPECT_TRUE(Has(lines, "\t\tPI: 1078530011"));
	EXPECT_TRUE(
	    std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("frame: 10,"); }));
	EXPECT_TRUE(
	    std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("frame: 20,"); }));
	EXPECT_FALSE(
	    std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("frame: 21,"); }));
}

TEST_F(DumpStateTest, TheGeneratorTraceListsEachDrawUnderItsFrameAndChangesNoDraw)
{
	gs->cheatEnabled = true;
	gs->frameNum = 7;
	CGlobalSyncedRNG reference = gsRNG;
	DumpRNG(7, 7);
	const uint32_t bounded = gsRNG.NextInt(10);
	const uint32_t raw = gsRNG.NextInt();
	EXPECT_EQ(bounded, reference.NextInt(10));
	EXPECT_EQ(raw, reference.NextInt());
	gs->frameNum = 8;
	DumpRNG(-1, -1);
	EXPECT_EQ(gsRNG.NextInt(), reference.NextInt()) << "back on the release draws";

	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 1u);
	EXPECT_TRUE(files[0].starts_with("SyncedRNG-Client")) << files[0];
	EXPECT_TRUE(files[0].ends_with("-[7-7].txt")) << files[0];
	const std::vector<std::string> lines = Lines(files[0]);
	ASSERT_EQ(lines.size(), 9u) << ::testing::PrintToString(lines);
	EXPECT_EQ(lines[2], "minFrame: 7");
	EXPECT_TRUE(lines[6].starts_with("frame: 7, seed: ")) << lines[6];
	EXPECT_EQ(lines[7], "N=10, R=" + std::to_string(bounded));
	EXPECT_EQ(lines[8], "N=0, R=" + std::to_string(raw));
	EXPECT_TRUE(Logged("[DumpRNG] dumping RNG state (from 7 to 7)"));
}

TEST_F(DumpStateTest, APlantedHealthChangeFirstDiffersInsideItsUnitsBlock)
{
	gs->cheatEnabled = true;
	Spawn("tank", 100.0f, 100.0f);
	CUnit* planted = Spawn("tank", 300.0f, 300.0f, 1);
	Spawn("tank", 500.0f, 500.0f, 2);
	gs->frameNum = 40;
	DumpState(40, 40, 1, true, std::nullopt, false);
	planted->health = planted->health - 1.0f;
	DumpState(40, 40, 1, true, std::nullopt, false);
	// the second request names the same range: it writes a second file once the first closed
	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 2u);
	const std::vector<std::string> a = Lines(files[0]);
	const std::vector<std::string> b = Lines(files[1]);
	size_t first = 0;
	while (first < a.size() && first < b.size() && a[first] == b[first])
		++first;
	ASSERT_LT(first, a.size());
	EXPECT_TRUE(a[first].starts_with("\t\t\thealth: ")) << a[first];
	// the nearest unit line above the difference names the planted unit
	size_t unitLine = first;
	while (unitLine > 0 && !a[unitLine].starts_with("\t\tunitID: "))
		--unitLine;
	EXPECT_EQ(a[unitLine], "\t\tunitID: " + std::to_string(planted->id) + " (name: tank)");
}

TEST_F(DumpStateTest, DumpingEveryFrameLeavesTheSimulationAsItWas)
{
	gs->cheatEnabled = true;
	Spawn("tank", 100.0f, 100.0f);
	const uint32_t checksum = CSyncChecker::g_checksum;
	const uint64_t generator = gsRNG.pcg.state;
	DumpState(gs->frameNum, gs->frameNum, 1, true, std::nullopt, false);
	EXPECT_EQ(Files().size(), 1u);
	EXPECT_EQ(CSyncChecker::g_checksum, checksum) << "reading the world folds nothing into the checksum";
	EXPECT_EQ(gsRNG.pcg.state, generator) << "the file tag comes from the unsynced generator";
}
