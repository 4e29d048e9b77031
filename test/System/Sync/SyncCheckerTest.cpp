// CSyncChecker: checksum values, the history ring and the frame ring, including
// wrap-around and the refusal of frames the rings cannot answer; writes kept on pool
// threads and fed afterwards.
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

// The library as the oracle, compiled in.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>
#include <cstring>
#include <vector>

namespace {
// Puts the rings at chosen positions for one test; the checker is process-wide.
class SyncCheckerTest : public testing::Test {
protected:
	void SetUp() override
	{
		CSyncChecker::nextHistoryIndex = 0;
		CSyncChecker::nextFrameIndex = 0;
		CSyncChecker::historyCount = 0;
		CSyncChecker::framesStarted = 0;
		CSyncChecker::NewFrame();
	}

	// The values of a frame in history order, wrapping at the ring's end.
	static std::vector<uint32_t> Values(const SyncFrameHistory& h)
	{
		std::vector<uint32_t> out;
		for (uint32_t i = h.beginIndex; i != h.endIndex; i = (i + 1) % CSyncChecker::HistorySize)
			out.push_back(h.logs[i]);
		return out;
	}
};

TEST_F(SyncCheckerTest, NewFrameResetsAndLogsTheStartValue)
{
	CSyncChecker::Sync(42u);
	CSyncChecker::NewFrame();
	EXPECT_EQ(0xFADE1EAFu, CSyncChecker::g_checksum);
	EXPECT_EQ(0xFADE1EAFu, CSyncChecker::logs[CSyncChecker::nextHistoryIndex - 1]);
}

// Expected values from the xxHash library's own XXH3 with the folding rules:
// value overload c ^= h + 0x9E3779B9 + (c << 6) + (c >> 2), byte overload seeded.
TEST_F(SyncCheckerTest, KnownChecksumsAfterFoldingValues)
{
	static constexpr uint32_t one = 1;
	static constexpr float unit = 1.0f;
	struct Case {
		void (*fold)();
		uint32_t expected;
		const char* why;
	} cases[] = {
	    {[] { CSyncChecker::Sync(1u); }, 0xD1931A83u, "value overload"},
	    {[] { CSyncChecker::Sync(&one, sizeof(one)); }, 0x46FD8E89u, "byte overload of the same 4 bytes differs"},
	    {[] { CSyncChecker::Sync(&one, 0); }, 0x16660996u, "empty input still reseeds the checksum"},
	    {[] {
		     CSyncChecker::Sync(&unit, sizeof(unit));
		     CSyncChecker::Sync(12345u);
		     CSyncChecker::Sync("hello", 5);
	     },
	     0x005C9D7Cu, "a mixed sequence"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CSyncChecker::NewFrame();
		c.fold();
		EXPECT_EQ(c.expected, CSyncChecker::g_checksum);
		EXPECT_EQ(c.expected, CSyncChecker::logs[CSyncChecker::nextHistoryIndex - 1]);
	}
}

// Every length through the inline short paths and the library path for the rest,
// chained: each checksum is the library's XXH3 of the bytes seeded with the last one.
TEST_F(SyncCheckerTest, ByteFeedsOfEveryLengthChainAsTheLibraryHash)
{
	// Inputs from the second byte on, so that the word reads are unaligned.
	std::array<unsigned char, 41> bytes = {};
	for (std::size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = static_cast<unsigned char>(i * 37 + 11);
	uint32_t expected = CSyncChecker::g_checksum;
	for (uint32_t size = 0; size < bytes.size(); ++size) {
		SCOPED_TRACE(testing::Message() << "size " << size);
		expected = static_cast<uint32_t>(XXH3_64bits_withSeed(bytes.data() + 1, size, expected));
		CSyncChecker::Sync(bytes.data() + 1, size);
		ASSERT_EQ(expected, CSyncChecker::g_checksum);
		ASSERT_EQ(expected, CSyncChecker::logs[CSyncChecker::nextHistoryIndex - 1]);
	}
}

TEST_F(SyncCheckerTest, LogHistoryRepeatsTheChecksumWithoutChangingIt)
{
	CSyncChecker::Sync(7u);
	const uint32_t c = CSyncChecker::g_checksum;
	const uint32_t before = CSyncChecker::nextHistoryIndex;
	CSyncChecker::LogHistory();
	EXPECT_EQ(c, CSyncChecker::g_checksum);
	EXPECT_EQ(before + 1, CSyncChecker::nextHistoryIndex);
	EXPECT_EQ(c, CSyncChecker::logs[before]);
}

TEST_F(SyncCheckerTest, FrameHistoryReturnsThePreviousFramesValues)
{
	CSyncChecker::NewGameFrame();
	CSyncChecker::Sync(1u);
	CSyncChecker::Sync(2u);
	const std::vector<uint32_t> frame1 = {CSyncChecker::logs[1], CSyncChecker::logs[2]};
	CSyncChecker::NewGameFrame();
	CSyncChecker::Sync(3u);
	CSyncChecker::NewGameFrame();

	const auto previous = CSyncChecker::GetFrameHistory(2);
	ASSERT_TRUE(previous.has_value());
	EXPECT_EQ(frame1, Values(*previous));
	const auto last = CSyncChecker::GetFrameHistory(1);
	ASSERT_TRUE(last.has_value());
	EXPECT_EQ(1u, Values(*last).size());
}

TEST_F(SyncCheckerTest, FrameHistoryRefusesFramesTheRingCannotHold)
{
	for (int i = 0; i < 5; i++)
		CSyncChecker::NewGameFrame();
	EXPECT_TRUE(CSyncChecker::GetFrameHistory(4).has_value()) << "the first recorded frame";
	EXPECT_FALSE(CSyncChecker::GetFrameHistory(5).has_value()) << "a frame before the first one was never recorded";

	for (int i = 0; i < 1000; i++)
		CSyncChecker::NewGameFrame();
	struct Case {
		uint32_t framesBack;
		bool answered;
		const char* why;
	} cases[] = {
	    {0, false, "the current frame is not finished"},
	    {1, true, "the previous frame"},
	    {999, true, "the oldest frame the ring holds"},
	    {1000, false, "the begin slot already holds the current frame"},
	    {static_cast<uint32_t>(-3), false, "a wanted frame after the current one (negative difference)"},
	    {0xFFFFFFFFu, false, "a peer's out-of-range value"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.answered, CSyncChecker::GetFrameHistory(c.framesBack).has_value());
	}
}

// A frame's values stay available only while no later value has taken one of
// their slots: otherwise a desync dump would show newer values as the frame's.
TEST_F(SyncCheckerTest, FramesWhoseValuesWereOverwrittenAreNotAvailable)
{
	const auto logValues = [](uint32_t n) {
		for (uint32_t i = 0; i < n; i++)
			CSyncChecker::LogHistory();
	};
	constexpr uint32_t Size = CSyncChecker::HistorySize;
	struct Case {
		uint32_t olderFrameValues;
		uint32_t newerFrameValues;
		bool olderAvailable;
		bool newerAvailable;
		const char* why;
	} cases[] = {
	    {10, Size - 10, true, true, "both frames fill the ring exactly"},
	    {10, Size - 9, false, true, "the newer frame took the older frame's first slot"},
	    {10, Size + 5, false, false, "the newer frame alone wrote more than the ring holds"},
	    {Size + 1, 3, false, true, "the older frame wrote more than the ring holds"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CSyncChecker::NewGameFrame();
		logValues(c.olderFrameValues);
		CSyncChecker::NewGameFrame();
		logValues(c.newerFrameValues);
		CSyncChecker::NewGameFrame();

		const auto older = CSyncChecker::GetFrameHistory(2);
		const auto newer = CSyncChecker::GetFrameHistory(1);
		EXPECT_EQ(c.olderAvailable, older.has_value());
		EXPECT_EQ(c.newerAvailable, newer.has_value());
		if (older) {
			EXPECT_EQ(c.olderFrameValues, Values(*older).size());
		}
		if (newer) {
			EXPECT_EQ(c.newerFrameValues % Size, Values(*newer).size());
		}
	}
}

TEST_F(SyncCheckerTest, FrameAcrossTheHistoryEndWrapsToTheStart)
{
	CSyncChecker::nextHistoryIndex = CSyncChecker::HistorySize - 2;
	CSyncChecker::NewGameFrame();
	for (uint32_t v = 10; v < 14; v++)
		CSyncChecker::Sync(v);
	EXPECT_EQ(2u, CSyncChecker::nextHistoryIndex);
	CSyncChecker::NewGameFrame();
	const auto h = CSyncChecker::GetFrameHistory(1);
	ASSERT_TRUE(h.has_value());
	EXPECT_EQ(CSyncChecker::HistorySize - 2, h->beginIndex);
	EXPECT_EQ(2u, h->endIndex);
	EXPECT_EQ(4u, Values(*h).size());
	EXPECT_EQ(CSyncChecker::g_checksum, Values(*h).back());
}

TEST_F(SyncCheckerTest, FrameRingWrapsAfterAThousandFrames)
{
	CSyncChecker::nextFrameIndex = CSyncChecker::FrameHistorySize - 1;
	CSyncChecker::NewGameFrame();
	EXPECT_EQ(0u, CSyncChecker::nextFrameIndex);
	CSyncChecker::Sync(5u);
	CSyncChecker::NewGameFrame();
	const auto h = CSyncChecker::GetFrameHistory(1);
	ASSERT_TRUE(h.has_value());
	EXPECT_EQ(std::vector<uint32_t>{CSyncChecker::g_checksum}, Values(*h));
}

/// Piece p's writes: both overloads, sizes on each side of the hash's short path and of
/// the kept logs' word boundaries (1 to 40 bytes) and an empty one, with values that
/// differ from piece to piece.
void WritePiece(int p)
{
	std::array<unsigned char, 40> bytes = {};
	for (std::size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = static_cast<unsigned char>(p * 31 + static_cast<int>(i) * 7);
	const short heading = static_cast<short>(p * 977);
	CSyncChecker::Sync(static_cast<uint32_t>(p) * 2654435761u);
	CSyncChecker::Sync(&heading, sizeof(heading));
	for (const uint32_t size : {4u, 1u, 3u, 8u, 9u, 12u, 16u, 17u, 0u, 40u})
		CSyncChecker::Sync(bytes.data(), size);
	if (p % 3 == 0)
		CSyncChecker::Sync(bytes.data() + 1, 5);
}

TEST_F(SyncCheckerTest, WritesKeptOnPoolThreadsFeedAsIfMadeInTheOrderGiven)
{
	constexpr int Pieces = 200;
	// The order the pieces would have run in one after the other: not the pool's.
	std::vector<int> order;
	for (int p = Pieces; p-- > 0;)
		order.push_back((p * 7) % Pieces);
	const uint32_t start = CSyncChecker::g_checksum;
	for (const int p : order)
		WritePiece(p);
	const uint32_t expected = CSyncChecker::g_checksum;
	const uint64_t expectedCount = CSyncChecker::historyCount;
	std::vector<uint32_t> expectedLogs(CSyncChecker::logs + 1, CSyncChecker::logs + CSyncChecker::nextHistoryIndex);

	for (const int threads : {1, 4}) {
		SCOPED_TRACE(testing::Message() << threads << " threads");
		SetUp();
		ThreadPool::SetThreadCount(threads);
		struct Span {
			int thread;
			std::size_t begin, end;
		};
		std::vector<Span> spans(Pieces);
		CSyncChecker::BeginRecording();
		for_mt(0, Pieces, [&spans](int p) {
			const int t = ThreadPool::GetThreadNum();
			const std::size_t begin = CSyncChecker::RecordedEnd(t);
			WritePiece(p);
			spans[static_cast<std::size_t>(p)] = {t, begin, CSyncChecker::RecordedEnd(t)};
		});
		CSyncChecker::EndRecording();
		// Nothing reached the checksum while the writes were kept.
		ASSERT_EQ(start, CSyncChecker::g_checksum);
		ASSERT_EQ(1u, CSyncChecker::historyCount);
		for (const int p : order) {
			const Span& s = spans[static_cast<std::size_t>(p)];
			CSyncChecker::FeedRecorded(s.thread, s.begin, s.end);
		}
		EXPECT_EQ(expected, CSyncChecker::g_checksum);
		EXPECT_EQ(expectedCount, CSyncChecker::historyCount);
		EXPECT_EQ(expectedLogs,
		          std::vector<uint32_t>(CSyncChecker::logs + 1, CSyncChecker::logs + CSyncChecker::nextHistoryIndex));
		// Writes after the recording fold in at once again.
		const uint32_t before = CSyncChecker::g_checksum;
		CSyncChecker::Sync(7u);
		EXPECT_NE(before, CSyncChecker::g_checksum);
	}
	ThreadPool::SetThreadCount(1);
}

// Two recordings in a row: the simulation thread feeds the first's writes and makes writes of
// its own while the pool records the second's, then feeds those. The checksum, the count and
// the history must be those of the serial order: the first's pieces, its own writes, the second's.
TEST_F(SyncCheckerTest, WritesFedWhileTheNextRecordingRunsComeOutInTheSerialOrder)
{
	constexpr int Pieces = 120;
	const auto order = [](int p) { return (p * 7) % Pieces; };
	const auto ownWrites = [] {
		for (uint32_t v = 0; v < 50; ++v)
			CSyncChecker::Sync(v * 40503u);
		const short heading = 1234;
		CSyncChecker::Sync(&heading, sizeof(heading));
	};
	for (int p = 0; p < Pieces; ++p)
		WritePiece(order(p));
	ownWrites();
	const uint32_t expectedMid = CSyncChecker::g_checksum;
	const uint64_t expectedMidCount = CSyncChecker::historyCount;
	for (int p = 0; p < Pieces; ++p)
		WritePiece(Pieces + order(p));
	const uint32_t expected = CSyncChecker::g_checksum;
	const uint64_t expectedCount = CSyncChecker::historyCount;
	std::vector<uint32_t> expectedLogs(CSyncChecker::logs + 1, CSyncChecker::logs + CSyncChecker::nextHistoryIndex);

	for (const int threads : {1, 2, 4}) {
		SCOPED_TRACE(testing::Message() << threads << " threads");
		SetUp();
		ThreadPool::SetThreadCount(threads);
		struct Span {
			int thread;
			std::size_t begin, end;
		};
		std::vector<Span> first(Pieces);
		std::vector<Span> second(Pieces);
		const auto record = [](std::vector<Span>& spans, int base) {
			return [&spans, base](int p) {
				const int t = ThreadPool::GetThreadNum();
				const std::size_t begin = CSyncChecker::RecordedEnd(t);
				WritePiece(base + p);
				spans[static_cast<std::size_t>(p)] = {t, begin, CSyncChecker::RecordedEnd(t)};
			};
		};
		const auto feed = [&order](const std::vector<Span>& spans) {
			for (int p = 0; p < Pieces; ++p) {
				const Span& s = spans[static_cast<std::size_t>(order(p))];
				CSyncChecker::FeedRecorded(s.thread, s.begin, s.end);
			}
		};
		CSyncChecker::BeginRecording();
		for_mt(0, Pieces, record(first, 0));
		CSyncChecker::EndRecording();
		CSyncChecker::BeginRecording();
		uint32_t checksumWhileFed = 0;
		uint64_t countWhileFed = 0;
		for_mt_meanwhile(0, Pieces, record(second, Pieces), [&] {
			const CSyncChecker::FeedingScope feeding;
			feed(first);
			ownWrites();
			checksumWhileFed = CSyncChecker::g_checksum;
			countWhileFed = CSyncChecker::historyCount;
		});
		CSyncChecker::EndRecording();
		// Only the first recording and the simulation thread's own writes were folded in meanwhile.
		EXPECT_EQ(expectedMid, checksumWhileFed);
		EXPECT_EQ(expectedMidCount, countWhileFed);
		feed(second);
		EXPECT_EQ(expected, CSyncChecker::g_checksum);
		EXPECT_EQ(expectedCount, CSyncChecker::historyCount);
		EXPECT_EQ(expectedLogs,
		          std::vector<uint32_t>(CSyncChecker::logs + 1, CSyncChecker::logs + CSyncChecker::nextHistoryIndex));
	}
	ThreadPool::SetThreadCount(1);
}
} // namespace
