// What processor the engine runs on: core counts and masks, cache groups and
// the brand text, gathered once into the CPUID singleton (built on first use,
// thread-safe; read-only afterwards, so any thread may read it). Unsynced, but
// the thread pool sizes and pins its workers from it.
#pragma once

#include "System/Platform/CpuTopology.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnelproc {

/// Runs the CPUID instruction: *a is the leaf and *c the sub-leaf on entry; all four are results on exit.
void ExecCPUID(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d);

class CPUID {
public:
	static CPUID& GetInstance();

	/// Builds the data from the given source; GetInstance uses the system's.
	explicit CPUID(const cpu_topology::ICpuTopologySource& source);

	/// Fills masks, cache groups (largest L3 first) and counts, and logs each cache group.
	void EnumerateCores(const cpu_topology::ICpuTopologySource& source);

	/// The processor's brand text, or "Unknown CPU" when it does not report one.
	static std::string GetCPUBrandString();

	int32_t GetLogicalCoreCount() const { return logicalCoreCount; }
	int32_t GetPhysicalCoreCount() const { return physicalCoreCount; }
	int32_t GetPerformanceCoreCount() const { return performanceCoreCount; }
	const cpu_topology::ProcessorMasks& GetCoreMasks() const { return coreMasks; }
	const std::vector<cpu_topology::ProcessorGroupCaches>& GetCacheGroups() const { return cacheGroups; }
	/// True only when some physical core runs more than one hardware thread.
	bool HasSmt() const { return hasSmt; }

private:
	int32_t logicalCoreCount = 0;
	int32_t physicalCoreCount = 0;
	int32_t performanceCoreCount = 0;
	cpu_topology::ProcessorMasks coreMasks;
	std::vector<cpu_topology::ProcessorGroupCaches> cacheGroups;
	bool hasSmt = false;
};

} // namespace tarnelproc
