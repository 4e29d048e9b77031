// Per-present bookkeeping of the buffer swap: the frames-per-second log line
// (TARNEL_FPS_LOG) and the 60 Hz present throttle of the diagnostic switches.
// Plain objects over a steady clock reading passed in; owned by SwapBuffers on
// the thread that holds the GL context. Unsynced.
#pragma once

#include <chrono>
#include <cstdint>

class CFpsLog {
public:
	using Clock = std::chrono::steady_clock;

	/// A period of 0 or less logs nothing.
	explicit CFpsLog(int periodSecs) : periodSecs(periodSecs) {}

	/// Counts one present and logs "[fps] ..." once the period is over.
	void Count(Clock::time_point now);

private:
	int periodSecs;
	bool started = false;
	std::uint32_t presents = 0;
	Clock::time_point periodStart;
};

class CPresentThrottle {
public:
	using Clock = std::chrono::steady_clock;

	/// The interval that caps presents at 60 a second.
	static constexpr std::chrono::nanoseconds Interval{16667000};

	/// How long to wait at `now` before presenting; the first call waits a whole interval.
	std::chrono::nanoseconds WaitBefore(Clock::time_point now);
	/// Marks a present made at `now`.
	void Presented(Clock::time_point now) { lastPresent = now; }

private:
	bool started = false;
	Clock::time_point lastPresent;
};

/// Sleeps for `duration`, resuming after interrupting signals.
void SleepFor(std::chrono::nanoseconds duration);
