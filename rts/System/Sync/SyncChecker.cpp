#include "System/Sync/SyncChecker.h"

#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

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
bool CSyncChecker::recording = false;

namespace {
/// One thread's kept writes: per write a 32-bit header (its size, the top bit set for a
/// word) and its bytes. On lines of their own: the threads grow them side by side.
struct alignas(ThreadPool::CacheLineBytes) SRecordLog {
	std::vector<uint8_t> bytes;
};
std::array<SRecordLog, ThreadPool::MaxThreadSlots> recordLogs;
constexpr uint32_t WordBit = 0x80000000u;
} // namespace

void CSyncChecker::BeginRecording()
{
	TARNEL_ASSERT_MSG(!recording && !ThreadPool::IsInMultiThreadedSection(),
	                  "sync recording: started twice or in a parallel section");
	for (SRecordLog& l : recordLogs)
		l.bytes.clear();
	recording = true;
}

void CSyncChecker::EndRecording()
{
	TARNEL_ASSERT_MSG(!ThreadPool::IsInMultiThreadedSection(), "sync recording: ended in a parallel section");
	recording = false;
}

std::size_t CSyncChecker::RecordedEnd(int thread)
{
	return ThreadPool::CheckThreadSlot(thread) ? recordLogs[static_cast<std::size_t>(thread)].bytes.size() : 0;
}

void CSyncChecker::Record(const void* data, uint32_t size, bool word)
{
	const int thread = ThreadPool::GetThreadNum();
	if (!ThreadPool::CheckThreadSlot(thread))
		return;
	std::vector<uint8_t>& b = recordLogs[static_cast<std::size_t>(thread)].bytes;
	const uint32_t header = size | (word ? WordBit : 0u);
	const std::size_t at = b.size();
	b.resize(at + sizeof(header) + size);
	std::memcpy(b.data() + at, &header, sizeof(header));
	if (size != 0)
		std::memcpy(b.data() + at + sizeof(header), data, size);
}

void CSyncChecker::FeedRecorded(int thread, std::size_t begin, std::size_t end)
{
	TARNEL_ASSERT_MSG(!recording, "sync recording: fed while still recording");
	if (!ThreadPool::CheckThreadSlot(thread))
		return;
	const std::vector<uint8_t>& b = recordLogs[static_cast<std::size_t>(thread)].bytes;
	TARNEL_ASSERT_MSG(begin <= end && end <= b.size(), "sync recording: a span outside its log");
	for (std::size_t at = begin; at + sizeof(uint32_t) <= end;) {
		uint32_t header;
		std::memcpy(&header, b.data() + at, sizeof(header));
		at += sizeof(header);
		const uint32_t size = header & ~WordBit;
		if ((header & WordBit) != 0) {
			uint32_t value;
			std::memcpy(&value, b.data() + at, sizeof(value));
			Sync(value);
		} else {
			Sync(b.data() + at, size);
		}
		at += size;
	}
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
