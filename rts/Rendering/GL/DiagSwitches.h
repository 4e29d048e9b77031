// Switches for measuring how the driver and the presentation path behave: a
// mask of submission and presentation changes, set from one environment
// variable per switch or cycled by a schedule of cells (TARNEL_DIAG_CELLS)
// that logs frame statistics per cell. Process-wide plain values; written and
// read only on the thread that holds the GL context. Unsynced.
#pragma once

#include <chrono>
#include <cstdint>

namespace DiagSwitches {
/// Bit numbers of the switches in currentMask.
enum Switch : unsigned {
	Narrow = 0,
	Normalise = 1,
	NoFlush = 2,
	NoPresent = 3,
	Finish = 4,
	Throttle = 5,
	ListFlush = 6,
};

/// The switches in force; test with `currentMask & (1u << NoPresent)`.
extern std::uint32_t currentMask;
/// Submission counters, reset at each cell change of the schedule.
extern std::uint64_t fboBinds;
extern std::uint64_t batches;
extern std::uint64_t luaVerts;

inline bool IsOn(Switch s)
{
	return (currentMask & (1u << s)) != 0;
}

/// Called once per presented frame with the previous frame's GPU time in ms, -1 without one.
void FramePresented(double gpuMillis);
/// FramePresented at the given clock reading.
void FramePresentedAt(double gpuMillis, std::chrono::steady_clock::time_point now);
/// The current cell's name; null without cells.
const char* CellName();

/// Reads the environment again and starts over (schedule, mask, counters, first-frame
/// report). Runs during static initialisation; tests call it after changing the environment.
void Reset();
} // namespace DiagSwitches
