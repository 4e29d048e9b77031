// CSyncChecker: the running 32-bit sync checksum over every synced value write,
// with a history ring of every intermediate checksum and a ring of frame starts
// so that the values of one recent frame can be dumped after a desync.
// Static state for the whole process, never freed; used from the thread that
// runs the simulation only, outside parallel sections (no locks; debug and
// sanitizer builds assert it). Synced: the order of calls matters.
#pragma once

#include "System/Sync/SyncHash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
/// Whether every synced write checks its thread (debug and sanitizer builds).
inline constexpr bool SyncThreadChecks = true;
#else
inline constexpr bool SyncThreadChecks = false;
#endif

/// The history slots of one frame: logs[beginIndex] up to, not including,
/// logs[endIndex], wrapping at CSyncChecker::HistorySize.
struct SyncFrameHistory {
	const uint32_t* logs;
	uint32_t endIndex;
	uint32_t beginIndex;
};

class CSyncChecker {
public:
	static constexpr uint32_t HistorySize = 2500000;
	static constexpr uint32_t FrameHistorySize = 1000;
	static constexpr uint32_t ResetChecksum = 0xFADE1EAF;

	/// Starts a checksum period at 0xFADE1EAF and logs it.
	static void NewFrame();
	/// Folds a 32-bit value in, then logs the new checksum.
	static void Sync(uint32_t value)
	{
		if (recording.on) [[unlikely]] {
			RecordWord(value);
			return;
		}
		debugSyncCheckThreading();
		FoldWord(value);
	}
	/// Folds size bytes at data in (the old checksum is the hash seed), then logs it.
	/// Inline, so that where the size is a constant (a single value of 4, 8 or 12 bytes,
	/// the common feed) the hash takes its one short path without a length dispatch.
	static void Sync(const void* data, uint32_t size)
	{
		if (recording.on) [[unlikely]] {
			RecordBytes(data, size);
			return;
		}
		debugSyncCheckThreading();
		FoldBytes(data, size);
	}
	/// From here to EndRecording, every synced write of every thread is kept in that
	/// thread's own log instead of being folded in, so that work whose writes touch only
	/// its own objects may run on the pool: the simulation thread then feeds each piece's
	/// writes (FeedRecorded) in the order the pieces had when run one after the other.
	/// Simulation thread, outside parallel sections; the logs start empty. The logs of
	/// the recording before stay readable for FeedRecorded meanwhile, so that they may be
	/// fed while the pool runs the next piece of work (see FeedingScope).
	static void BeginRecording();
	static void EndRecording();
	/// Where the next write of thread `thread`, the calling thread, goes in its log of the
	/// running recording: a piece of work notes it before and after it runs.
	static std::size_t RecordedEnd(int thread);
	/// Folds in, in their order, the writes that thread `thread` kept in [begin, end) of its
	/// log of the last ended recording. Simulation thread, outside parallel sections; while
	/// a later recording runs too.
	static void FeedRecorded(int thread, std::size_t begin, std::size_t end);
	/// For its lifetime, the simulation thread's own writes fold in at once, after what it
	/// fed, while a recording runs and the pool's threads keep theirs: the serial work
	/// between two recorded ones may then run while the pool already runs the second.
	/// Outside parallel sections; the thread must not run pool work meanwhile (waiting for
	/// a loop helps with its steps), as those writes would then fold in out of their order.
	class FeedingScope {
	public:
		FeedingScope();
		~FeedingScope();
		FeedingScope(const FeedingScope&) = delete;
		FeedingScope& operator=(const FeedingScope&) = delete;
	};

	/// Records where the current simulation frame's values start in the history.
	static void NewGameFrame();
	/// Logs the current checksum without changing it.
	static void LogHistory();
	/// The values of the frame framesBack frames before the current one. Not available
	/// (nothing) for the current frame, for a frame the frame ring does not hold (1 to
	/// 999 frames back, and only frames that were recorded), and for a frame whose
	/// values later writes overwrote in the history ring. The count may come from a peer.
	[[nodiscard]] static std::optional<SyncFrameHistory> GetFrameHistory(uint32_t framesBack);

	/// Whether the calling thread may write synced values now.
	using ThreadCheck = bool (*)();
	/// Installs the check that debug and sanitizer builds run on every write (the
	/// thread pool installs its own at start-up); null turns it off.
	static void SetThreadCheck(ThreadCheck check) { threadCheck = check; }
	/// In debug and sanitizer builds, asserts that the installed check passes: synced
	/// values are written from the simulation thread outside parallel sections, where
	/// the order of writes is the same on every machine. Nothing in other builds.
	static void debugSyncCheckThreading()
	{
		if constexpr (SyncThreadChecks) {
			if (threadCheck != nullptr && !threadCheck()) [[unlikely]]
				ReportWrongThread();
		}
	}

	static uint32_t g_checksum;
	static uint32_t g_prevChecksum;
	/// Above zero while synced code runs.
	static int32_t inSyncedCode;
	static uint32_t logs[HistorySize];
	static uint32_t nextHistoryIndex;
	static uint32_t logFrames[FrameHistorySize];
	static uint32_t nextFrameIndex;
	/// Values logged since start-up; a frame's values are intact while fewer than
	/// HistorySize values were logged after its first one.
	static uint64_t historyCount;
	/// historyCount at each frame start, beside logFrames.
	static uint64_t logFrameCounts[FrameHistorySize];
	/// NewGameFrame calls since start-up.
	static uint64_t framesStarted;

private:
	/// Whether a recording runs (between BeginRecording and EndRecording) and its number, from
	/// 1. On a line of their own: every write of every thread reads them, while the simulation
	/// thread may be feeding the checksum and the history.
	struct alignas(64) SRecording {
		bool on = false;
		uint64_t stamp = 0;
	};
	static SRecording recording;
	/// Keeps a write in the calling thread's log.
	static void RecordWord(uint32_t value);
	static void RecordBytes(const void* data, uint32_t size);

	static void FoldWord(uint32_t value)
	{
		const uint32_t h = static_cast<uint32_t>(SyncHash::Hash4To8(value, value, 4, 0));
		g_checksum ^= h + 0x9E3779B9u + (g_checksum << 6) + (g_checksum >> 2);
		Log(g_checksum);
	}
	static void FoldBytes(const void* data, uint32_t size)
	{
		if (size == 4) {
			uint32_t v;
			std::memcpy(&v, data, sizeof(v));
			g_checksum = static_cast<uint32_t>(SyncHash::Hash4Seed32(v, g_checksum));
		} else if (size >= 4 && size <= 16) {
			g_checksum = static_cast<uint32_t>(SyncHash::Short(data, size, g_checksum));
		} else if (size < 4) {
			g_checksum = static_cast<uint32_t>(SyncHash::Tiny(data, size, g_checksum));
		} else {
			g_checksum = HashOther(data, size, g_checksum);
		}
		Log(g_checksum);
	}
	static void Log(uint32_t checksum)
	{
		logs[nextHistoryIndex] = checksum;
		nextHistoryIndex = (nextHistoryIndex + 1 == HistorySize) ? 0 : nextHistoryIndex + 1;
		++historyCount;
	}
	/// The seeded hash of inputs above 16 bytes.
	static uint32_t HashOther(const void* data, uint32_t size, uint32_t seed);
	static void ReportWrongThread();

	static ThreadCheck threadCheck;
};
