// The smoke run of the benchmark programs (`ctest -L benchmark`, which sets
// TARNEL_BENCH_SMOKE): each benchmark makes one short pass over small inputs to
// show it still builds and runs, and its figures mean nothing. Read during static
// registration and by the benchmarks' fixtures, on any thread; not synced.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tarnel::bench {
inline bool IsSmokeRun()
{
	static const bool smoke = [] {
		const char* env = std::getenv("TARNEL_BENCH_SMOKE");
		return env != nullptr && *env != '\0' && *env != '0';
	}();
	return smoke;
}

/// The fixed iteration count of a measured run; one in the smoke run.
inline int64_t Iterations(int64_t measured)
{
	return IsSmokeRun() ? 1 : measured;
}

/// An input size: `measured` for figures, `smoke` in the smoke run.
template <typename T> T Size(T measured, T smoke)
{
	return IsSmokeRun() ? smoke : measured;
}
} // namespace tarnel::bench
