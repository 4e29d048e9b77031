// CSyncChecker: the running 32-bit sync checksum over every synced value write,
// with a history ring of every intermediate checksum and a ring of frame starts
// so that the values of one recent frame can be dumped after a desync.
// Static state for the whole process, never freed; used from the thread that
// runs the simulation only (no locks). Synced: the order of calls matters.
#pragma once

#include <cstdint>
#include <optional>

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
	static void Sync(uint32_t value);
	/// Folds size bytes at data in (the old checksum is the hash seed), then logs it.
	static void Sync(const void* data, uint32_t size);
	/// Records where the current simulation frame's values start in the history.
	static void NewGameFrame();
	/// Logs the current checksum without changing it.
	static void LogHistory();
	/// The values of the frame framesBack frames before the current one. Only 1 to
	/// 999 frames back are held; other values (the count may come from a peer) give
	/// nothing.
	[[nodiscard]] static std::optional<SyncFrameHistory> GetFrameHistory(uint32_t framesBack);
	/// Hook for checking the calling thread; does nothing in this build.
	static void debugSyncCheckThreading() {}

	static uint32_t g_checksum;
	static uint32_t g_prevChecksum;
	/// Above zero while synced code runs.
	static int32_t inSyncedCode;
	static uint32_t logs[HistorySize];
	static uint32_t nextHistoryIndex;
	static uint32_t logFrames[FrameHistorySize];
	static uint32_t nextFrameIndex;

private:
	static void Log(uint32_t checksum)
	{
		logs[nextHistoryIndex] = checksum;
		nextHistoryIndex = (nextHistoryIndex + 1 == HistorySize) ? 0 : nextHistoryIndex + 1;
	}
};
