#include "System/Sync/SyncChecker.h"

#include "System/TarnelAssert.h"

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
