// The engine's time value and clock: signed nanoseconds since the start
// reference the application takes at start-up, read from the monotonic clock so
// that it never jumps with the wall clock. Values are plain copies, safe on
// every thread; the sleep statistics are shared, process-wide estimates.
// Saved in packages as milliseconds left relative to the moment of saving.
#pragma once

#include "System/creg/Creg.h"

#include <atomic>
#include <cstdint>

class tarnel_clock {
public:
	/// Nanoseconds of the monotonic clock; the engine's only time source.
	static std::int64_t GetTicks();
	static const char* GetName() { return "std::chrono::high_resolution_clock"; }
	/// No effect on this platform; kept for the application's start-up order.
	static void PushTickRate(bool highResolution) { (void)highResolution; }
	static void PopTickRate() {}
};

struct tarnel_time {
	CR_DECLARE_STRUCT(tarnel_time)

	constexpr tarnel_time() : x(0) {}
	constexpr explicit tarnel_time(std::int64_t nanoSecs) : x(nanoSecs) {}

	/// Engine time now: the clock reading minus the start reference `xs`.
	static tarnel_time GetTime() { return tarnel_time(tarnel_clock::GetTicks() - xs); }

	static constexpr tarnel_time FromNanoSecs(std::int64_t n) { return tarnel_time(n); }
	static constexpr tarnel_time FromMicroSecs(std::int64_t n) { return tarnel_time(n * 1000); }
	static constexpr tarnel_time FromMilliSecs(std::int64_t n) { return tarnel_time(n * 1000000); }
	static constexpr tarnel_time FromSecs(std::int64_t n) { return tarnel_time(n * 1000000000); }

	// Integer reads truncate toward zero; float reads scale in single precision.
	constexpr std::int64_t ToNanoSecsi() const { return x; }
	constexpr std::int64_t ToMicroSecsi() const { return x / 1000; }
	constexpr std::int64_t ToMilliSecsi() const { return x / 1000000; }
	constexpr std::int64_t ToSecsi() const { return x / 1000000000; }
	float ToMicroSecsf() const { return static_cast<float>(x) * 1e-3f; }
	float ToMilliSecsf() const { return static_cast<float>(x) * 1e-6f; }
	float ToSecsf() const { return static_cast<float>(x) * 1e-9f; }

	constexpr tarnel_time operator+(tarnel_time o) const { return tarnel_time(x + o.x); }
	constexpr tarnel_time operator-(tarnel_time o) const { return tarnel_time(x - o.x); }
	constexpr tarnel_time& operator+=(tarnel_time o)
	{
		x += o.x;
		return *this;
	}
	constexpr tarnel_time& operator-=(tarnel_time o)
	{
		x -= o.x;
		return *this;
	}
	constexpr auto operator<=>(const tarnel_time&) const = default;

	/// Blocks for the duration `x`: short waits spin on processor yields, longer
	/// ones use nanosleep; `forceNanoSleep` always uses nanosleep.
	void sleep(bool forceNanoSleep = false) const;
	/// Blocks until the clock reading (not engine time) reaches `x`.
	void sleep_until() const;
	/// Writes the milliseconds left until `x`; reading sets `x` to now plus them.
	void Serialize(creg::ISerializer* s);

	/// The clock reading at the start reference; written once at start-up.
	static inline std::int64_t xs = 0;
	/// How late a nanosleep wakes up, in microseconds (running average).
	static inline std::atomic<std::int32_t> avgThreadSleepTimeMicroSecs{0};
	/// How long one processor yield takes, in microseconds (running average).
	static inline std::atomic<std::int32_t> avgThreadYieldTimeMicroSecs{0};

	std::int64_t x;
};

/// A timer that is not set.
inline constexpr tarnel_time tarnel_notime(0);
