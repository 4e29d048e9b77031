// The per-thread slots of parallel code. Every thread number the pool hands out
// (ThreadPool::GetThreadNum: 0 for the main thread and every thread that is not
// a worker, then the normal workers, then the async workers) selects one slot of
// an array sized by MaxThreadSlots; the pool checks at compile time that its
// numbers fit. Constants and checks only, callable from any thread.
#pragma once

#include "System/TarnelAssert.h"

namespace ThreadPool {
/// Sizes every array that holds one entry per thread number.
constexpr int MaxThreadSlots = 64;

/// Bytes that keep two values written by different threads off one cache line.
constexpr int CacheLineBytes = 64;

/// One value per thread on a cache line of its own, for values that threads
/// write in parallel: packed, every write would evict the line from the others.
template <typename T> struct alignas(CacheLineBytes) CacheLineSlot {
	T value{};
};

[[nodiscard]] constexpr bool IsThreadSlot(int threadNum)
{
	return threadNum >= 0 && threadNum < MaxThreadSlots;
}

/// Whether threadNum selects a slot. Any other number is a caller's bug: it is
/// reported as a failed assertion at the caller's file and line, and the caller
/// then answers without writing anything, so that the bug never becomes a silent
/// race on another slot.
[[nodiscard]] inline bool CheckThreadSlot(int threadNum, const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE())
{
	if (IsThreadSlot(threadNum)) [[likely]]
		return true;
	Assert::Fail("ThreadPool::IsThreadSlot(threadNum)", file, line, "thread number outside the per-thread slots");
	return false;
}
} // namespace ThreadPool
