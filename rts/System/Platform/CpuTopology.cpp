// Core masks and cache groups computed from a topology source's answers.
#include "System/Platform/CpuTopology.h"

#include <algorithm>

namespace cpu_topology {
namespace {
	constexpr uint32_t MaskBits = 32;

	uint32_t CpuBit(uint32_t index)
	{
		// A core numbered 32 or above yields no bit, so OR-ing the result leaves every mask as it
		// was; the test also avoids an undefined shift.
		return (index < MaskBits) ? (uint32_t(1) << index) : 0;
	}

	uint32_t FallbackCoreMask(const ICpuTopologySource& source)
	{
		return CoreCountMask(source.GetUsableCpuCount());
	}

	uint32_t Truncated(uint64_t bytes)
	{
		return static_cast<uint32_t>(bytes);
	}

	const SCacheLevel* FindLevel(const std::vector<SCacheLevel>& caches, uint32_t level)
	{
		// The first entry of the level wins. The result points into the caller's vector, so it is
		// valid only while that vector lives unchanged.
		const auto it =
		    std::find_if(caches.begin(), caches.end(), [&](const SCacheLevel& c) { return c.level == level; });
		return (it == caches.end()) ? nullptr : &*it;
	}

	ProcessorGroupCaches MakeGroup(const std::vector<SCacheLevel>& caches)
	{
		ProcessorGroupCaches group;
		for (uint32_t level = 1; level <= 3; ++level) {
			if (const SCacheLevel* cache = FindLevel(caches, level))
				group.cacheBytes[level - 1] = Truncated(cache->sizeBytes);
		}
		return group;
	}

	// Ties a sorted list of cores sharing an L3 to its group. The group is held as an index
	// because growing the groups vector would invalidate a pointer.
	struct SGroupKey {
		std::vector<uint32_t> sharedCpus; // empty: cores without an L3
		size_t group = 0;
	};
} // namespace

uint32_t CoreCountMask(uint32_t n)
{
	if (n == 0)
		return 0xF;
	// Shifting a 32-bit one by 32 or more is undefined; do it in 64 bits and saturate.
	if (n >= MaskBits)
		return 0xFFFFFFFF;
	// For n = 6 this is 64 - 1 = 0x3F, the bits of cores 0 to 5.
	return static_cast<uint32_t>((uint64_t(1) << n) - 1);
}

ProcessorMasks GetProcessorMasks(const ICpuTopologySource& source)
{
	ProcessorMasks masks;
	const std::optional<std::vector<SLogicalCpu>> cpus = source.GetLogicalCpus();
	if (!cpus || cpus->empty()) {
		// Without a topology every assumed core counts as a performance core and as a first
		// thread, so CPUID reports no hyper-threading.
		masks.performanceCoreMask = masks.hyperThreadLowMask = FallbackCoreMask(source);
		return masks;
	}

	for (const SLogicalCpu& cpu : *cpus) {
		// A represented core lands in one mask of each pair: core 5 with firstSibling 4 and no
		// efficiency flag sets 0x20 in the performance and high masks.
		const uint32_t bit = CpuBit(cpu.index);
		(cpu.efficiency ? masks.efficiencyCoreMask : masks.performanceCoreMask) |= bit;
		(cpu.firstSibling == cpu.index ? masks.hyperThreadLowMask : masks.hyperThreadHighMask) |= bit;
	}
	return masks;
}

std::vector<ProcessorGroupCaches> GetProcessorCache(const ICpuTopologySource& source)
{
	const std::optional<std::vector<SLogicalCpu>> cpus = source.GetLogicalCpus();
	if (!cpus || cpus->empty()) {
		// Core 0's caches stand for the whole machine here.
		ProcessorGroupCaches group = MakeGroup(source.GetCaches(0));
		group.coreMask = FallbackCoreMask(source);
		return {group};
	}

	std::vector<ProcessorGroupCaches> groups;
	std::vector<SGroupKey> keys;
	for (const SLogicalCpu& cpu : *cpus) {
		const std::vector<SCacheLevel> caches = source.GetCaches(cpu.index);
		const SCacheLevel* l3 = FindLevel(caches, 3);
		std::vector<uint32_t> shared = (l3 == nullptr) ? std::vector<uint32_t>() : l3->sharedCpus;
		// Sorting lets two cores that list the same sharers in different orders compare equal and
		// join one group.
		std::sort(shared.begin(), shared.end());

		auto key = std::find_if(keys.begin(), keys.end(), [&](const SGroupKey& k) { return k.sharedCpus == shared; });
		if (key == keys.end()) {
			// The cache sizes come from the group's first core; later members add only their bit.
			// The group is pushed before its key, so that size() - 1 is its index.
			groups.push_back(MakeGroup(caches));
			key = keys.insert(keys.end(), SGroupKey{std::move(shared), groups.size() - 1});
		}
		groups[key->group].coreMask |= CpuBit(cpu.index);
	}
	return groups;
}

ThreadPinPolicy GetThreadPinPolicy()
{
	return PIN_POLICY_OFF;
}

} // namespace cpu_topology
