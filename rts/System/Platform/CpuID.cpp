/*
 * Reads processor facts in two ways: a topology source supplies core masks and cache groups, and
 * the CPUID instruction supplies the brand text. The first GetInstance call builds the shared
 * object, whose constructor runs EnumerateCores to store the source's answers and derive the
 * counts from them.
 */
#include "System/Platform/CpuID.h"
#include "System/Log/ILog.h"
#include "System/Platform/Linux/SysfsCpuTopology.h"

#include <cpuid.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarnelproc {

void ExecCPUID(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d)
{
	// Both inputs are copied first because the instruction's results overwrite *a and *c.
	const uint32_t leaf = *a;
	const uint32_t subLeaf = *c;
	__cpuid_count(leaf, subLeaf, *a, *b, *c, *d);
}

CPUID& CPUID::GetInstance()
{
	static CPUID instance{cpu_topology::CSysfsCpuTopology()};
	return instance;
}

CPUID::CPUID(const cpu_topology::ICpuTopologySource& source)
{
	EnumerateCores(source);
}

void CPUID::EnumerateCores(const cpu_topology::ICpuTopologySource& source)
{
	coreMasks = cpu_topology::GetProcessorMasks(source);
	cacheGroups = cpu_topology::GetProcessorCache(source);

	// Index 2 is the L3 size; the stable sort keeps groups of equal size in the order the source's
	// cores gave.
	std::stable_sort(cacheGroups.begin(), cacheGroups.end(),
	                 [](const auto& x, const auto& y) { return x.cacheBytes[2] > y.cacheBytes[2]; });
	for (const cpu_topology::ProcessorGroupCaches& group : cacheGroups) {
		LOG_L(L_NOTICE, "Found logical processors (mask 0x%08x) using L3 cache (sized %dKB) ", group.coreMask,
		      static_cast<int>(group.cacheBytes[2] / 1024));
	}

	const uint32_t all = coreMasks.performanceCoreMask | coreMasks.efficiencyCoreMask;
	// Masking out the further threads leaves one bit per physical core: performance 0xFF,
	// efficiency 0xF00 and high 0xAA give 12 logical, 8 physical and 4 performance cores.
	const uint32_t notHigh = ~coreMasks.hyperThreadHighMask;
	// Every machine has a first thread per core; only siblings beyond it mean hyper-threading.
	hasSmt = coreMasks.hyperThreadHighMask != 0;
	logicalCoreCount = std::popcount(all);
	physicalCoreCount = std::popcount(all & notHigh);
	performanceCoreCount = std::popcount(coreMasks.performanceCoreMask & notHigh);
}

std::string CPUID::GetCPUBrandString()
{
	uint32_t regs[12] = {};
	// the declared return type differs between compilers
	if (static_cast<uint32_t>(__get_cpuid_max(0x80000000, nullptr)) < 0x80000004)
		return "Unknown CPU";

	for (uint32_t i = 0; i < 3; ++i)
		__cpuid(0x80000002 + i, regs[i * 4 + 0], regs[i * 4 + 1], regs[i * 4 + 2], regs[i * 4 + 3]);

	// The extra zero byte ends the string even when all 48 bytes of the registers are text.
	char text[sizeof(regs) + 1] = {};
	std::memcpy(text, regs, sizeof(regs));
	std::string brand(text);
	// Text of spaces alone is erased whole here, and the next erase then starts at 0 (npos + 1),
	// which is valid on an empty string.
	brand.erase(0, brand.find_first_not_of(' '));
	brand.erase(brand.find_last_not_of(' ') + 1);
	return brand.empty() ? std::string("Unknown CPU") : brand;
}

} // namespace tarnelproc
