// The clock that the time profiler and the thread pool read: engine time in
// nanoseconds, with a forward skew that only tests move. Any thread. Unsynced:
// simulation code never reads clocks.
#pragma once

#include "System/Misc/TarnelTime.h"

#include <atomic>
#include <cstdint>

namespace profiler_clock {
/// Added to every reading; only tests move it, and only forwards.
inline std::atomic<std::int64_t> skewNs{0};

/// Engine time in nanoseconds; never jumps with the wall clock.
inline std::int64_t NowNs()
{
	return tarnel_time::GetTime().ToNanoSecsi() + skewNs.load(std::memory_order_relaxed);
}

/// Moves the clock forwards by ns, so that tests need not wait for time to pass.
inline void AdvanceForTests(std::int64_t ns)
{
	skewNs.fetch_add(ns, std::memory_order_relaxed);
}
} // namespace profiler_clock
