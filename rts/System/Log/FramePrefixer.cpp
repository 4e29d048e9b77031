/*
 * Splits the steady-clock time since the first prefix into hours, minutes, seconds and
 * microseconds, and adds the frame number while a pointer to it is set.
 */
#include "System/Log/FramePrefixer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {
constexpr int64_t NsPerSecond = 1'000'000'000;
constexpr int64_t NsPerMinute = 60 * NsPerSecond;
constexpr int64_t NsPerHour = 60 * NsPerMinute;

constinit std::atomic<int*> frameNumReference{nullptr};

// The steady clock, so that a wall-clock change never makes the log's time run backwards.
std::chrono::steady_clock::time_point ReferenceTime()
{
	static const auto reference = std::chrono::steady_clock::now();
	return reference;
}
} // namespace

extern "C" {

int log_framePrefixer_createPrefix(char* buffer, size_t size)
{
	// Taken before the second clock reading, or the first prefix could show a negative time.
	const auto reference = ReferenceTime();
	const int64_t elapsedNs =
	    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - reference).count();

	// For example, 3723004005000 ns give 1 hour, 2 minutes, 3 seconds and 4005 microseconds,
	// printed as 01:02:03.004005.
	const int64_t hours = elapsedNs / NsPerHour;
	const int64_t rest = elapsedNs % NsPerHour;
	const int minutes = static_cast<int>(rest / NsPerMinute);
	const int seconds = static_cast<int>((rest % NsPerMinute) / NsPerSecond);
	const long long micros = (rest % NsPerSecond) / 1000;

	// Loaded once, so the pointer tested against null is the one read below.
	const int* frame = frameNumReference.load();
	if (frame == nullptr)
		return std::snprintf(buffer, size, "[t=%02d:%02d:%02d.%06lld] ", static_cast<int>(hours), minutes, seconds,
		                     micros);
	return std::snprintf(buffer, size, "[t=%02d:%02d:%02d.%06lld][f=%07d] ", static_cast<int>(hours), minutes, seconds,
	                     micros, *frame);
}

void log_framePrefixer_setFrameNumReference(int* frameNumber)
{
	frameNumReference.store(frameNumber);
}
}
