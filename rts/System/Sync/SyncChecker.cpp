#include "System/Sync/SyncChecker.h"

#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// The hash is compiled into this unit: the inputs outside the inline short paths
// (empty ones and texts) are small too, and skip the call into the shared library.
#define XXH_INLINE_ALL
#include <xxhash.h>

uint32_t CSyncChecker::g_checksum = 0;
uint32_t CSyncChecker::g_prevChecksum = 0;
int32_t CSyncChecker::inSyncedCode = 0;
uint32_t CSyncChecker::logs[HistorySize] = {};
uint32_t CSyncChecker::nextHistoryIndex = 0;
uint32_t CSyncChecker::logFrames[FrameHistorySize] = {};
uint32_t CSyncChecker::nextFrameIndex = 0;
uint64_t CSyncChecker::historyCount = 0;
uint64_t CSyncChecker::logFrameCounts[FrameHistorySize] = {};
uint64_t CSyncChecker::framesStarted = 0;
CSyncChecker::ThreadCheck CSyncChecker::threadCheck = nullptr;
CSyncChecker::SRecording CSyncChecker::recording;

namespace {
/// One thread's kept writes in one recording, one 64-bit word per write of up to 4 bytes:
/// the header (its size, the top bit set for a word) above the value's bytes. A longer
/// write's bytes follow its header in whole words. On lines of their own: the threads
/// grow them side by side. `used` is the owner's count at its last RecordedEnd.
struct alignas(ThreadPool::CacheLineBytes) SRecordLog {
	std::vector<uint64_t> words;
	std::size_t used = 0;
};
/// Two sets: the running recording's, and the last ended one's, which may still be fed.
std::array<std::array<SRecordLog, ThreadPool::MaxThreadSlots>, 2> recordLogs;
constexpr uint32_t WordBit = 0x80000000u;
/// The last ended recording's number; 0 before the first.
uint64_t sealedStamp = 0;

/// Where the calling thread writes its next kept word: valid while `stamp` is the running
/// recording's. Each thread's own, so a write reads no shared line but the flag.
struct SRecordCursor {
	uint64_t stamp = 0;
	uint64_t* at = nullptr;
	uint64_t* end = nullptr;
	SRecordLog* log = nullptr;
	/// Inside a FeedingScope.
	bool feeds = false;
};
thread_local SRecordCursor cursor;

std::size_t WordsOf(uint32_t size)
{
	return (size <= 4) ? 1 : 1 + (static_cast<std::size_t>(size) + 7) / 8;
}

/// Points the cursor at the calling thread's log of recording `stamp`, with room for `words`
/// more words; null when the thread has no slot.
[[gnu::noinline]] SRecordCursor* MakeRoom(uint64_t stamp, std::size_t words)
{
	SRecordCursor& c = cursor;
	if (c.stamp != stamp) {
		const int thread = ThreadPool::GetThreadNum();
		if (!ThreadPool::CheckThreadSlot(thread))
			return nullptr;
		c.log = &recordLogs[stamp & 1][static_cast<std::size_t>(thread)];
		c.log->used = 0;
		c.at = c.log->words.data();
		c.end = c.at + c.log->words.size();
		c.stamp = stamp;
	}
	if (static_cast<std::size_t>(c.end - c.at) < words) {
		std::vector<uint64_t>& w = c.log->words;
		const std::size_t used = static_cast<std::size_t>(c.at - w.data());
		w.resize(std::max<std::size_t>(4096, 2 * w.size() + words));
		c.at = w.data() + used;
		c.end = w.data() + w.size();
	}
	return &c;
}

/// The cursor of the calling thread with room for `words` more words, as MakeRoom.
SRecordCursor* CursorFor(uint64_t stamp, std::size_t words)
{
	SRecordCursor& c = cursor;
	if (c.stamp == stamp && static_cast<std::size_t>(c.end - c.at) >= words) [[likely]]
		return &c;
	return MakeRoom(stamp, words);
}
} // namespace

void CSyncChecker::BeginRecording()
{
	TARNEL_ASSERT_MSG(!recording.on && !ThreadPool::IsInMultiThreadedSection(),
	                  "sync recording: started twice or in a parallel section");
	// Each thread finds its log emptied at its first write (its cursor names an older recording).
	++recording.stamp;
	recording.on = true;
}

void CSyncChecker::EndRecording()
{
	TARNEL_ASSERT_MSG(!ThreadPool::IsInMultiThreadedSection(), "sync recording: ended in a parallel section");
	recording.on = false;
	sealedStamp = recording.stamp;
}

std::size_t CSyncChecker::RecordedEnd(int thread)
{
	TARNEL_ASSERT_MSG(thread == ThreadPool::GetThreadNum(), "sync recording: another thread's log end asked for");
	const SRecordCursor& c = cursor;
	if (!ThreadPool::CheckThreadSlot(thread) || c.stamp != recording.stamp || !recording.on)
		return 0;
	c.log->used = static_cast<std::size_t>(c.at - c.log->words.data());
	return c.log->used;
}

void CSyncChecker::RecordWord(uint32_t value)
{
	if (cursor.feeds) [[unlikely]] {
		debugSyncCheckThreading();
		FoldWord(value);
		return;
	}
	if (SRecordCursor* c = CursorFor(recording.stamp, 1))
		*c->at++ = (static_cast<uint64_t>(WordBit | 4u) << 32) | value;
}

void CSyncChecker::RecordBytes(const void* data, uint32_t size)
{
	if (cursor.feeds) [[unlikely]] {
		debugSyncCheckThreading();
		FoldBytes(data, size);
		return;
	}
	SRecordCursor* c = CursorFor(recording.stamp, WordsOf(size));
	if (c == nullptr)
		return;
	if (size == 4) {
		uint32_t v;
		std::memcpy(&v, data, sizeof(v));
		*c->at++ = (static_cast<uint64_t>(4u) << 32) | v;
		return;
	}
	if (size < 4) {
		uint32_t v = 0;
		if (size != 0)
			std::memcpy(&v, data, size);
		*c->at++ = (static_cast<uint64_t>(size) << 32) | v;
		return;
	}
	*c->at++ = static_cast<uint64_t>(size) << 32;
	const std::size_t words = WordsOf(size) - 1;
	c->at[words - 1] = 0;
	std::memcpy(c->at, data, size);
	c->at += words;
}

void CSyncChecker::FeedRecorded(int thread, std::size_t begin, std::size_t end)
{
	TARNEL_ASSERT_MSG(sealedStamp != 0, "sync recording: fed before any recording ended");
	debugSyncCheckThreading();
	if (!ThreadPool::CheckThreadSlot(thread))
		return;
	const SRecordLog& log = recordLogs[sealedStamp & 1][static_cast<std::size_t>(thread)];
	TARNEL_ASSERT_MSG(begin <= end && end <= log.used, "sync recording: a span outside its log");
	const uint64_t* w = log.words.data();
	// The checksum, the history's next slot and its count stay in registers: the feed runs on
	// the simulation thread while the pool waits for it or runs other work, and each value's
	// hash waits for the one before, so the feed's time is that chain's length. Every size
	// takes its inline path; only inputs above 16 bytes call the library.
	uint32_t* const history = logs;
	uint32_t sum = g_checksum;
	uint32_t next = nextHistoryIndex;
	uint64_t count = historyCount;
	for (std::size_t at = begin; at < end;) {
		const uint64_t e = w[at++];
		const uint32_t header = static_cast<uint32_t>(e >> 32);
		const uint32_t value = static_cast<uint32_t>(e);
		if (header == 4u) {
			// FoldBytes of 4 bytes.
			sum = static_cast<uint32_t>(SyncHash::Hash4Seed32(value, sum));
		} else if (header == (WordBit | 4u)) {
			// FoldWord.
			const uint32_t h = static_cast<uint32_t>(SyncHash::Hash4To8(value, value, 4, 0));
			sum ^= h + 0x9E3779B9u + (sum << 6) + (sum >> 2);
		} else if (header < 4u) {
			// The value's low bytes are the input's.
			sum = static_cast<uint32_t>(SyncHash::Tiny(&value, header, sum));
		} else {
			const uint32_t size = header & ~WordBit;
			sum =
			    (size <= 16) ? static_cast<uint32_t>(SyncHash::Short(w + at, size, sum)) : HashOther(w + at, size, sum);
			at += WordsOf(size) - 1;
		}
		history[next] = sum;
		next = (next + 1 == HistorySize) ? 0 : next + 1;
		++count;
	}
	g_checksum = sum;
	nextHistoryIndex = next;
	historyCount = count;
}

CSyncChecker::FeedingScope::FeedingScope()
{
	TARNEL_ASSERT_MSG(!cursor.feeds && !ThreadPool::IsInMultiThreadedSection(),
	                  "sync feeding: nested, or in a parallel section");
	cursor.feeds = true;
}

CSyncChecker::FeedingScope::~FeedingScope()
{
	cursor.feeds = false;
}

void CSyncChecker::NewFrame()
{
	g_checksum = ResetChecksum;
	Log(g_checksum);
}

uint32_t CSyncChecker::HashOther(const void* data, uint32_t size, uint32_t seed)
{
	return static_cast<uint32_t>(XXH3_64bits_withSeed(data, size, seed));
}

void CSyncChecker::NewGameFrame()
{
	logFrames[nextFrameIndex] = nextHistoryIndex;
	logFrameCounts[nextFrameIndex] = historyCount;
	nextFrameIndex = (nextFrameIndex + 1 == FrameHistorySize) ? 0 : nextFrameIndex + 1;
	++framesStarted;
}

void CSyncChecker::LogHistory()
{
	Log(g_checksum);
}

std::optional<SyncFrameHistory> CSyncChecker::GetFrameHistory(uint32_t framesBack)
{
	// 0 would read the current, unfinished frame; 1000 and more would read slots
	// that already hold newer frames (or, as a wrapped negative, outside the ring).
	if (framesBack == 0 || framesBack >= FrameHistorySize || framesBack >= framesStarted)
		return std::nullopt;
	int32_t b = static_cast<int32_t>(nextFrameIndex) - static_cast<int32_t>(framesBack);
	if (b < 0)
		b += FrameHistorySize;
	const int32_t before = (b == 0) ? FrameHistorySize - 1 : b - 1;
	// A frame that wrote more than the ring holds, or whose slots newer frames took
	// over, would hand out newer values as its own.
	if (historyCount - logFrameCounts[before] > HistorySize)
		return std::nullopt;
	return SyncFrameHistory{logs, logFrames[b], logFrames[before]};
}

void CSyncChecker::ReportWrongThread()
{
	Assert::Fail("CSyncChecker::threadCheck()", __FILE__, __LINE__,
	             "a synced value was written from a pool thread or inside a parallel section");
}
