#include "System/ProfilerClock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstring>

namespace profiler_clock {
namespace {
	/// Whether the kernel keeps time by the cycle counter itself: only then are the
	/// counters of all cores known to agree (a virtual machine may offer the
	/// invariant flag with counters that differ between its processors).
	bool KernelTrustsCycleCounter()
	{
		std::FILE* file = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
		if (file == nullptr)
			return false;
		char name[32] = {};
		const bool read = std::fgets(name, sizeof(name), file) != nullptr;
		std::fclose(file);
		return read && std::strncmp(name, "tsc", 3) == 0 && (name[3] == '\n' || name[3] == '\0');
	}

	bool HasInvariantCycleCounter()
	{
#if defined(__x86_64__) || defined(__i386__)
		unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
		if (__get_cpuid_max(0x80000000, nullptr) < 0x80000007)
			return false;
		__cpuid(0x80000007, eax, ebx, ecx, edx);
		// "Invariant TSC": a constant rate through frequency and sleep states.
		return (edx & (1u << 8)) != 0 && KernelTrustsCycleCounter();
#else
		return false;
#endif
	}

	constexpr std::int64_t MinCalibrationNs = 2'000'000;

	/// Both counts at one moment.
	struct SCountPair {
		std::int64_t ticks;
		std::int64_t ns;
	};

	/// The steady clock between two tick reads, of the tries the tightest pair:
	/// a thread switched out between the reads would skew the rate.
	SCountPair ReadPair()
	{
		SCountPair best{0, 0};
		std::int64_t bestGap = -1;
		for (int i = 0; i < 5; ++i) {
			const std::int64_t before = Ticks();
			const std::int64_t ns = tarnel_clock::GetTicks();
			const std::int64_t gap = Ticks() - before;
			if (bestGap < 0 || gap < bestGap) {
				best = {before + gap / 2, ns};
				bestGap = gap;
			}
		}
		return best;
	}
} // namespace

namespace detail {
	const bool cycleCounter = HasInvariantCycleCounter();
} // namespace detail

namespace {
	/// Taken before main; the rate is measured from here.
	const SCountPair calibrationBase = ReadPair();
} // namespace

std::int64_t TicksToNs(std::int64_t ticks)
{
	if (!detail::cycleCounter)
		return ticks;
	// The longer the span, the closer the rate; a short one is waited out once.
	while (tarnel_clock::GetTicks() - calibrationBase.ns < MinCalibrationNs) {
	}
	const SCountPair now = ReadPair();
	const std::int64_t spanTicks = now.ticks - calibrationBase.ticks;
	if (spanTicks <= 0)
		return 0;
	return static_cast<std::int64_t>(static_cast<double>(ticks) * static_cast<double>(now.ns - calibrationBase.ns) /
	                                 static_cast<double>(spanTicks));
}
} // namespace profiler_clock
