/*
 * Measures present rates and computes the wait that keeps presents a fixed interval apart.
 * WaitBefore does not move the reference time after its first call; the caller sleeps, presents,
 * then reports through Presented.
 */
#include "Rendering/FramePacing.h"

#include "System/Log/ILog.h"

#include <cerrno>
#include <ctime>

void CFpsLog::Count(Clock::time_point now)
{
	if (periodSecs <= 0)
		return;
	if (!started) {
		started = true;
		periodStart = now;
	}
	presents++;
	const double elapsed = std::chrono::duration<double>(now - periodStart).count();
	if (elapsed < periodSecs)
		return;
	LOG_L(L_NOTICE, "[fps] %.1f over %.1fs, %u presents", presents / elapsed, elapsed, presents);
	presents = 0;
	periodStart = now;
}

std::chrono::nanoseconds CPresentThrottle::WaitBefore(Clock::time_point now)
{
	if (!started) {
		started = true;
		lastPresent = now;
	}
	const std::chrono::nanoseconds elapsed = now - lastPresent;
	if (elapsed >= Interval)
		return std::chrono::nanoseconds(0);
	return Interval - elapsed;
}

void SleepFor(std::chrono::nanoseconds duration)
{
	if (duration.count() <= 0)
		return;
	timespec remaining{static_cast<time_t>(duration.count() / 1000000000),
	                   static_cast<long>(duration.count() % 1000000000)};
	// nanosleep writes the unslept time back into remaining, so an interrupted sleep continues
	// rather than restarts; other errors end the loop.
	while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
	}
}
