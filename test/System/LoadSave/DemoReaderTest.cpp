/*
 * Builds replay files in memory or with the real recorder, writes them into a temporary data
 * directory and plays them back through CDemoReader. A replay consists of a header, a setup
 * script, a stream of timed records and a trailer with statistics. The tests cover which files are
 * accepted, when records are released by the playback clock, how the trailer is read without
 * disturbing playback, and what happens when any of these parts is damaged. Settings reach the
 * reader through the global configHandler, which is created on demand and removed after each test.
 */
#include "System/LoadSave/DemoReader.h"

#include "DemoTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/GZFileHandler.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/LoadSave/DemoRecorder.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {
using Bytes = std::vector<uint8_t>;

class DemoReaderTest : public testing::Test {
protected:
	// Runs after a failed test as well, so the next one starts without settings. The data
	// directory is a member and is destroyed only after this body, so it still exists while the
	// handler is taken down.
	~DemoReaderTest() override { ConfigHandler::Deallocate(); }

	void Configure(const std::string& key, const std::string& value)
	{
		// Created on first use, so a test that never calls Configure runs with a null handler and
		// sees the built-in defaults.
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
		// The time lies far beyond any record, so a null packet means the end of the replay and
		// not a record still to come. The bytes are copied because the packet is gone after each
		// round.
		while (auto packet = reader.GetData(1e9f))
			out.emplace_back(packet->data, packet->data + packet->length);
		return out;
	}

	CScopedDataDirs dataDirs{1};
};
} // namespace

TEST_F(DemoReaderTest, ExtensionListComesFromTheSetting)
{
	// Has to come before the first Configure call, which creates the handler for the rest of the
	// test.
	EXPECT_EQ(GetDemoFileExtensions(), std::vector<std::string>{"qdfz"}) << "without settings, the default";
	// Entries are trimmed, and those that are empty, contain a slash or backslash, or start with a
	// dot are dropped. From "  abc ,.x,a/b,,def" this leaves abc and def. If nothing is left, the
	// default applies; duplicates and capitals are kept.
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
	// The argument is lower-cased before the comparison, so "QDFZ" matches the entry qdfz. For the
	// same reason an entry with a capital, such as Alt, matches no spelling at all.
	EXPECT_TRUE(IsDemoExtension("QDFZ"));
	EXPECT_FALSE(IsDemoExtension("qdf"));
	Configure("DemoFileExtension", "Alt");
	EXPECT_FALSE(IsDemoExtension("alt")) << "entries are not lower-cased, the extension is";
	EXPECT_FALSE(IsDemoExtension("Alt"));
}

TEST_F(DemoReaderTest, RecognisesReplaysByContentsButOpensOnlyListedExtensions)
{
	const std::string stream = SReplayBytes().Record(0.0f, {52}).Stream();
	const std::string misnamed = Put("game.txt", stream);
	const std::string plain = dataDirs.Write(0, "plain.qdfz", stream);
	// Replaces the first 16 bytes with text of the same length, so only the terminating NUL of the
	// magic differs.
	const std::string almost = Put("almost.qdfz", std::string("tarnel demofilex") + stream.substr(16));

	EXPECT_TRUE(ContentsLookLikeAReplay(misnamed));
	EXPECT_TRUE(ContentsLookLikeAReplay(plain)) << "an uncompressed file is read as it is";
	EXPECT_FALSE(ContentsLookLikeAReplay(almost)) << "the sixteenth byte must be NUL";
	EXPECT_FALSE(ContentsLookLikeAReplay(dataDirs.Dir(0) + "missing.qdfz"));

	try {
		// The contents were recognised above, so the extension alone causes the refusal. It is
		// reported as content_error, whereas a missing file gives user_error.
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
		bytes.Record(0.0f, {52, 1});
		// The header is changed before Stream is called below, so the damage ends up in the file.
		c.damage(bytes.header);
		const std::string path = Put("old.qdfz", bytes.Stream());

		// With the check active, a header mismatch stops the constructor. With "1" below, the same
		// file is opened, a message naming it is logged and its record is still delivered.
		Configure("DisableDemoVersionCheck", "0");
		try {
			CDemoReader reader(path, 0.0f);
			ADD_FAILURE() << "accepted";
		} catch (const std::runtime_error& e) {
			EXPECT_NE(std::string(e.what()).find("corrupt or created by a different Tarnel version"), std::string::npos)
			    << e.what();
		}

		Configure("DisableDemoVersionCheck", "1");
		// The capture has to exist before the reader, since the warning is logged during
		// construction.
		CLogCapture capture;
		CDemoReader reader(path, 0.0f);
		EXPECT_NE(capture.AllText().find("demo-file \"" + path + "\""), std::string::npos);
		EXPECT_EQ(Drain(reader), std::vector<Bytes>{Bytes({52, 1})});
	}

	Configure("DisableDemoVersionCheck", "0");
	CDemoReader otherEngine(Put("other.qdfz", SReplayBytes().Record(0.0f, {52}).Stream()), 0.0f);
	EXPECT_EQ(otherEngine.GetFileHeader().GetEngineVersion(), "some other engine 1.0")
	    << "an engine that is not a release build does not compare versions";
}

TEST_F(DemoReaderTest, RecordsComeWhenThePlaybackClockReachesThem)
{
	SReplayBytes bytes;
	bytes.Script("[GAME]{}").Record(10.0f, {52}).Record(10.5f, {1}).Record(10.5f, {2}).Record(12.0f, {3});
	bytes.header.teamCount = 1;
	bytes.header.winnerBytes = 1;
	// The trailer: one byte for the winning ally team, then a row count of 0 for the single team.
	bytes.Value(uint8_t(0)).Value(int32_t(0));
	CDemoReader reader(Put("timed.qdfz", bytes.Stream()), 0.0f);
	EXPECT_EQ(reader.GetSetupScript(), "[GAME]{}");

	std::unique_ptr<netcode::RawPacket> first = reader.GetData(0.0f);
	ASSERT_NE(first, nullptr) << "the first record comes at once";
	EXPECT_EQ(first->data[0], 52);
	// Later records keep their spacing, 0.1 s earlier relative to the first.
	EXPECT_EQ(reader.GetData(0.39f), nullptr);
	// Due at 10.5 - 10.0 - 0.1 = 0.4 on the playback clock, hence nothing at 0.39. Two records
	// share this time, and each call hands out one of them in file order.
	EXPECT_EQ(reader.GetData(0.41f)->data[0], 1);
	EXPECT_EQ(reader.GetData(0.41f)->data[0], 2);
	EXPECT_EQ(reader.GetData(0.41f), nullptr);
	EXPECT_FALSE(reader.ReachedEnd());
	// The record at 12.0 is due at 12.0 - 10.0 - 0.1 = 1.9.
	EXPECT_EQ(reader.GetData(1.89f), nullptr);
	EXPECT_EQ(reader.GetData(1.91f)->data[0], 3);
	// The end is reached with the last record, although trailer bytes still follow in the file.
	EXPECT_TRUE(reader.ReachedEnd());
	EXPECT_EQ(reader.GetData(1e9f), nullptr) << "the trailer is never a record";
}

TEST_F(DemoReaderTest, UnfinishedReplayIsReadToItsEndWithoutStatistics)
{
	SReplayBytes bytes;
	// Passing false leaves the records out of streamBytes, as in a recording that was never
	// completed. The reader then goes on to the end of the file. The record without data must
	// still be delivered, as an empty packet.
	bytes.Record(0.0f, {52}, false).Record(1.0f, {}, false).Record(2.0f, {4, 4}, false);
	// Announces player statistics that the file does not contain; LoadStats must leave them empty.
	bytes.header.playerCount = 1;
	CDemoReader reader(Put("unfinished.qdfz", bytes.Stream()), 5.0f);
	reader.LoadStats();
	EXPECT_TRUE(reader.GetPlayerStats().empty());
	EXPECT_EQ(Drain(reader), (std::vector<Bytes>{{52}, {}, {4, 4}}));
	EXPECT_TRUE(reader.ReachedEnd());
}

TEST_F(DemoReaderTest, StatisticsReadBackAsRecordedAndPlaybackGoesOn)
{
	auto recorder = std::make_unique<CDemoRecorder>("map", "game", false);
	recorder->WriteSetupText("[GAME]{}");
	// Three records of one byte each, with the values 0, 1 and 2 at the times 0, 1 and 2.
	for (uint8_t i = 0; i < 3; ++i)
		recorder->SaveToDemo(&i, 1, i);
	recorder->InitializeStats(2, 2);
	recorder->SetWinningAllyTeams({1, 0});
	recorder->SetPlayerStats(2, {1, 2, 3, 4, 5});
	TeamStatistics row;
	row.frame = 450;
	row.damageDealt = 12.5f;
	recorder->SetTeamStats(1, {row, row});
	// The name has to be fetched while the recorder exists. The reader opens the file only after
	// the recorder is destroyed and the pool's external jobs have been cleared.
	const std::string name = recorder->GetFileName();
	recorder.reset();
	ThreadPool::ClearExtJobs();

	CDemoReader reader(dataDirs.Dir(0) + name, 0.0f);
	// Takes the first record before the statistics are loaded, so that the Drain call at the end
	// shows whether playback resumes with the second.
	ASSERT_NE(reader.GetData(0.0f), nullptr);
	reader.LoadStats();
	EXPECT_EQ(reader.GetWinningAllyTeams(), (std::vector<uint8_t>{1, 0}));
	ASSERT_EQ(reader.GetPlayerStats().size(), 3u);
	// The fifth value given to SetPlayerStats above.
	EXPECT_EQ(reader.GetPlayerStats()[2].keyPresses, 5);
	ASSERT_EQ(reader.GetTeamStats().size(), 2u);
	// Team 0 never received rows, so it reads back as an empty history and not as a missing team.
	EXPECT_TRUE(reader.GetTeamStats()[0].empty());
	ASSERT_EQ(reader.GetTeamStats()[1].size(), 2u);
	EXPECT_EQ(reader.GetTeamStats()[1][1].damageDealt, 12.5f);
	EXPECT_EQ(Drain(reader), (std::vector<Bytes>{{1}, {2}}));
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
		bytes.Script("[GAME]{}").Record(0.0f, {52});
		c.damage(bytes.header);
		// The sizes are checked in the constructor, so no reader comes into being that could be
		// asked for data.
		EXPECT_THROW(CDemoReader(Put("bad.qdfz", bytes.Stream()), 0.0f), content_error) << c.what;
	}
}

TEST_F(DemoReaderTest, RecordsThatDoNotFitEndTheReplay)
{
	const std::vector<uint8_t> big(70000, 9);
	// In each case the first record is intact and the second is not: it claims 100 bytes but has
	// 3, lies outside streamBytes, is too long, or stops within its head. The reader delivers the
	// first, then reports the end without throwing.
	const struct {
		const char* what;
		SReplayBytes bytes;
		std::vector<Bytes> expected;
	} cases[] = {
	    {"length beyond the data", SReplayBytes().Record(0.0f, {52}).RecordClaiming(1.0f, 100, {1, 2, 3}), {{52}}},
	    {"length beyond streamBytes", SReplayBytes().Record(0.0f, {52}).Record(1.0f, {1, 2, 3}, false), {{52}}},
	    {"longer than any message", SReplayBytes().Record(0.0f, {52}).Record(1.0f, big), {{52}}},
	    {"head cut short", SReplayBytes().Record(0.0f, {52}, false).Record(1.0f, {7}, false).Value(int32_t(1)), {{52}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		CLogCapture capture;
		CDemoReader reader(Put("cut.qdfz", c.bytes.Stream()), 0.0f);
		EXPECT_EQ(Drain(reader), c.expected);
		EXPECT_TRUE(reader.ReachedEnd());
	}
}

TEST_F(DemoReaderTest, NonFiniteTimesCountAsThePreviousRecordsTime)
{
	const float inf = std::numeric_limits<float>::infinity();
	SReplayBytes bytes;
	// Each non-finite time takes over the 1.0 before it, so the first four records are all due at
	// once. Were infinity used as it is, the records after it would never come.
	bytes.Record(1.0f, {52}).Record(inf, {1}).Record(std::nanf(""), {2}).Record(-inf, {3}).Record(2.0f, {4});
	CDemoReader reader(Put("inf.qdfz", bytes.Stream()), 0.0f);
	std::vector<Bytes> now;
	while (auto packet = reader.GetData(0.0f))
		now.emplace_back(packet->data, packet->data + packet->length);
	EXPECT_EQ(now, (std::vector<Bytes>{{52}, {1}, {2}, {3}}));
	EXPECT_FLOAT_EQ(reader.GetNextReadTime(), 2.0f);
	// Due at 2.0 - 1.0 - 0.1 = 0.9.
	EXPECT_EQ(reader.GetData(0.91f)->data[0], 4);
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
		bytes.Record(0.0f, {52}).Record(1.0f, {5});
		bytes.header.teamCount = c.teamCount;
		bytes.header.playerCount = c.playerCount;
		bytes.header.winnerBytes = 1;
		// A trailer with one winner byte and one row count, too short for what most of the headers
		// above announce.
		bytes.Value(uint8_t(3)).Value(c.rowCount);
		CDemoReader reader(Put("stats.qdfz", bytes.Stream()), 0.0f);
		ASSERT_NE(reader.GetData(0.0f), nullptr);

		CLogCapture capture;
		reader.LoadStats();
		// The winner byte itself could be read, but statistics are taken as a whole or not at all.
		EXPECT_TRUE(reader.GetWinningAllyTeams().empty());
		EXPECT_TRUE(reader.GetPlayerStats().empty());
		EXPECT_TRUE(reader.GetTeamStats().empty());
		EXPECT_NE(capture.AllText().find("statistics do not fit"), std::string::npos);
		EXPECT_EQ(Drain(reader), std::vector<Bytes>{Bytes{5}}) << "playback goes on where it was";
	}
}

// The reader must open every replay the recorder may write; the inflation cap
// once stopped at half the recorder's limit.
TEST_F(DemoReaderTest, InflationCapAdmitsTheLargestRecording)
{
	EXPECT_GE(CGZFileHandler::GetMaxInflatedSize(), static_cast<int64_t>(CDemoRecorder::MaxStreamBytes));
}
