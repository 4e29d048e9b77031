// The clock that the time profiler and the thread pool read: nanoseconds of
// the monotonic clock since the process first asked. Any thread. Unsynced:
// simulation code never reads clocks.
#pragma once

#include <chrono>
#include <cstdint>

namespace profiler_clock {
/// Nanoseconds since the first call in this process; never jumps with the wall clock.
inline std::int64_t NowNs()
{
	using Clock = std::chrono::steady_clock;
	static const Clock::time_point startRef = Clock::now();
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - startRef).count();
}
} // namespace profiler_clock
