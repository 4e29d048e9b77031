/*
 * Drives the replay recorder against real files in a scoped data directory and checks the bytes
 * that reach the disk. A typical test builds a recorder, writes the setup text, then records and
 * statistics, destroys it, waits for the thread pool's external jobs and parses the inflated file.
 * The file is complete only after both the destruction and the wait, so their order matters
 * throughout. The layout checked is a 352-byte header, the setup text, the records (8 bytes plus a
 * body each) and a trailer of statistics. Other tests read a file still being recorded, force an
 * early end, or make writes fail in a child process.
 */
#include "Net/Save/DemoRecorder.h"

#include "DemoTestUtil.h"
#include "Net/Save/ReplayFileWriter.h"
#include "Net/Save/ReplayStream.h"
#include "System/ExitCode.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/LogCapture.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/ThreadPool.h"
#include "TestOracle.h"
#include "TestProcess.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace {
class DemoRecorderTest : public testing::Test {
protected:
	// Runs before the fixture's members are destroyed, so a writer still at work finishes while
	// the data directory object exists.
	void TearDown() override { ThreadPool::ClearExtJobs(); }

	/// Destroys the recorder, waits for its writer and returns the inflated file.
	std::string Finish(std::unique_ptr<CDemoRecorder>& recorder)
	{
		// The name has to be copied first, because the recorder is gone after the reset. Only the
		// reset followed by the wait leaves a file that can be read to its end.
		const std::string name = recorder->GetFileName();
		recorder.reset();
		ThreadPool::ClearExtJobs();
		return ReadGzip(dataDirs.Dir(0) + name);
	}

	// One directory, index 0, which is the writable one. Dir(0) is joined directly to relative
	// names such as "demos/...".
	CScopedDataDirs dataDirs{1};
};

/// The inflated bytes of a replay still being written, as far as they can be read;
/// `name` is relative to the writable data directory.
std::string ReadUnfinished(const std::string& name)
{
	// A file still being written has no finished gzip end, so it is read through the replay stream
	// and whatever could be inflated counts.
	CReplayStream stream(name, "r");
	std::string out;
	char block[65536];
	// Both 0 and a negative result end the loop; the blocks read before that are kept.
	for (int64_t n; (n = stream.Read(block, sizeof(block))) > 0;)
		out.append(block, static_cast<size_t>(n));
	return out;
}

TeamStatistics Row(int frame, float metal)
{
	TeamStatistics row;
	row.frame = frame;
	row.metalProduced = metal;
	// Integer division: frame 450 gives 1, frame 900 gives 2, frame 1 gives 0.
	row.unitsKilled = frame / 450;
	return row;
}
} // namespace

TEST_F(DemoRecorderTest, FinishedReplayHoldsScriptRecordsAndTrailerAtTheirOffsets)
{
	auto recorder = std::make_unique<CDemoRecorder>("Twin Lakes", "game", false);
	ASSERT_TRUE(recorder->IsRecording());
	// The explicit length 14 keeps the two trailing NULs in the string: 12 characters of text plus
	// 2. Without it the literal would end at the first NUL and the trimming would go untested.
	recorder->WriteSetupText(std::string("[GAME]{a=1;}\0\0", 14));
	const std::vector<uint8_t> gameData = {52, 5, 0, 1, 2};
	const std::vector<uint8_t> frame = {2};
	recorder->SaveToDemo(gameData.data(), 5, 0.0f);
	recorder->SaveToDemo(frame.data(), 1, 0.5f);
	// A null pointer with length 0 still makes a record: 8 bytes of time and length with no body.
	recorder->SaveToDemo(nullptr, 0, 0.75f);
	const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	recorder->SetGameID(id);
	recorder->SetTime(33, 40);
	recorder->InitializeStats(2, 2);
	recorder->SetWinningAllyTeams({1});
	recorder->SetPlayerStats(0, {4, 5, 6, 7, 8});
	// Player 3 lies beyond the two players announced above. The table grows to four entries, and
	// players 1 and 2 stay zeroed.
	recorder->SetPlayerStats(3, {1, 1, 1, 1, 1});
	recorder->SetTeamStats(0, {Row(450, 10.0f), Row(900, 20.0f)});
	recorder->SetTeamStats(1, {Row(450, 3.0f)});
	// Team 2 is outside the two announced teams. Unlike the player table, the team table does not
	// grow, so this row must not show up in the trailer.
	recorder->SetTeamStats(2, {Row(1, 1.0f)});
	// Finish destroys the recorder, and the Python check at the end still needs the path.
	const std::string name = recorder->GetFileName();
	const std::string stream = Finish(recorder);

	ASSERT_GT(stream.size(), sizeof(DemoHeader));
	const DemoHeader header = HeaderOf(stream);
	EXPECT_TRUE(header.HasMagic());
	EXPECT_EQ(header.GetEngineVersion(), TarnelVersion::GetSync().substr(0, 255));
	EXPECT_EQ(header.scriptBytes, 12) << "trailing NULs are not stored";
	EXPECT_EQ(stream.substr(352, 12), "[GAME]{a=1;}");
	// Three records with 8 bytes of time and length each, and bodies of 5, 1 and 0 bytes: 30 in
	// total.
	EXPECT_EQ(header.streamBytes, 8 + 5 + 8 + 1 + 8);
	const std::vector<SReadRecord> records = RecordsOf(stream);
	ASSERT_EQ(records.size(), 3u);
	EXPECT_EQ(records[0].bytes, gameData);
	EXPECT_FLOAT_EQ(records[1].time, 0.5f);
	EXPECT_TRUE(records[2].bytes.empty());

	// The trailer: one winner, four player records (two zeroed in the gap), two teams with 2 and 1 rows.
	EXPECT_EQ(header.winnerBytes, 1);
	EXPECT_EQ(header.playerCount, 4);
	EXPECT_EQ(header.playerStatsBytes, 80);
	EXPECT_EQ(header.teamCount, 2);
	// One 4-byte row count per team comes first (2 * 4 = 8), then the 2 + 1 rows of 80 bytes: 248.
	EXPECT_EQ(header.teamStatsBytes, 8 + 3 * 80);
	// The trailer starts right behind the records, here at 352 + 12 + 30 = 394.
	size_t pos = 352 + 12 + static_cast<size_t>(header.streamBytes);
	EXPECT_EQ(stream[pos], 1);
	PlayerStatistics players[4];
	std::memcpy(players, stream.data() + pos + 1, sizeof(players));
	EXPECT_EQ(players[0].keyPresses, 8);
	EXPECT_EQ(players[1].numCommands, 0);
	EXPECT_EQ(players[3].mouseClicks, 1);
	// Steps over the single winner byte and the four player records of 20 bytes.
	pos += 1 + 80;
	int32_t rows[2];
	std::memcpy(rows, stream.data() + pos, 8);
	EXPECT_EQ(rows[0], 2);
	EXPECT_EQ(rows[1], 1);
	TeamStatistics second;
	// Skips both row counts and the first row of team 0, which lands on that team's second row,
	// the one built with frame 900.
	std::memcpy(static_cast<void*>(&second), stream.data() + pos + 8 + 80, 80);
	EXPECT_EQ(second.frame, 900);
	EXPECT_EQ(pos + 8 + 3 * 80, stream.size()) << "nothing follows the trailer";

	// An outside reader of gzip sees the same header at the table's offsets.
	TARNEL_REQUIRE_ORACLES("python3");
	const char* script = "import gzip,struct,sys\n"
	                     "d=gzip.open(sys.argv[1]).read()\n"
	                     "print(d[0:16]==b'tarnel demofile\\0',*struct.unpack_from('<ii',d,16),d[280:296].hex(),"
	                     "*struct.unpack_from('<iiiiiiiiiiii',d,304),len(d))\n";
	const SProcessResult result = RunProgram({"python3", "-c", script, dataDirs.Dir(0) + name});
	ASSERT_EQ(result.exitCode, 0) << result.output;
	// Among the numbers are the 352-byte header, 12 bytes of setup text, 30 of records, the times
	// 33 and 40, 4 players in 80 bytes at 20 each, and 2 teams in 248 bytes.
	EXPECT_EQ(result.output, "True 5 352 0102030405060708090a0b0c0d0e0f10 12 30 33 40 4 80 20 2 248 80 15 1 " +
	                             std::to_string(stream.size()) + "\n");
}

TEST_F(DemoRecorderTest, RecordsReachTheFileWhileRecordingUnderAHeaderThatSaysUnfinished)
{
	// The last argument puts the file below demos-server/; the recorders built with false go to
	// demos/.
	CDemoRecorder recorder("map", "game", true);
	recorder.WriteSetupText("[GAME]{}");
	const uint8_t message[3] = {7, 8, 9};
	recorder.SaveToDemo(message, 3, 1.0f);
	const uint8_t id[16] = {0xAA};
	recorder.SetGameID(id);
	EXPECT_EQ(recorder.GetFileHeader().streamBytes, 11);
	EXPECT_EQ(recorder.GetFileName().rfind("demos-server/", 0), 0u);

	// Within the flush interval, without any further call.
	const std::string expected = std::string("[GAME]{}") + std::string("\0\0\x80\x3f\x03\0\0\0\x07\x08\x09", 11);
	// One record as raw little-endian bytes: 1.0f is 00 00 80 3f, the length 3 is 03 00 00 00,
	// then the three message bytes, 11 in all. The length is passed because the bytes contain
	// NULs.
	std::string stream;
	// Polls up to 100 times at a tenth of the flush interval, about ten intervals at the longest,
	// and stops as soon as enough bytes are there.
	for (int i = 0; i < 100 && stream.size() < 352 + expected.size(); ++i) {
		std::this_thread::sleep_for(CReplayFileWriter::FlushInterval / 10);
		stream = ReadUnfinished(recorder.GetFileName());
	}
	ASSERT_EQ(stream.size(), 352 + expected.size());
	EXPECT_EQ(stream.substr(352), expected);
	const DemoHeader atStart = HeaderOf(stream);
	// The recorder's own header already counts 11 bytes, while the one on disk keeps 0 until the
	// recording ends. That 0 marks the file as unfinished.
	EXPECT_EQ(atStart.streamBytes, 0);
	EXPECT_EQ(atStart.scriptBytes, 8);
	EXPECT_EQ(atStart.gameId[0], 0xAA);
}

TEST_F(DemoRecorderTest, LongRecordingGoesToDiskAsItComes)
{
	// Noise, which does not compress: the file's size shows what left the process.
	auto recorder = std::make_unique<CDemoRecorder>("long", "game", false);
	recorder->WriteSetupText("[GAME]{}");
	// The fixed seed gives the same noise in each run.
	std::mt19937 random(11);
	std::vector<uint8_t> record(60000);
	std::vector<std::vector<uint8_t>> kept;
	constexpr int Records = 700;
	for (int i = 0; i < Records; ++i) {
		for (uint8_t& byte : record)
			byte = static_cast<uint8_t>(random());
		recorder->SaveToDemo(record.data(), static_cast<uint32_t>(record.size()), float(i));
		// Keeps records 0, 100, ... 600 for comparison, 7 copies instead of the full 42,000,000
		// bytes.
		if (i % 100 == 0)
			kept.push_back(record);
	}
	const std::string path = dataDirs.Dir(0) + recorder->GetFileName();
	const uintmax_t recorded = uintmax_t(Records) * record.size();
	uintmax_t onDisk = 0;
	// Up to WakeBytes may still wait in memory, so the loop asks only for the rest. Adding on the
	// left avoids an unsigned subtraction that could wrap.
	for (int i = 0; i < 100 && onDisk + CReplayFileWriter::WakeBytes < recorded; ++i) {
		std::this_thread::sleep_for(CReplayFileWriter::FlushInterval / 10);
		onDisk = std::filesystem::file_size(path);
	}
	EXPECT_GE(onDisk + CReplayFileWriter::WakeBytes, recorded) << "the recording stays in memory";

	const std::string stream = Finish(recorder);
	const std::vector<SReadRecord> records = RecordsOf(stream);
	ASSERT_EQ(records.size(), size_t(Records));
	for (size_t i = 0; i < kept.size(); ++i)
		EXPECT_EQ(records[i * 100].bytes, kept[i]) << i;
}

TEST_F(DemoRecorderTest, RecorderWithoutStatisticsWritesAnEmptyTrailer)
{
	auto recorder = std::make_unique<CDemoRecorder>("map", "game", false);
	recorder->WriteSetupText("x");
	const uint8_t message[1] = {2};
	recorder->SaveToDemo(message, 1, 0.0f);
	// InitializeStats was not called, so there is no team table and these winners are dropped.
	recorder->SetWinningAllyTeams({0, 1});
	const std::string stream = Finish(recorder);

	const DemoHeader header = HeaderOf(stream);
	EXPECT_EQ(header.streamBytes, 9);
	for (const int32_t field :
	     {header.winnerBytes, header.playerCount, header.playerStatsBytes, header.teamCount, header.teamStatsBytes})
		EXPECT_EQ(field, 0);
	EXPECT_EQ(stream.size(), 352u + 1 + 9) << "winners without a team table are not written";
}

TEST_F(DemoRecorderTest, EmptySetupTextIsRefusedAndNothingAppended)
{
	// A text of nothing but NULs is empty once trailing NULs are cut, so it has to be refused like
	// the empty string.
	for (const std::string& text : {std::string(), std::string("\0\0\0", 3)}) {
		auto recorder = std::make_unique<CDemoRecorder>("map", "game", false);
		EXPECT_THROW(
		    {
			    try {
				    recorder->WriteSetupText(text);
			    } catch (const std::runtime_error& e) {
				    EXPECT_STREQ(e.what(), "Invalid game setup text");
				    // Rethrown so that EXPECT_THROW still sees the exception after its message was
				    // checked.
				    throw;
			    }
		    },
		    std::runtime_error);
		// The file was created by the constructor, so a refused text leaves one that holds the
		// header alone.
		EXPECT_EQ(Finish(recorder).size(), sizeof(DemoHeader));
	}
}

TEST_F(DemoRecorderTest, FileNamesStayInsideTheReplayDirectory)
{
	const std::string longName(300, 'm');
	for (const std::string& map :
	     {std::string("dir/map\\name"), std::string("../../outside"), std::string("bell\x07/..\\.."), longName}) {
		SCOPED_TRACE(map);
		CDemoRecorder recorder(map, "game", false);
		const std::string name = recorder.GetFileName();
		ASSERT_TRUE(recorder.IsRecording()) << name;
		// The prefix has a slash of its own; it is cut off so that the separator checks look only
		// at the part built from the map name.
		const std::string inside = name.substr(std::string("demos/").size());
		EXPECT_EQ(name.rfind("demos/", 0), 0u);
		EXPECT_EQ(inside.find_first_of("/\\\x07"), std::string::npos) << name;
		EXPECT_EQ(inside.find(".."), std::string::npos) << name;
		EXPECT_LT(name.size(), 200u) << "the map part is capped";
		EXPECT_TRUE(std::filesystem::exists(dataDirs.Dir(0) + name));
		EXPECT_TRUE(name.ends_with(".qdfz"));
	}
}

TEST_F(DemoRecorderTest, NamesTakenInTheSameMillisecondGetNumberedSuffixes)
{
	// The next recording within the millisecond finds the same base name taken.
	CDemoRecorder first("map", "game", false);
	// Cuts the five characters of ".qdfz". The first recorder's file already exists, so the bare
	// base name is taken and the search moves on to "_0".
	const std::string base = first.GetFileName().substr(0, first.GetFileName().size() - 5);
	EXPECT_EQ(CDemoRecorder::PickFreeName(base, ".qdfz"), base + "_0.qdfz");
	dataDirs.Write(0, base + "_0.qdfz");
	EXPECT_EQ(CDemoRecorder::PickFreeName(base, ".qdfz"), base + "_1.qdfz");
}

TEST_F(DemoRecorderTest, FreeNameSkipsTakenOnesAndGivesUpAfterAHundred)
{
	dataDirs.Write(0, "demos/base.qdfz");
	dataDirs.Write(0, "demos/base_0.qdfz");
	// Making the subdirectory x also makes a directory called base_1.qdfz, the next name the
	// search will try.
	dataDirs.MakeDir(0, "demos/base_1.qdfz/x");
	EXPECT_EQ(CDemoRecorder::PickFreeName("demos/base", ".qdfz"), "demos/base_1.qdfz")
	    << "a directory of that name does not count as taken";

	// Takes suffixes 1 to 98. With the bare name and "_0" that is 100 names: while "_0" is free it
	// is chosen, and once it is taken the result is an empty string.
	for (int i = 1; i < 99; ++i)
		dataDirs.Write(0, "demos/full_" + std::to_string(i) + ".qdfz");
	dataDirs.Write(0, "demos/full.qdfz");
	EXPECT_EQ(CDemoRecorder::PickFreeName("demos/full", ".qdfz"), "demos/full_0.qdfz");
	dataDirs.Write(0, "demos/full_0.qdfz");
	EXPECT_EQ(CDemoRecorder::PickFreeName("demos/full", ".qdfz"), "") << "nothing is overwritten";
}

TEST_F(DemoRecorderTest, WriterKeepsItsBytesWhenTheNextRecordingStarts)
{
	auto first = std::make_unique<CDemoRecorder>("first", "game", false);
	first->WriteSetupText("first");
	const std::vector<uint8_t> big(1 << 20, 0x5A);
	first->SaveToDemo(big.data(), static_cast<uint32_t>(big.size()), 0.0f);
	const std::string firstName = first->GetFileName();
	// No wait here on purpose: the first writer may still be busy with its megabyte when the
	// second recorder starts.
	first.reset();

	CDemoRecorder second("second", "game", false);
	second.WriteSetupText("second");
	ThreadPool::ClearExtJobs();

	const std::string stream = ReadGzip(dataDirs.Dir(0) + firstName);
	ASSERT_EQ(stream.size(), 352u + 5 + 8 + big.size());
	EXPECT_EQ(stream.substr(352, 5), "first");
	EXPECT_EQ(RecordsOf(stream).at(0).bytes, big);
}

TEST_F(DemoRecorderTest, IdleRecorderWritesNothing)
{
	{
		// The inner block destroys the idle recorder before the check, so its destructor is
		// covered too. Not even the demos directory may appear.
		CDemoRecorder idle;
		EXPECT_FALSE(idle.IsRecording());
		const uint8_t message[1] = {1};
		idle.SaveToDemo(message, 1, 0.0f);
		idle.WriteSetupText("[GAME]{}");
	}
	ThreadPool::ClearExtJobs();
	EXPECT_FALSE(std::filesystem::exists(dataDirs.Dir(0) + "demos"));
}

TEST_F(DemoRecorderTest, ForcedEndWritesTheRecordingWhereItGotToAndWaitsForWritesUnderWay)
{
	// One recording ended just before (its writer, slow on noise, still runs), one still going.
	auto ended = std::make_unique<CDemoRecorder>("ended", "game", false);
	ended->WriteSetupText("ended");
	std::mt19937 random(3);
	std::vector<uint8_t> big(4 << 20);
	for (uint8_t& byte : big)
		byte = static_cast<uint8_t>(random());
	ended->SaveToDemo(big.data(), static_cast<uint32_t>(big.size()), 0.0f);
	const std::string endedName = ended->GetFileName();
	ended.reset();

	CDemoRecorder running("running", "game", false);
	running.WriteSetupText("[GAME]{}");
	const uint8_t gameData[5] = {52, 5, 0, 1, 2};
	const uint8_t newFrame[1] = {2};
	const uint8_t keyFrame[5] = {1, 0, 0, 0, 0};
	running.SaveToDemo(gameData, 5, 0.0f);
	running.SaveToDemo(keyFrame, 5, 0.5f);
	for (int frame = 1; frame < 95; ++frame)
		running.SaveToDemo(newFrame, 1, 0.5f + frame / 30.0f);
	// Statistics for player 1 without InitializeStats give a table of two records, the 2 * 20
	// bytes expected below.
	running.SetPlayerStats(1, {1, 2, 3, 4, 5});

	// The forced end goes through the hook this library installs.
	EXPECT_TRUE(ErrorHandler::ForcedEndHooks().saveUnfinished());
	EXPECT_FALSE(running.IsRecording());
	EXPECT_EQ(ReadGzip(dataDirs.Dir(0) + endedName).size(), 352u + 5 + 8 + big.size())
	    << "the earlier replay was written before the forced end returned";

	// The recorder is still alive and nothing is waited for: the forced end must have completed
	// this file before it returned.
	const std::string stream = ReadGzip(dataDirs.Dir(0) + running.GetFileName());
	const DemoHeader header = HeaderOf(stream);
	// Two records with 5-byte bodies and 94 with 1-byte bodies: 26 + 846 = 872 bytes.
	EXPECT_EQ(header.streamBytes, 2 * (8 + 5) + 94 * (8 + 1)) << "the header as at a normal end";
	// SetTime was not called, so the recorder supplies the length itself: the key frame and 94 new
	// frames at 30 a second are 3.17 seconds, stored as 3.
	EXPECT_EQ(header.gameSeconds, 3) << "95 frames recorded";
	EXPECT_EQ(header.playerCount, 2);
	EXPECT_EQ(RecordsOf(stream).size(), 96u);
	EXPECT_EQ(stream.size(), 352u + 8 + header.streamBytes + 2 * 20) << "the trailer follows the records";

	// The game may still be running: what comes later changes nothing on disk.
	running.SaveToDemo(newFrame, 1, 9.0f);
	EXPECT_EQ(ReadGzip(dataDirs.Dir(0) + running.GetFileName()), stream);
}

// A full disk, as far as this process can tell: a file size limit makes the writes fail.
TEST_F(DemoRecorderTest, WriteThatFailsSaysTheReplayIsIncompleteAndSetsTheExitCode)
{
	// The file size limit, the signal setting and the exit code belong to the whole process, so a
	// child takes them and the other tests stay unaffected.
	const SProcessResult child = RunInChild([&] {
		// The default action of SIGXFSZ ends the process. Ignored, it lets the write past the
		// limit return an error that the writer can report.
		std::signal(SIGXFSZ, SIG_IGN);
		// 16 KiB is far below the 256 KiB of noise, which does not compress, so the writes are
		// bound to hit the limit.
		const rlimit small{16 << 10, RLIM_INFINITY};
		setrlimit(RLIMIT_FSIZE, &small);
		CLogCapture capture;
		std::mt19937 random(7);
		std::vector<uint8_t> noise(256 << 10);
		for (uint8_t& byte : noise)
			byte = static_cast<uint8_t>(random());

		// One bit per failed check (1, 2, 4), returned as the child's exit code so that the parent
		// can tell them apart.
		int status = 0;
		const auto record = [&](const char* map) {
			auto recorder = std::make_unique<CDemoRecorder>(map, "game", false);
			recorder->WriteSetupText("[GAME]{}");
			recorder->SaveToDemo(noise.data(), static_cast<uint32_t>(noise.size()), 0.0f);
			return recorder;
		};
		auto ended = record("ended");
		ended.reset();
		ThreadPool::ClearExtJobs();
		if (capture.AllText().find("): the replay is incomplete") == std::string::npos)
			status |= 1;
		if (tarnel::exitCode.load() != ReplayIncompleteExitCode)
			status |= 2;
		// This recorder stays alive, so its file is written by the forced end itself, whose result
		// must be false.
		auto running = record("running");
		if (SaveUnfinishedReplays())
			status |= 4;
		return status;
	});
	// The bits mean something only if the child ended by returning; a child killed by a signal
	// stops the test here.
	ASSERT_TRUE(child.exited) << "signal " << child.signal;
	EXPECT_EQ(child.exitCode & 1, 0) << "no line saying the replay is incomplete";
	EXPECT_EQ(child.exitCode & 2, 0) << "the exit code was not set";
	EXPECT_EQ(child.exitCode & 4, 0) << "the forced end's write reported success";
}
