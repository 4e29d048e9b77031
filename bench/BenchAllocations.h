// Counts the engine's heap allocations in a benchmark program. Every operator
// new reaches the process allocator through three entry points, which
// BenchAllocations.cpp wraps; a program that counts lists that file among its
// sources and links with `--wrap` for each (bench/CMakeLists.txt,
// tarnel_count_allocations). Any thread; not synced.
#pragma once

#include <cstdint>

namespace tarnel::bench {
/// Allocations made through the wrapped entry points since the program started.
uint64_t AllocationCount();
} // namespace tarnel::bench
