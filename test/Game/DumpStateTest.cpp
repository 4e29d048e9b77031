// The synced state dumps: the float and sequence texts, the server's desync
// request with its history block and the requests a client refuses, the frame
// range of the console action, the trace of the synced generator, a planted
// difference found inside its unit's block, and dumps that leave the simulation
// as it was; the COB threads and the Lua scripts' animations in a frame block.
#include "NetClientTestUtil.h"

#include "Records/Setup/GameSetup.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "Game/Sync/DumpState.h"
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

// Runs each test with a fresh directory as the process's current path. The dumps are written
// relative to that path, so whatever Files() finds there was written by the running test.
class DumpStateTest : public CNetClientTest {
protected:
	void SetUp() override
	{
		CNetClientTest::SetUp();
		// The dump code keeps its requested range and its choice of float text between calls.
		// Resetting it here and in TearDown keeps one test's request from writing files in the
		// next.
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
		// The current path belongs to the whole process, so it goes back before the base class
		// tears down and nothing later resolves a relative path against the dumps directory.
		fs::current_path(savedCwd);
		CNetClientTest::TearDown();
	}

	/// The dump files written so far, by name.
	static std::vector<std::string> Files()
	{
		std::vector<std::string> names;
		for (const auto& entry : fs::directory_iterator(fs::current_path()))
			names.push_back(entry.path().filename().string());
		// A directory iterator gives its entries in no specified order. Sorting makes files[0] and
		// files[1] mean the same files on each call.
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
	// A single float is written as its bit pattern read as an unsigned integer: pi is 0x40490FDB,
	// which is 1078530011. A float3 becomes one number for all three components, and that number
	// isn't 0 for the zero vector.
	EXPECT_EQ(TapFloats(pi), "1078530011\n");
	EXPECT_EQ(TapFloats(float3(1.0f, 2.0f, 3.0f)), "2894167394\n");
	EXPECT_EQ(TapFloats(float3(0.0f, 0.0f, 0.0f)), "1774363888\n");
	// After a reset the texts hold the numbers alone. Turning the switch off keeps the number and
	// adds the readable value in angle brackets, so a comparison by number works in either form.
	DumpStateDetail::SetOnlyHash(false);
	EXPECT_EQ(TapFloats(pi), "1078530011 <3.1415927>\n");
	EXPECT_EQ(TapFloats(float3(1.0f, 2.0f, 3.0f)), "2894167394 <1,2,3>\n");
	EXPECT_EQ(DumpSolidObjectID(nullptr), "(nullptr)\n");

	CDumpSequenceChecksum cs;
	// The same 0 shows up in a frame block for a thread that has no script to sum over.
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
	// With frameNum starting at 0, the value above belongs to frame 3 and the client now stands at
	// frame 5. The request for frame - 2 therefore names frame 3, while the file's name and its
	// minFrame carry 5: the world is dumped as it is now, the history as it was then.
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
	// Exactly one frame block shows that the request covers the current frame and no more.
	EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("frame: "); }),
	          1);
	EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
	                        [](const std::string& l) { return l.starts_with("\tloaded models: "); }));
	const auto history =
	    std::find(lines.begin(), lines.end(), "internal frame checksums (" + std::to_string(frame - 2) + "):");
	// Both asserts come before the iterator is read: the header could be missing, or it could be
	// the last line with no checksum under it.
	ASSERT_NE(history, lines.end());
	ASSERT_NE(history + 1, lines.end());
	EXPECT_EQ((history + 1)->size(), 9u) << "a tab and eight hexadecimal digits";
	EXPECT_TRUE(Logged("Collecting current game state information."));

	// the dump closed: the next frame writes nothing more
	Frames(1);
	// An equal line count is the sign of the closed file, since a dump still open would have
	// gained another frame block.
	EXPECT_EQ(Lines(files[0]).size(), lines.size());
}

TEST_F(DumpStateTest, RequestsAClientCannotAnswerWriteNothing)
{
	Frames(5);
	const int frame = gs->frameNum;
	struct SCase {
		// Sixty-four bits hold 0xFFFFFFFF as a positive number. In an int the same initialiser
		// would be a narrowing error, and read as a signed 32-bit value it would be -1.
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
		// The global pointer has to lead to the fixture's setup for the replay flag to be seen.
		// TearDown clears the flag again.
		gameSetup = &setup;
		Dispatch(CBaseNetProtocol::Get().SendGameStateDump(static_cast<uint32_t>(c.historyFrame)));
		// Nothing is deleted between the cases, so an empty directory here also vouches for the
		// cases before this one.
		EXPECT_TRUE(Files().empty());
	}
	EXPECT_TRUE(Logged("is not among the kept frames"));

	// without cheats and without a request, the frame's own step and the console action do nothing
	DumpState(0, 100, 1, false, std::nullopt, false);
	// These frames lie inside the range 0 to 100 asked for above, so an accepted request would
	// have written a file by now.
	Frames(2);
	EXPECT_TRUE(Files().empty());
}

TEST_F(DumpStateTest, HistoryBeyondTheRingIsRefusedWithItsMessage)
{
	gs->cheatEnabled = true;
	// The counter is set by hand and no frame is simulated. Frame 200 then lies 1000 frames back,
	// which is more than the history keeps.
	gs->frameNum = 1200;
	std::ostringstream out;
	DumpHistory(out, 200, true);
	EXPECT_TRUE(out.str().empty());
	EXPECT_TRUE(Logged("[DumpHistory] request for history beyond history limit (200)"));
	// The current frame is turned down as well, and the stream is still empty from the refusal
	// before it.
	DumpHistory(out, 1200, true);
	EXPECT_TRUE(out.str().empty()) << "the current frame";
}

TEST_F(DumpStateTest, TheActionsRangeIsRoundedToItsStep)
{
	gs->cheatEnabled = true;
	// The start is rounded up and the end down to multiples of the step: 5 to 23 by 10 becomes 10
	// to 20, so two frames are dumped, 10 and 20.
	DumpState(5, 23, 10, false, std::nullopt, false);
	for (int f = 1; f <= 25; ++f) {
		// Each pass stands for one simulated frame. The call with -1 for both ends names no new
		// range and carries on with the one already accepted, so all 25 calls share a single file.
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
	// Frame 21 is past the rounded end although it is still inside the 23 that was asked for.
	EXPECT_FALSE(
	    std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("frame: 21,"); }));
}

TEST_F(DumpStateTest, TheGeneratorTraceListsEachDrawUnderItsFrameAndChangesNoDraw)
{
	gs->cheatEnabled = true;
	gs->frameNum = 7;
	// A copy taken before the trace begins is the yardstick. It has to make the same draws in the
	// same order as the traced generator, or the two would drift apart for reasons that have
	// nothing to do with tracing.
	CGlobalSyncedRNG reference = gsRNG;
	DumpRNG(7, 7);
	const uint32_t bounded = gsRNG.NextInt(10);
	const uint32_t raw = gsRNG.NextInt();
	EXPECT_EQ(bounded, reference.NextInt(10));
	EXPECT_EQ(raw, reference.NextInt());
	// The range ended at frame 7, so this call ends the trace. The draw after it is compared with
	// the copy but leaves no line in the file.
	gs->frameNum = 8;
	DumpRNG(-1, -1);
	EXPECT_EQ(gsRNG.NextInt(), reference.NextInt()) << "back on the release draws";

	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 1u);
	EXPECT_TRUE(files[0].starts_with("SyncedRNG-Client")) << files[0];
	EXPECT_TRUE(files[0].ends_with("-[7-7].txt")) << files[0];
	const std::vector<std::string> lines = Lines(files[0]);
	// Six header lines, the line of frame 7 and two draws make nine.
	ASSERT_EQ(lines.size(), 9u) << ::testing::PrintToString(lines);
	EXPECT_EQ(lines[2], "minFrame: 7");
	EXPECT_TRUE(lines[6].starts_with("frame: 7, seed: ")) << lines[6];
	EXPECT_EQ(lines[7], "N=10, R=" + std::to_string(bounded));
	// A draw without a bound is listed with N=0, which sets it apart from the bounded draw above
	// with N=10.
	EXPECT_EQ(lines[8], "N=0, R=" + std::to_string(raw));
	EXPECT_TRUE(Logged("[DumpRNG] dumping RNG state (from 7 to 7)"));
}

TEST_F(DumpStateTest, APlantedHealthChangeFirstDiffersInsideItsUnitsBlock)
{
	gs->cheatEnabled = true;
	Spawn("tank", 100.0f, 100.0f);
	// The changed unit is spawned between two others, so a difference reported in the wrong unit's
	// block would carry another id.
	CUnit* planted = Spawn("tank", 300.0f, 300.0f, 1);
	Spawn("tank", 500.0f, 500.0f, 2);
	gs->frameNum = 40;
	// The current frame is the whole range, so the file is written and closed within this call. No
	// frame is simulated before the second dump, which leaves the health as the one planted
	// difference.
	DumpState(40, 40, 1, true, std::nullopt, false);
	planted->health = planted->health - 1.0f;
	DumpState(40, 40, 1, true, std::nullopt, false);
	// the second request names the same range: it writes a second file once the first closed
	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 2u);
	const std::vector<std::string> a = Lines(files[0]);
	const std::vector<std::string> b = Lines(files[1]);
	size_t first = 0;
	// Files() sorts by name, so the dump from before the change may come first or second. The
	// search doesn't depend on it: the first unequal line is the same either way.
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
	// Both values are read after the spawn, so nothing but the dump lies between the two readings.
	const uint32_t checksum = CSyncChecker::g_checksum;
	const uint64_t generator = gsRNG.pcg.state;
	DumpState(gs->frameNum, gs->frameNum, 1, true, std::nullopt, false);
	EXPECT_EQ(Files().size(), 1u);
	EXPECT_EQ(CSyncChecker::g_checksum, checksum) << "reading the world folds nothing into the checksum";
	EXPECT_EQ(gsRNG.pcg.state, generator) << "the file tag comes from the unsynced generator";
}

TEST_F(DumpStateTest, TheFrameBlockListsCobThreadsAndTheLuaScriptsAnimations)
{
	gs->cheatEnabled = true;
	// the client's world runs no unit scripts: the scripts' engines live for this test,
	// going after the scripts below
	struct SScriptEngines {
		SScriptEngines() { CUnitScriptEngine::InitStatic(); }
		~SScriptEngines() { CUnitScriptEngine::KillStatic(); }
	} engines;
	ASSERT_NE(cobEngine, nullptr);
	ASSERT_NE(unitScriptEngine, nullptr);
	CUnit* unit = Spawn("tank", 100.0f, 100.0f);

	CCobFile file;
	file.fileName = "scripts/tank.cob";
	// Create covers the words 0 and 1 and Killed the word 2, but the checksum compared further
	// down runs over all seven words, the trailing zeros included.
	file.code = {7, 8, 9, 0, 0, 0, 0};
	file.functionNames = {"Create", "Killed"};
	file.functionOffsets = {0, 2};
	file.functionLengths = {2, 1};
	file.pieceNames = {"base"};
	file.functionIdsByName = {{"Create", 0}, {"Killed", 1}};
	CCobInstance cob(unit, &file);
	CCobThread sleeper(&cob);
	sleeper.state = CCobThread::Sleeping;
	sleeper.wakeTime = 500;
	sleeper.signalMask = 3;
	// The thread is moved into the engine, so from here on it is reached through the returned id
	// and not through the local object. Scheduling puts it on the list that fits its state: this
	// one sleeps until frame 500.
	const int sleeperId = cobEngine->AddThread(std::move(sleeper));
	cobEngine->ScheduleThread(cobEngine->GetThread(sleeperId));
	// This thread has no script instance. The dump must still describe it, with owner -1, an empty
	// file name, checksums of 0 and the garbage flag set.
	CCobThread orphan;
	orphan.state = CCobThread::Running;
	const int orphanId = cobEngine->AddThread(std::move(orphan));
	cobEngine->ScheduleThread(cobEngine->GetThread(orphanId));

	CLuaUnitScript lua;
	lua.unit = unit;
	CUnitScript::AnimInfo turn;
	turn.animType = CUnitScript::AnimTurn;
	turn.axis = 1;
	turn.piece = 2;
	turn.speed = 0.5f;
	turn.dest = 1.25f;
	lua.anims.push_back(turn);
	// The engine is handed the addresses of locals, so both scripts are taken out again after the
	// dump, before they go out of scope.
	unitScriptEngine->AddInstance(&lua);
	// a COB script with animations is not a Lua one: only its threads are listed
	unitScriptEngine->AddInstance(&cob);

	// Setting the counter runs no script, so both threads are still in the state they were
	// scheduled in. Frame 60 is also well short of the sleeper's wake time.
	gs->frameNum = 60;
	DumpState(60, 60, 1, false, std::nullopt, false);
	unitScriptEngine->RemoveInstance(&lua);
	unitScriptEngine->RemoveInstance(&cob);
	cobEngine->RemoveThread(orphanId);

	const std::vector<std::string> files = Files();
	ASSERT_EQ(files.size(), 1u);
	const std::vector<std::string> lines = Lines(files[0]);
	const auto cobLine = std::find(lines.begin(), lines.end(), "\tCobEngine:");
	ASSERT_NE(cobLine, lines.end());
	ASSERT_LT(cobLine + 8, lines.end());
	EXPECT_TRUE(cobLine[1].ends_with("\t\tCobThreads: 2")) << cobLine[1];

	CDumpSequenceChecksum code;
	// The expected value is built with the dump's own checksum type, so the test doesn't pin a
	// number that would change with the words above.
	for (const int word : file.code)
		code.AddValue(word);
	const std::string sleeperLine = cobLine[2];
	SCOPED_TRACE(sleeperLine);
	// The line is checked from its two ends. The checksums between the script names and the
	// thread's state are left unchecked.
	EXPECT_TRUE(sleeperLine.starts_with(
	    "\t\t\tid: " + std::to_string(sleeperId) + " t.id " + std::to_string(sleeperId) + " t.wt 500 owner " +
	    std::to_string(unit->id) + " fn scripts/tank.cob code cs " + std::to_string(code.Get()) + " scriptNames cs "));
	EXPECT_TRUE(sleeperLine.ends_with(" t.state 1 t.sigmask 3 t.retc -1 dead|garbage|waiting 0|0|0"));
	EXPECT_TRUE(cobLine[3].ends_with(" owner -1 fn  code cs 0 scriptNames cs 0 pieceNames cs 0 scriptOffLen cs 0 "
	                                 "scriptIndex cs 0 scriptMap cs 0 t.state 2 t.sigmask 0 t.retc -1 "
	                                 "dead|garbage|waiting 0|1|0"))
	    << "a thread without its script: " << cobLine[3];
	EXPECT_EQ(cobLine[4], "\t\tWaitingThreads: 1\t\t\tids: " + std::to_string(orphanId));
	EXPECT_EQ(cobLine[5], "\t\tSleepingThreads: 1\t\t\twts|ids: 500|" + std::to_string(sleeperId));
	// Two scripts were added to the engine, but the count covers the Lua one alone.
	EXPECT_EQ(cobLine[6], "\tUnitScript count: 1");
	EXPECT_EQ(cobLine[7], "\t\tU.id: " + std::to_string(unit->id));
	EXPECT_EQ(cobLine[8], "\t\tAnims(L) count: 1");
	EXPECT_EQ(cobLine[9], "\t\t\ttype: 0 axis: 1 piece: 2 speed: 0.5 dest: 1.25 accel: 0 done: 0 hasWaiting: 0");
	EXPECT_EQ(cobLine[10], "\t\tAnims(D) count: 0");
}
