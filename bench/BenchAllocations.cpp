/*
 * Puts one shared counter in front of mimalloc: each wrapper adds one, then passes the request on
 * unchanged, and AllocationCount reads the total.
 */
#include "BenchAllocations.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<uint64_t> allocations{0};
}

extern "C" {
void* __real_mi_new(size_t size);
void* __real_mi_new_nothrow(size_t size);
void* __real_mi_new_aligned(size_t size, size_t alignment);
void* __wrap_mi_new(size_t size)
{
	// Relaxed order suffices because the count guards no other data.
	allocations.fetch_add(1, std::memory_order_relaxed);
	return __real_mi_new(size);
}
void* __wrap_mi_new_nothrow(size_t size)
{
	allocations.fetch_add(1, std::memory_order_relaxed);
	return __real_mi_new_nothrow(size);
}
void* __wrap_mi_new_aligned(size_t size, size_t alignment)
{
	allocations.fetch_add(1, std::memory_order_relaxed);
	return __real_mi_new_aligned(size, alignment);
}
}

uint64_t tarnel::bench::AllocationCount()
{
	return allocations.load(std::memory_order_relaxed);
}
