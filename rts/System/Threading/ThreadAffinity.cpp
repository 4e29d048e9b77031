/*
 * Reads and sets the CPU affinity of the calling thread, and works out from core masks and cache
 * groups which cores suit the pool and its main thread. Masks hold one bit per logical CPU. The
 * overloads without a layout pass in the cached one and, for the system mask, the configured
 * policy; those that take a layout compute from their arguments alone, apart from logging. A
 * requested mask is cut down to the cores the process had at the first query before it reaches the
 * kernel.
 */
#include "System/Threading/ThreadAffinity.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/Platform/CpuID.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <bit>
#include <mutex>

CONFIG(int, ThreadPinPolicy)
    .defaultValue(1)
    .minimumValue(0)
    .maximumValue(3)
    .safemodeValue(0)
    .description("Thread to CPU Pinning Policy (0) = Off; (1) = System Default; (2) = Exclusive Performance Core; "
                 "(3) = Share Performance Cores");

namespace Threading {
namespace {
	// CPUs numbered 32 and up have no bit in these masks, so they are neither reported nor pinned
	// to.
	constexpr int MaskBits = 32;

	// These flags are shared by all calls in the process: only the first call logs its details,
	// and later ones with another layout, policy or thread count stay silent.
	std::once_flag affinityMaskDetailsLogFlag;
	std::once_flag optimalThreadCountLogFlag;
	std::once_flag preferredMaskDetailsLogFlag;

	std::uint32_t MaskFromCpuSet(const cpu_set_t& set)
	{
		std::uint32_t mask = 0;
		for (int cpu = 0; cpu < MaskBits; ++cpu) {
			if (CPU_ISSET(cpu, &set))
				mask |= 1u << cpu;
		}
		return mask;
	}

	// Before the settings exist (tools, tests) the declared default applies.
	int ReadThreadPinPolicySetting()
	{
		if (configHandler == nullptr)
			return cfgdataThreadPinPolicy.defaultValue.Get();
		return configHandler->Get<int>("ThreadPinPolicy");
	}

	int CountBits(std::uint32_t mask)
	{
		return std::popcount(mask);
	}
} // namespace

void DetectCores()
{
	tarnelproc::CPUID::GetInstance();
}

const CoreLayout& GetCoreLayout()
{
	// Built on first use and kept until exit, so the returned reference stays valid; the language
	// makes concurrent first calls wait for one initialisation.
	static const CoreLayout layout = [] {
		const tarnelproc::CPUID& cpu = tarnelproc::CPUID::GetInstance();
		return CoreLayout{cpu.GetCoreMasks(), cpu.GetCacheGroups()};
	}();
	return layout;
}

int GetLogicalCpuCores()
{
	return tarnelproc::CPUID::GetInstance().GetLogicalCoreCount();
}

int GetPhysicalCpuCores()
{
	return tarnelproc::CPUID::GetInstance().GetPhysicalCoreCount();
}

int GetPerformanceCpuCores()
{
	return tarnelproc::CPUID::GetInstance().GetPerformanceCoreCount();
}

bool HasHyperThreading()
{
	return tarnelproc::CPUID::GetInstance().HasSmt();
}

std::string GetCPUBrand()
{
	return tarnelproc::CPUID::GetCPUBrandString();
}

std::uint32_t GetAffinity()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	// Zero doubles as the failure value, which ThreadAffinityGuard relies on to know that it has
	// nothing to restore.
	if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0)
		return 0;
	return MaskFromCpuSet(set);
}

std::uint32_t SetAffinity(std::uint32_t coresBitMask, bool hard)
{
	(void)hard;
	// Cores outside the process's own set are dropped. With 0x0F available, a request for 0x3C
	// pins to 0x0C, and one for 0x30 leaves the thread as it was.
	const std::uint32_t usable = coresBitMask & GetAvailableCoresMask();
	if (usable == 0)
		return GetAffinity();

	cpu_set_t set;
	CPU_ZERO(&set);
	for (int cpu = 0; cpu < MaskBits; ++cpu) {
		if ((usable >> cpu) & 1u)
			CPU_SET(cpu, &set);
	}
	pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
	// The mask is read back rather than assumed, so the caller sees what is in force even if the
	// kernel refused the change.
	return GetAffinity();
}

void SetAffinityHelper(const char* threadName, std::uint32_t affinity)
{
	if (affinity == 0 || (affinity & GetAvailableCoresMask()) == 0) {
		LOG_L(L_NOTICE, "[Threading] %s thread CPU affinity not set", threadName);
		return;
	}
	const std::uint32_t applied = SetAffinity(affinity);
	LOG_L(L_NOTICE, "[Threading] %s thread CPU affinity mask set: 0x%08x", threadName, applied);
}

std::uint32_t GetAvailableCoresMask()
{
	// Read once, at start-up: later the pool pins single threads, and the
	// calling thread's mask would then no longer be the process's.
	static const std::uint32_t available = [] {
		cpu_set_t set;
		CPU_ZERO(&set);
		// A failed read is kept as zero for the rest of the run; SetAffinity then finds no usable
		// core and changes nothing.
		if (sched_getaffinity(0, sizeof(set), &set) != 0)
			return 0u;
		return MaskFromCpuSet(set);
	}();
	return available;
}

void SetThreadScheduler() {}

ThreadPinPolicy PinPolicyFromSetting(int settingValue)
{
	switch (settingValue) {
	case 0:
		return PIN_POLICY_OFF;
	case 2:
		return PIN_POLICY_EXCLUSIVE_PERF_CORE;
	case 3:
		return PIN_POLICY_SHARED_PERF_CORES;
	// Setting 1, and any value outside the cases above, leaves the choice to the detected
	// topology.
	default:
		return cpu_topology::GetThreadPinPolicy();
	}
}

ThreadPinPolicy GetChosenThreadPinPolicy()
{
	return PinPolicyFromSetting(ReadThreadPinPolicySetting());
}

std::uint32_t GetSystemAffinityMask(int numThreads)
{
	return GetSystemAffinityMask(GetCoreLayout(), GetChosenThreadPinPolicy(), numThreads);
}

std::uint32_t GetSystemAffinityMask(const CoreLayout& layout, ThreadPinPolicy policy, int numThreads)
{
	// Groups are added whole, in layout order, until they hold numThreads cores, not counting high
	// SMT siblings. With groups 0x0F and 0xF0 and no SMT, four threads stop at 0x0F, while five
	// take both and give 0xFF. Zero threads give an empty mask.
	std::uint32_t cacheMask = 0;
	for (const cpu_topology::ProcessorGroupCaches& group : layout.cacheGroups) {
		if (CountBits(cacheMask & ~layout.masks.hyperThreadHighMask) >= numThreads)
			break;
		cacheMask |= group.coreMask;
	}

	std::call_once(affinityMaskDetailsLogFlag, [&] {
		LOG_L(L_NOTICE, "CPU Affinity Mask Details detected:");
		LOG_L(L_NOTICE, "-- Performance Core Mask:      0x%08x", layout.masks.performanceCoreMask);
		LOG_L(L_NOTICE, "-- Efficiency  Core Mask:      0x%08x", layout.masks.efficiencyCoreMask);
		LOG_L(L_NOTICE, "-- Hyper Thread/SMT Low Mask:  0x%08x", layout.masks.hyperThreadLowMask);
		LOG_L(L_NOTICE, "-- Hyper Thread/SMT High Mask: 0x%08x", layout.masks.hyperThreadHighMask);
		LOG_L(L_NOTICE, "-- Optimal Cache Mask:         0x%08x", cacheMask);
	});

	// With performance cores 0xFF, high siblings 0xAA, efficiency cores 0xF00 and a cache mask of
	// 0xFFF, the exclusive policy gives 0x55, the shared one 0xFF and off 0xFFF.
	switch (policy) {
	case PIN_POLICY_EXCLUSIVE_PERF_CORE:
		return layout.masks.performanceCoreMask & ~layout.masks.hyperThreadHighMask & cacheMask;
	case PIN_POLICY_SHARED_PERF_CORES:
		return layout.masks.performanceCoreMask & cacheMask;
	case PIN_POLICY_OFF:
		break;
	}
	return (layout.masks.performanceCoreMask | layout.masks.efficiencyCoreMask) & cacheMask;
}

int GetOptimalThreadCount()
{
	return GetOptimalThreadCount(GetCoreLayout());
}

int GetOptimalThreadCount(const CoreLayout& layout)
{
	int count = 0;
	for (const cpu_topology::ProcessorGroupCaches& group : layout.cacheGroups) {
		// Stops adding cache groups once at least four performance cores are counted, each core
		// once whatever its SMT. Groups with 2, 6 and 8 such cores give 2 + 6 = 8, and the third
		// is not looked at.
		if (count > 3)
			break;
		count += CountBits(layout.masks.performanceCoreMask & ~layout.masks.hyperThreadHighMask & group.coreMask);
	}

	const int performanceCores = CountBits(layout.masks.performanceCoreMask & ~layout.masks.hyperThreadHighMask);
	std::call_once(optimalThreadCountLogFlag, [&] {
		if (count > 0)
			LOG_L(L_NOTICE, "[Threading] Optimal thread count is %d", count);
		else
			LOG_L(L_WARNING, "[Threading] Failed to determine optimal thread count. Falling back to %d",
			      performanceCores);
	});
	return (count > 0) ? count : performanceCores;
}

std::uint32_t GetPreferredMainThreadMask(std::uint32_t systemMask)
{
	return GetPreferredMainThreadMask(GetCoreLayout(), systemMask);
}

std::uint32_t GetPreferredMainThreadMask(const CoreLayout& layout, std::uint32_t systemMask)
{
	// The layout lists the largest L3 first, so the first group that overlaps systemMask is the
	// one with the most cache among the permitted cores.
	const auto found =
	    std::find_if(layout.cacheGroups.begin(), layout.cacheGroups.end(),
	                 [&](const cpu_topology::ProcessorGroupCaches& g) { return (g.coreMask & systemMask) != 0; });

	std::call_once(preferredMaskDetailsLogFlag, [&] {
		if (found == layout.cacheGroups.end())
			LOG_L(L_WARNING, "[Threading] Failed to find a preferred performance cache mask");
		else
			LOG_L(L_NOTICE, "[Threading] Preferred performance cache mask is: 0x%08x (L3 sized: %dKB)", found->coreMask,
			      static_cast<int>(found->cacheBytes[2] / 1024));
	});

	// Without an overlapping group the whole systemMask stays in play.
	if (found != layout.cacheGroups.end())
		systemMask &= found->coreMask;
	// An empty mask has to leave here: its bit width is 0, and the shift below would be by -1.
	if (systemMask == 0)
		return 0x80000000u;
	// Picks the highest core left. A systemMask of 0xFFF with a first group of 0xFF leaves 0xFF,
	// whose bit width of 8 gives 1 << 7 = 0x80.
	return 1u << (std::bit_width(systemMask) - 1);
}

ThreadAffinityGuard::ThreadAffinityGuard() : savedMask(GetAffinity())
{
	affinitySaved = (savedMask != 0);
}

ThreadAffinityGuard::~ThreadAffinityGuard()
{
	// If the constructor could not read the mask, the thread keeps whatever affinity the scope
	// gave it.
	if (affinitySaved)
		SetAffinity(savedMask);
}
} // namespace Threading
