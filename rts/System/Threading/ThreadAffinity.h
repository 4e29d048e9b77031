// Core counts, CPU affinity of the calling thread and the pin policy that the
// thread pool turns into core masks for its workers and the main thread.
// Any thread may call these; the detail logs appear once per process. Unsynced.
#pragma once

#include "System/Platform/CpuTopology.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Threading {
using cpu_topology::PIN_POLICY_EXCLUSIVE_PERF_CORE;
using cpu_topology::PIN_POLICY_OFF;
using cpu_topology::PIN_POLICY_SHARED_PERF_CORES;
using cpu_topology::ThreadPinPolicy;

/// What the pinning decisions need to know of the processor: its core masks
/// and its cache groups sorted by L3 size, largest first.
struct CoreLayout {
	cpu_topology::ProcessorMasks masks;
	std::vector<cpu_topology::ProcessorGroupCaches> cacheGroups;
};

/// Reads the processor layout early; called once at program start.
void DetectCores();
/// Counts and masks as the processor identification found them.
int GetLogicalCpuCores();
int GetPhysicalCpuCores();
int GetPerformanceCpuCores();
bool HasHyperThreading();
std::string GetCPUBrand();
const CoreLayout& GetCoreLayout();

/// The calling thread's allowed cores (the first 32).
std::uint32_t GetAffinity();
/// Pins the calling thread to the cores of mask that exist; a zero mask
/// changes nothing. Returns the calling thread's affinity afterwards.
std::uint32_t SetAffinity(std::uint32_t coresBitMask, bool hard = true);
/// SetAffinity with a log line naming the thread.
void SetAffinityHelper(const char* threadName, std::uint32_t affinity);
/// The cores this process may run on (the first 32).
std::uint32_t GetAvailableCoresMask();
void SetThreadScheduler();

ThreadPinPolicy GetChosenThreadPinPolicy();
/// The policy a ThreadPinPolicy setting value selects.
ThreadPinPolicy PinPolicyFromSetting(int settingValue);

std::uint32_t GetSystemAffinityMask(int numThreads);
std::uint32_t GetSystemAffinityMask(const CoreLayout& layout, ThreadPinPolicy policy, int numThreads);
int GetOptimalThreadCount();
int GetOptimalThreadCount(const CoreLayout& layout);
std::uint32_t GetPreferredMainThreadMask(std::uint32_t systemMask);
std::uint32_t GetPreferredMainThreadMask(const CoreLayout& layout, std::uint32_t systemMask);

/// Restores the calling thread's affinity at the end of a scope that pins it.
/// Create and destroy it on the same thread.
class ThreadAffinityGuard {
public:
	ThreadAffinityGuard();
	~ThreadAffinityGuard();
	ThreadAffinityGuard(const ThreadAffinityGuard&) = delete;
	ThreadAffinityGuard& operator=(const ThreadAffinityGuard&) = delete;

private:
	bool affinitySaved = false;
	std::uint32_t savedMask = 0;
};
} // namespace Threading
