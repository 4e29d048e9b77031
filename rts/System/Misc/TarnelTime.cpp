#include "System/Misc/TarnelTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <sched.h>

CR_BIND(tarnel_time)
CR_REG_METADATA(tarnel_time, (CR_IGNORED(x), CR_SERIALIZER(Serialize)))

namespace {
constexpr std::int64_t NanoSecsPerSec = 1000000000;

/// Sleeps for `ns`, resuming with the remainder after a signal; another
/// failure ends the sleep early.
void NanoSleep(std::int64_t ns)
{
	timespec request{static_cast<time_t>(ns / NanoSecsPerSec), static_cast<long>(ns % NanoSecsPerSec)};
	while (nanosleep(&request, &request) != 0 && errno == EINTR) {
	}
}

/// Exponential moving average with weight 0.1 for a sample in nanoseconds,
/// kept in microseconds.
void UpdateAverage(std::atomic<std::int32_t>& avg, std::int64_t sampleNanoSecs)
{
	const float old = static_cast<float>(avg.load(std::memory_order_acquire));
	const float updated = old + (static_cast<float>(sampleNanoSecs) * 0.001f - old) * 0.1f;
	avg.store(static_cast<std::int32_t>(updated), std::memory_order_release);
}

void YieldFor(std::int64_t ns)
{
	const std::int64_t t0 = tarnel_clock::GetTicks();
	while (tarnel_clock::GetTicks() - t0 < ns) {
		const std::int64_t t1 = tarnel_clock::GetTicks();
		sched_yield();
		const std::int64_t t2 = tarnel_clock::GetTicks();
		if (t2 >= t1)
			UpdateAverage(tarnel_time::avgThreadYieldTimeMicroSecs, t2 - t1);
	}
}
} // namespace

std::int64_t tarnel_clock::GetTicks()
{
	const auto now = std::chrono::steady_clock::now().time_since_epoch();
	return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void tarnel_time::sleep(bool forceNanoSleep) const
{
	if (forceNanoSleep) {
		if (x > 0)
			NanoSleep(x);
		return;
	}
	const std::int64_t durationMicroSecs = x / 1000;
	const std::int32_t threshold = avgThreadSleepTimeMicroSecs.load(std::memory_order_acquire) +
	                               5 * avgThreadYieldTimeMicroSecs.load(std::memory_order_acquire);
	// Waits shorter than the usual oversleep of nanosleep are spun out, so they
	// do not overshoot.
	if (durationMicroSecs < threshold) {
		YieldFor(x);
		return;
	}
	const std::int64_t target = tarnel_clock::GetTicks() + x;
	if (x > 0)
		NanoSleep(x);
	const std::int64_t t = tarnel_clock::GetTicks();
	if (t >= target)
		UpdateAverage(avgThreadSleepTimeMicroSecs, t - target);
}

void tarnel_time::sleep_until() const
{
	for (std::int64_t now = tarnel_clock::GetTicks(); now < x; now = tarnel_clock::GetTicks())
		NanoSleep(x - now);
}

// Stored relative to the moment of saving, so a loaded timer has as long left
// as it had when saved, whenever and in whichever process it is loaded. A timer
// that is not set stays unset (its own stored value), and one too far away for
// 32 bits of milliseconds keeps the farthest value of its sign rather than wrapping
// round to the other side of now.
void tarnel_time::Serialize(creg::ISerializer* s)
{
	constexpr std::int32_t Unset = std::numeric_limits<std::int32_t>::min();
	if (s->IsWriting()) {
		const std::int64_t leftMilliSecs = (x - GetTime().x) / 1000000;
		std::int32_t stored =
		    (x == tarnel_notime.x)
		        ? Unset
		        : static_cast<std::int32_t>(std::clamp<std::int64_t>(leftMilliSecs, std::int64_t(Unset) + 1,
		                                                             std::numeric_limits<std::int32_t>::max()));
		s->SerializeInt(&stored, sizeof(stored));
		return;
	}
	std::int32_t stored = 0;
	s->SerializeInt(&stored, sizeof(stored));
	x = (stored == Unset) ? tarnel_notime.x : GetTime().x + std::int64_t(stored) * 1000000;
}
