// The clock that the time profiler and the thread pool read: engine time in
// nanoseconds, with a forward skew that only tests move; and the tick count of
// the always-on timers, the cheapest monotonic source there is. Any thread.
// Unsynced: simulation code never reads clocks.
#pragma once

#include "System/Misc/TarnelTime.h"

#include <atomic>
#include <cstdint>

namespace profiler_clock {
namespace detail {
	/// Whether Ticks reads the processor's cycle counter; set once before main.
	extern const bool cycleCounter;
} // namespace detail

/// A count that only moves forwards, at a constant rate: the processor's cycle
/// counter where it runs at one rate in every power state and on every core (an
/// invariant counter), else steady nanoseconds. Only differences mean anything,
/// converted by TicksToNs; the test skew and freeze do not apply.
inline std::int64_t Ticks()
{
#if defined(__x86_64__) || defined(__i386__)
	if (detail::cycleCounter)
		return static_cast<std::int64_t>(__builtin_ia32_rdtsc());
#endif
	return tarnel_clock::GetTicks();
}

/// Nanoseconds of a difference of Ticks, by the rate measured against the steady
/// clock since start-up (the first call may wait up to 2 ms for that span).
std::int64_t TicksToNs(std::int64_t ticks);

/// Added to every reading; only tests move it, and only forwards.
inline std::atomic<std::int64_t> skewNs{0};
/// While not negative, the reading that stands in for engine time (tests only).
inline std::atomic<std::int64_t> frozenNs{-1};

/// Engine time in nanoseconds; never jumps with the wall clock.
inline std::int64_t NowNs()
{
	const std::int64_t frozen = frozenNs.load(std::memory_order_relaxed);
	const std::int64_t base = (frozen >= 0) ? frozen : tarnel_time::GetTime().ToNanoSecsi();
	return base + skewNs.load(std::memory_order_relaxed);
}

/// Stops the clock at its current reading, or lets it run again, so that a
/// test's intervals are exactly what it advanced however loaded the machine is.
inline void FreezeForTests(bool freeze)
{
	frozenNs.store(freeze ? tarnel_time::GetTime().ToNanoSecsi() : -1, std::memory_order_relaxed);
}

/// Moves the clock forwards by ns, so that tests need not wait for time to pass.
inline void AdvanceForTests(std::int64_t ns)
{
	skewNs.fetch_add(ns, std::memory_order_relaxed);
}
} // namespace profiler_clock
