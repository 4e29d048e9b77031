// Which logical cores are performance, efficiency and hyper-thread siblings,
// and which share a last-level cache. The arithmetic works on answers from an
// ICpuTopologySource, so the system's (sysfs) and test fakes are alike.
// Stateless functions; sources are owned by their callers and must be safe to
// query from the calling thread. Unsynced.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cpu_topology {

/// Bit n stands for logical core n; cores numbered 32 and above are not represented.
struct ProcessorMasks {
	uint32_t performanceCoreMask = 0;
	uint32_t efficiencyCoreMask = 0;
	/// The first hardware thread of every physical core.
	uint32_t hyperThreadLowMask = 0;
	/// The further hardware threads of physical cores.
	uint32_t hyperThreadHighMask = 0;
};

/// Logical cores sharing one last-level cache, with their cache sizes.
struct ProcessorGroupCaches {
	uint32_t coreMask = 0;
	/// L1 data, L2 and L3 sizes in bytes; 0 when unknown.
	uint32_t cacheBytes[3] = {0, 0, 0};
};

enum ThreadPinPolicy {
	PIN_POLICY_OFF = 0,
	PIN_POLICY_EXCLUSIVE_PERF_CORE = 1,
	PIN_POLICY_SHARED_PERF_CORES = 2,
};

struct SLogicalCpu {
	uint32_t index = 0;
	/// Lowest-numbered logical core of the same physical core (index itself without siblings).
	uint32_t firstSibling = 0;
	bool efficiency = false;
};

/// A data or unified cache as one logical core sees it.
struct SCacheLevel {
	uint32_t level = 0;
	uint64_t sizeBytes = 0;
	std::vector<uint32_t> sharedCpus;
};

class ICpuTopologySource {
public:
	virtual ~ICpuTopologySource() = default;
	/// The machine's online logical cores; nullopt when the topology cannot be read.
	virtual std::optional<std::vector<SLogicalCpu>> GetLogicalCpus() const = 0;
	/// How many logical cores this process may run on; 0 when unknown.
	virtual uint32_t GetUsableCpuCount() const = 0;
	/// Data and unified caches of one logical core; empty when unknown.
	virtual std::vector<SCacheLevel> GetCaches(uint32_t cpu) const = 0;
};

/// The lowest n bits set: 0xF for n = 0 (four cores assumed), every bit from n = 32 up.
uint32_t CoreCountMask(uint32_t n);

ProcessorMasks GetProcessorMasks(const ICpuTopologySource& source);
/// Groups in the order their first core appears; cores without an L3 share one group of L3 size 0.
std::vector<ProcessorGroupCaches> GetProcessorCache(const ICpuTopologySource& source);

/// The same over the running system.
ProcessorMasks GetProcessorMasks();
std::vector<ProcessorGroupCaches> GetProcessorCache();
ThreadPinPolicy GetThreadPinPolicy();

} // namespace cpu_topology
