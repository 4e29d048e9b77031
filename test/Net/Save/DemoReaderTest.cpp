#include "Net/Save/DemoReader.h"

#include "DemoTestUtil.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/GZFileHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/LogCapture.h"
#include "Net/Save/ReplayFileWriter.h"
#include "Net/Save/ReplayStream.h"
#include "System/Threading/ThreadPool.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	return Bytes(packet->data, packet->data + packet->length);
}
/// The game data message every replay starts with.
Bytes GameDataMessage()
{
	return ToBytes(std::shared_ptr<const netcode::RawPacket>(GameData("[GAME]{}").Pack()));
}
Bytes KeyFrame(int frame)
{
	return ToBytes(CBaseNetProtocol::Get().SendKeyFrame(frame));
}
Bytes NewFrame()
{
	return ToBytes(CBaseNetProtocol::Get().SendNewFrame());
}
Bytes Chat(const std::string& text)
{
	return ToBytes(CBaseNetProtocol::Get().SendSystemMessage(0, text));
}

class DemoReaderTest : public testing::Test {
protected:
	~DemoReaderTest() override { ConfigHandler::Deallocate(); }

	void Configure(const std::string& key, const std::string& value)
	{
		if (configHandler == nullptr)
			ConfigHandler::InstantiateWithLocations({dataDirs.Dir(0) + "settings.cfg"}, false);
		configHandler->SetString(key, value, true);
	}
	/// Writes the stream gzip-compressed below the data directory; the absolute path.
	std::string Put(const std::string& name, const std::string& stream)
	{
		const std::string path = dataDirs.Dir(0) + name;
		EXPECT_TRUE(WriteGzip(path, stream));
		return path;
	}
	/// Every record the reader hands out when asked with a time far ahead.
	static std::vector<Bytes> Drain(CDemoReader& reader)
	{
		std::vector<Bytes> out;
		while (auto packet = reader.GetData(1e9f))
			out.emplace_back(packet->data, packet->data + packet->length);
		return out;
	}

	CScopedDataDirs dataDirs{1};
};
} // namespace

TEST_F(DemoReaderTest, ExtensionListComesFromTheSetting)
{
	EXPECT_EQ(GetDemoFileExtensions(), std::vector<std::string>{"qdfz"}) << "without settings, the default";
	const struct {
		const char* setting;
		std::vector<std::string> expected;
	} cases[] = {
	    {"  abc ,.x,a/b,,def", {"abc", "def"}},
	    {"", {"qdfz"}},
	    {".x,a\\b, ", {"qdfz"}},
	    {"Alt,qdfz,Alt", {"Alt", "qdfz", "Alt"}},
	};
	for (const auto& c : cases) {
		Configure("DemoFileExtension", c.setting);
		EXPECT_EQ(GetDemoFileExtensions(), c.expected) << c.setting;
	}

	Configure("DemoFileExtension", "qdfz");
	EXPECT_TRUE(IsDemoExtension("QDFZ"));
	EXPECT_FALSE(IsDemoExtension("qdf"));
	Configure("DemoFileExtension", "Alt");
	EXPECT_FALSE(IsDemoExtension("alt")) << "entries are not lower-cased, the extension is";
	EXPECT_FALSE(IsDemoExtension("Alt"));
}

TEST_F(DemoReaderTest, RecognisesReplaysByContentsButOpensOnlyListedExtensions)
{
	const std::string stream = SReplayBytes().Record(0.0f, GameDataMessage()).Stream();
	const std::string misnamed = Put("game.txt", stream);
	const std::string plain = dataDirs.Write(0, "plain.qdfz", stream);
	const std::string almost = Put("almost.qdfz", std::string("tarnel demofilex") + stream.substr(16));

	EXPECT_TRUE(ContentsLookLikeAReplay(misnamed));
	EXPECT_TRUE(ContentsLookLikeAReplay(plain)) << "an uncompressed file is read as it is";
	EXPECT_FALSE(ContentsLookLikeAReplay(almost)) << "the sixteenth byte must be NUL";
	EXPECT_FALSE(ContentsLookLikeAReplay(dataDirs.Dir(0) + "missing.qdfz"));
	CDemoReader plainReader(plain, 0.0f);
	EXPECT_EQ(Drain(plainReader), std::vector<Bytes>{GameDataMessage()}) << "and played as it is";

	try {
		CDemoReader reader(misnamed, 0.0f);
		FAIL() << "a .txt file was opened";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Unsupported demo extension: txt");
	}
	try {
		CDemoReader reader(dataDirs.Dir(0) + "missing.qdfz", 0.0f);
		FAIL() << "a missing file was opened";
	} catch (const user_error& e) {
		EXPECT_EQ(std::string(e.what()), "Demofile not found: " + dataDirs.Dir(0) + "missing.qdfz");
	}
}

TEST_F(DemoReaderTest, HeaderOfAnotherFormatIsRefusedOrPlayedWithAWarning)
{
	const struct {
		const char* what;
		void (*damage)(DemoHeader&);
	} cases[] = {
	    {"format 4", [](DemoHeader& h) { h.formatVersion = 4; }},
	    {"header size", [](DemoHeader& h) { h.headerBytes = 351; }},
	    {"player record size", [](DemoHeader& h) { h.playerStatRecordBytes = 24; }},
	    {"team record size", [](DemoHeader& h) { h.teamStatRecordBytes = 84; }},
	    {"magic", [](DemoHeader& h) { h.magic[15] = 'x'; }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		SReplayBytes bytes;
		bytes.Record(0.0f, GameDataMessage());
		c.damage(bytes.header);
		const std::string path = Put("old.qdfz", bytes.Stream());

		Configure("DisableDemoVersionCheck", "0");
		try {
			CDemoReader reader(path, 0.0f);
			ADD_FAILURE() << "accepted";
		} catch (const std::runtime_error& e) {
			EXPECT_NE(std::string(e.what()).find("corrupt or created by a different Tarnel version"), std::string::npos)
			    << e.what();
		}

		Configure("DisableDemoVersionCheck", "1");
		CLogCapture capture;
		CDemoReader reader(path, 0.0f);
		EXPECT_NE(capture.AllText().find("demo-file \"" + path + "\""), std::string::npos);
		EXPECT_EQ(Drain(reader), std::vector<Bytes>{GameDataMessage()});
	}

	Configure("DisableDemoVersionCheck", "0");
	CDemoReader otherEngine(Put("other.qdfz", SReplayBytes().Record(0.0f, GameDataMessage()).Stream()), 0.0f);
	EXPECT_EQ(otherEngine.GetFileHeader().GetEngineVersion(), "some other engine 1.0")
	    << "an engine that is not a release build does not compare versions";
}

TEST_F(DemoReaderTest, RecordsComeWhenThePlaybackClockReachesThem)
{
	SReplayBytes bytes;
	bytes.Script("[GAME]{}").Record(10.0f, GameDataMessage()).Record(10.5f, Chat("a")).Record(10.5f, Chat("b"));
	bytes.Record(12.0f, KeyFrame(0));
	bytes.header.teamCount = 1;
	bytes.header.winnerBytes = 1;
	bytes.Value(uint8_t(0)).Value(int32_t(0));
	CDemoReader reader(Put("timed.qdfz", bytes.Stream()), 0.0f);
	EXPECT_EQ(reader.GetSetupScript(), "[GAME]{}");

	std::unique_ptr<netcode::RawPacket> first = reader.GetData(0.0f);
	ASSERT_NE(first, nullptr) << "the first record comes at once";
	EXPECT_EQ(first->data[0], NETMSG_GAMEDATA);
	// Later records keep their spacing, 0.1 s earlier relative to the first.
	EXPECT_EQ(reader.GetData(0.39f), nullptr);
	EXPECT_EQ(ToBytes(reader.GetData(0.41f)), Chat("a"));
	EXPECT_EQ(ToBytes(reader.GetData(0.41f)), Chat("b"));
	EXPECT_EQ(reader.GetData(0.41f), nullptr);
	EXPECT_FALSE(reader.ReachedEnd());
	EXPECT_EQ(reader.GetData(1.89f), nullptr);
	EXPECT_EQ(ToBytes(reader.GetData(1.91f)), KeyFrame(0));
	EXPECT_TRUE(reader.ReachedEnd());
	EXPECT_EQ(reader.GetProblem(), "");
	EXPECT_EQ(reader.GetData(1e9f), nullptr) << "the trailer is never a record";
}

TEST_F(DemoReaderTest, UnfinishedReplayIsReadToItsEndWithoutStatistics)
{
	SReplayBytes bytes;
	bytes.Record(0.0f, GameDataMessage(), false).Record(1.0f, {}, false).Record(2.0f, KeyFrame(0), false);
	bytes.header.playerCount = 1;
	CDemoReader reader(Put("unfinished.qdfz", bytes.Stream()), 5.0f);
	reader.LoadStats();
	EXPECT_TRUE(reader.GetPlayerStats().empty());
	EXPECT_EQ(Drain(reader), (std::vector<Bytes>{GameDataMessage(), {}, KeyFrame(0)}));
	EXPECT_TRUE(reader.ReachedEnd());
	EXPECT_EQ(reader.GetProblem(), "") << "an unfinished replay ends where its records do";
}

TEST_F(DemoReaderTest, StatisticsReadBackAsRecordedAndPlaybackGoesOn)
{
	auto recorder = std::make_unique<CDemoRecorder>("map", "game", false);
	recorder->WriteSetupText("[GAME]{}");
	// More than the stream's inflating window: the statistics' pass reads across it.
	std::vector<Bytes> recorded = {GameDataMessage(), KeyFrame(0)};
	for (int i = 0; i < 3000; ++i)
		recorded.push_back(Chat("a line of chat number " + std::to_string(i)));
	for (size_t i = 0; i < recorded.size(); ++i)
		recorder->SaveToDemo(recorded[i].data(), static_cast<uint32_t>(recorded[i].size()), i == 0 ? 0.0f : 1.0f);
	recorder->InitializeStats(2, 2);
	recorder->SetWinningAllyTeams({1, 0});
	recorder->SetPlayerStats(2, {1, 2, 3, 4, 5});
	TeamStatistics row;
	row.frame = 450;
	row.damageDealt = 12.5f;
	recorder->SetTeamStats(1, {row, row});
	const std::string name = recorder->GetFileName();
	recorder.reset();
	ThreadPool::ClearExtJobs();

	CDemoReader reader(dataDirs.Dir(0) + name, 0.0f);
	ASSERT_NE(reader.GetData(0.0f), nullptr);
	reader.LoadStats();
	EXPECT_EQ(reader.GetWinningAllyTeams(), (std::vector<uint8_t>{1, 0}));
	ASSERT_EQ(reader.GetPlayerStats().size(), 3u);
	EXPECT_EQ(reader.GetPlayerStats()[2].keyPresses, 5);
	ASSERT_EQ(reader.GetTeamStats().size(), 2u);
	EXPECT_TRUE(reader.GetTeamStats()[0].empty());
	ASSERT_EQ(reader.GetTeamStats()[1].size(), 2u);
	EXPECT_EQ(reader.GetTeamStats()[1][1].damageDealt, 12.5f);
	recorded.erase(recorded.begin());
	EXPECT_EQ(Drain(reader), recorded) << "playback goes on where it was";
	EXPECT_EQ(reader.GetProblem(), "");
}

TEST_F(DemoReaderTest, RecordingKilledMidGamePlaysBackAsFarAsItGot)
{
	// A game's start and three seconds of frames with chat, as a client records them.
	std::vector<Bytes> recorded = {GameDataMessage()};
	std::vector<float> times = {0.0f};
	for (int f = 0; f < 90; ++f) {
		recorded.push_back(f % 16 == 0 ? KeyFrame(f) : NewFrame());
		times.push_back(f / 30.0f);
		if (f % 30 == 0) {
			recorded.push_back(Chat("second " + std::to_string(f / 30)));
			times.push_back(f / 30.0f);
		}
	}
	const size_t flushedCount = recorded.size();
	for (int f = 90; f < 120; ++f) {
		recorded.push_back(f % 16 == 0 ? KeyFrame(f) : NewFrame());
		times.push_back(f / 30.0f);
	}

	// The first three seconds reach the disk; the process dies in the fourth, with nothing cleaned up.
	const SProcessResult child = RunInChild([&] {
		CDemoRecorder recorder("killed", "game", false);
		recorder.WriteSetupText("[GAME]{}");
		size_t bytes = 352 + 8;
		for (size_t i = 0; i < flushedCount; ++i) {
			recorder.SaveToDemo(recorded[i].data(), static_cast<uint32_t>(recorded[i].size()), times[i]);
			bytes += 8 + recorded[i].size();
		}
		for (int i = 0; i < 50; ++i) {
			CReplayStream stream(recorder.GetFileName(), "r");
			if (stream.Skip(static_cast<int64_t>(bytes)))
				break;
			std::this_thread::sleep_for(CReplayFileWriter::FlushInterval / 10);
		}
		for (size_t i = flushedCount; i < recorded.size(); ++i)
			recorder.SaveToDemo(recorded[i].data(), static_cast<uint32_t>(recorded[i].size()), times[i]);
		std::raise(SIGKILL);
		return 1;
	});
	ASSERT_FALSE(child.exited) << child.output;
	ASSERT_EQ(child.signal, SIGKILL);

	std::vector<std::string> replays;
	for (const auto& entry : std::filesystem::directory_iterator(dataDirs.Dir(0) + "demos"))
		replays.push_back(entry.path().string());
	ASSERT_EQ(replays.size(), 1u);
	CDemoReader reader(replays[0], 0.0f);
	EXPECT_EQ(reader.GetFileHeader().streamBytes, 0) << "the header says the recording was not finished";
	EXPECT_EQ(reader.GetSetupScript(), "[GAME]{}");
	const std::vector<Bytes> played = Drain(reader);
	ASSERT_GE(played.size(), flushedCount) << "the flushed seconds play back";
	ASSERT_LE(played.size(), recorded.size());
	EXPECT_TRUE(std::equal(played.begin(), played.end(), recorded.begin())) << "in their order";
	// Named by the frame the missing records belong to: the one after the last frame played.
	const auto framesPlayed = std::count_if(played.begin() + 1, played.end(),
	                                        [](const Bytes& b) { return b == NewFrame() || b[0] == KeyFrame(0)[0]; });
	EXPECT_EQ(reader.GetProblem(), fmt::sprintf("the replay is truncated at frame %d: its recording was cut off there "
	                                            "(the file is cut short)",
	                                            static_cast<int>(framesPlayed)));
	reader.LoadStats();
	EXPECT_TRUE(reader.GetPlayerStats().empty());
}

TEST_F(DemoReaderTest, DamagedLayoutIsRefusedBeforeAnythingIsAllocated)
{
	const struct {
		const char* what;
		void (*damage)(DemoHeader&);
	} cases[] = {
	    {"script beyond the data", [](DemoHeader& h) { h.scriptBytes = 1 << 30; }},
	    {"negative script", [](DemoHeader& h) { h.scriptBytes = -1; }},
	    {"negative stream", [](DemoHeader& h) { h.streamBytes = -8; }},
	};
	for (const auto& c : cases) {
		SReplayBytes bytes;
		bytes.Script("[GAME]{}").Record(0.0f, GameDataMessage());
		c.damage(bytes.header);
		EXPECT_THROW(CDemoReader(Put("bad.qdfz", bytes.Stream()), 0.0f), content_error) << c.what;
	}
}

// Each bad value ends the playback at its record, whatever follows it; a time
// that runs ahead once held the playback for good.
TEST_F(DemoReaderTest, EveryBadValueEndsThePlaybackWithTheFrameItBelongsTo)
{
	const float inf = std::numeric_limits<float>::infinity();
	const Bytes big(70000, 9);
	/// The game data, a chat line, then frames 0 to 3 (1/30 s apart from 1 s), a chat line in frame 2.
	const auto sound = [](SReplayBytes& bytes, int upToFrame) -> SReplayBytes& {
		bytes.Record(0.0f, GameDataMessage()).Record(0.5f, Chat("before"));
		for (int f = 0; f <= upToFrame; ++f) {
			bytes.Record(1.0f + f / 30.0f, f == 0 ? KeyFrame(0) : NewFrame());
			if (f == 2)
				bytes.Record(1.0f + f / 30.0f, Chat("in frame two"));
		}
		return bytes;
	};
	struct SCase {
		const char* what;
		std::function<void(SReplayBytes&)> build;
		/// Records handed out before the bad one.
		size_t good;
		const char* problem;
	};
	const SCase cases[] = {
	    {"an infinite time", [&](SReplayBytes& b) { sound(b, 1).Record(inf, NewFrame()); }, 4,
	     "at frame 2: a record's time is inf s"},
	    {"no number for a time", [&](SReplayBytes& b) { sound(b, 1).Record(std::nanf(""), NewFrame()); }, 4,
	     "at frame 2: a record's time is nan s"},
	    {"a negative time", [&](SReplayBytes& b) { sound(b, 1).Record(-1.0f, NewFrame()); }, 4,
	     "at frame 2: a record's time is -1 s"},
	    {"a frame's time far ahead", [&](SReplayBytes& b) { sound(b, 1).Record(1e9f, NewFrame()); }, 4,
	     "at frame 2: a record's time of 1e+09 s, where its frame's is 1.03333 s"},
	    {"a time far ahead before the first frame",
	     [&](SReplayBytes& b) { b.Record(0.0f, GameDataMessage()).Record(4e6f, Chat("x")).Record(0.5f, KeyFrame(0)); },
	     1, "at frame 0: a record's time of 4e+06 s lies after the next record's 0.5 s"},
	    {"a time before its predecessor's before the first frame",
	     [&](SReplayBytes& b) { b.Record(0.0f, GameDataMessage()).Record(2.0f, Chat("x")).Record(1.0f, Chat("y")); }, 1,
	     "at frame 0: a record's time of 2 s lies after the next record's 1 s"},
	    {"the first frame far ahead of the game's start",
	     [&](SReplayBytes& b) {
		     b.Record(0.0f, GameDataMessage()).Record(50.0f, KeyFrame(0)).Record(1.0f, NewFrame());
	     },
	     1, "at frame 0: a record's time of 50 s lies after the next record's 1 s"},
	    {"a message of no known kind",
	     [&](SReplayBytes& b) {
		     sound(b, 2).Record(1.1f, {0xf7, 1, 2});
	     },
	     6, "at frame 3: a message of no known kind (247)"},
	    {"a frame message with a byte too many",
	     [&](SReplayBytes& b) {
		     sound(b, 2).Record(1.1f, {2, 0});
	     },
	     6, "at frame 3: a message of kind 2 that claims 1 bytes in a record of 2"},
	    {"a key frame that claims another frame", [&](SReplayBytes& b) { sound(b, 2).Record(1.1f, KeyFrame(7)); }, 6,
	     "at frame 3: a key frame that claims frame 7"},
	    {"a first record that is not the game data", [&](SReplayBytes& b) { b.Record(0.0f, Chat("x")); }, 0,
	     "at frame 0: its first record is not the game data"},
	    {"a length beyond the record block",
	     [&](SReplayBytes& b) { sound(b, 1).RecordClaiming(1.1f, 100, NewFrame()); }, 4,
	     "at frame 2: a record claims 100 bytes, more than the record block has left"},
	    {"a length beyond any message", [&](SReplayBytes& b) { sound(b, 1).Record(1.1f, big); }, 4,
	     "at frame 2: a record claims 70000 bytes, more than any message"},
	    {"a record block that ends within a head",
	     [&](SReplayBytes& b) {
		     sound(b, 1);
		     b.Value(int32_t(0));
		     b.header.streamBytes += 4;
	     },
	     4, "at frame 2: its record block ends within a record head"},
	    {"a length beyond the data",
	     [&](SReplayBytes& b) {
		     sound(b, 1).RecordClaiming(1.1f, 100, NewFrame(), false);
		     b.header.streamBytes += 108;
	     },
	     4, "at frame 2: its data ends within a record, before the length its header gives"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		SReplayBytes bytes;
		c.build(bytes);
		const std::string path = Put("damaged.qdfz", bytes.Stream());
		if (c.good == 0) {
			try {
				CDemoReader reader(path, 0.0f);
				ADD_FAILURE() << "a replay without its first record was opened";
			} catch (const content_error& e) {
				EXPECT_NE(std::string(e.what()).find(std::string("the replay is damaged ") + c.problem),
				          std::string::npos)
				    << e.what();
			}
			continue;
		}
		CDemoReader reader(path, 0.0f);
		EXPECT_EQ(Drain(reader).size(), c.good);
		EXPECT_TRUE(reader.ReachedEnd());
		EXPECT_EQ(reader.GetProblem().rfind(std::string("the replay is damaged ") + c.problem, 0), 0u)
		    << "[" << reader.GetProblem() << "]";
	}
}

// A copy cut short, a disk that filled up: the file is read to the cut, which
// the reader names; it is never "not found".
TEST_F(DemoReaderTest, CutOrDamagedFileIsReadToWhereItFailsAndSaysSo)
{
	SReplayBytes bytes;
	bytes.Record(0.0f, GameDataMessage());
	for (int f = 0; f < 3000; ++f)
		bytes.Record(1.0f + f / 30.0f, f == 0 ? KeyFrame(0) : NewFrame());
	const std::string whole = Put("whole.qdfz", bytes.Stream());
	const std::string compressed = ReadFileText(dataDirs.Dir(0) + "whole.qdfz");
	ASSERT_GT(compressed.size(), 200u);

	const auto reading = [&](const std::string& name, const std::string& fileBytes) {
		const std::string path = dataDirs.Write(0, name, fileBytes);
		std::string problem;
		size_t records = 0;
		try {
			CDemoReader reader(path, 0.0f);
			records = Drain(reader).size();
			problem = reader.GetProblem();
		} catch (const std::exception& e) {
			problem = e.what();
		}
		return std::make_pair(records, problem);
	};
	{
		const auto [records, problem] = reading("tiny.qdfz", compressed.substr(0, 30));
		EXPECT_EQ(records, 0u);
		EXPECT_NE(problem.find("the replay is truncated at frame 0: the file is cut short, within its header"),
		          std::string::npos)
		    << problem;
	}
	{
		const auto [records, problem] = reading("cut.qdfz", compressed.substr(0, compressed.size() / 2));
		EXPECT_GT(records, 0u);
		EXPECT_LT(records, 3001u);
		EXPECT_EQ(problem.rfind("the replay is truncated at frame ", 0), 0u) << problem;
		EXPECT_NE(problem.find(": the file is cut short, within a record"), std::string::npos) << problem;
	}
	{
		std::string damaged = compressed;
		for (size_t i = compressed.size() / 2; i < compressed.size() / 2 + 8; ++i)
			damaged[i] = char(~damaged[i]);
		const auto [records, problem] = reading("garbled.qdfz", damaged);
		EXPECT_LT(records, 3001u);
		EXPECT_EQ(problem.rfind("the replay is damaged at frame ", 0), 0u) << problem;
	}
	{
		// gzip allows several members one after the other; bytes after the last are ignored.
		const std::string half = bytes.Stream().substr(0, 2000);
		const std::string rest = bytes.Stream().substr(2000);
		ASSERT_TRUE(WriteGzip(dataDirs.Dir(0) + "a.gz", half));
		ASSERT_TRUE(WriteGzip(dataDirs.Dir(0) + "b.gz", rest));
		const auto [records, problem] =
		    reading("members.qdfz",
		            ReadFileText(dataDirs.Dir(0) + "a.gz") + ReadFileText(dataDirs.Dir(0) + "b.gz") + "trailing bytes");
		EXPECT_EQ(records, 3001u);
		EXPECT_EQ(problem, "");
	}
	CDemoReader reader(whole, 0.0f);
	EXPECT_EQ(Drain(reader).size(), 3001u);
	EXPECT_EQ(reader.GetProblem(), "");
}

TEST_F(DemoReaderTest, DamagedStatisticsAreIgnored)
{
	const struct {
		const char* what;
		int32_t teamCount;
		int32_t playerCount;
		int32_t rowCount;
	} cases[] = {
	    {"too many teams", 256, 0, 0},           {"players beyond the data", 1, 1 << 28, 0},
	    {"rows beyond the data", 1, 0, 1 << 20}, {"negative rows", 1, 0, -1},
	    {"negative players", 0, -1, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		SReplayBytes bytes;
		bytes.Record(0.0f, GameDataMessage()).Record(1.0f, Chat("x"));
		bytes.header.teamCount = c.teamCount;
		bytes.header.playerCount = c.playerCount;
		bytes.header.winnerBytes = 1;
		bytes.Value(uint8_t(3)).Value(c.rowCount);
		CDemoReader reader(Put("stats.qdfz", bytes.Stream()), 0.0f);
		ASSERT_NE(reader.GetData(0.0f), nullptr);

		CLogCapture capture;
		reader.LoadStats();
		EXPECT_TRUE(reader.GetWinningAllyTeams().empty());
		EXPECT_TRUE(reader.GetPlayerStats().empty());
		EXPECT_TRUE(reader.GetTeamStats().empty());
		EXPECT_NE(capture.AllText().find("statistics do not fit"), std::string::npos);
		EXPECT_EQ(Drain(reader), std::vector<Bytes>{Chat("x")}) << "playback goes on where it was";
	}
}

// The reader must open every replay the recorder may write; the inflation cap
// once stopped at half the recorder's limit.
TEST_F(DemoReaderTest, InflationCapAdmitsTheLargestRecording)
{
	EXPECT_GE(CGZFileHandler::GetMaxInflatedSize(), static_cast<int64_t>(CDemoRecorder::MaxStreamBytes));
}
