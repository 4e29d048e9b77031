/*
 * Checks how a description of the processor becomes core masks, core counts and cache groups. The
 * data comes from an ICpuTopologySource, either FakeTopology filled in by hand or
 * CSysfsCpuTopology reading a tree of files. GetProcessorMasks and GetProcessorCache turn it into
 * 32-bit masks with one bit per logical processor, and CPUID answers its counts from the same
 * source. When the query fails, the usable thread count is all there is to go on. The last test
 * reads the running machine and so compares with system calls instead of fixed numbers.
 */
#include "System/Platform/CpuTopology.h"
#include "System/Log/LogCapture.h"
#include "System/Platform/CpuID.h"
#include "System/Platform/Linux/SysfsCpuTopology.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace cpu_topology;

namespace {
/// A machine described core by core; `failed` makes the topology query fail.
class FakeTopology : public ICpuTopologySource {
public:
	/// `perf` performance cores (each with `threadsPerPerfCore` threads) numbered first, then `eff` efficiency cores.
	static FakeTopology Hybrid(uint32_t perf, uint32_t eff, uint32_t threadsPerPerfCore = 1)
	{
		FakeTopology t;
		uint32_t index = 0;
		for (uint32_t core = 0; core < perf; ++core) {
			// All threads of a core carry the index of its first thread, which is what marks them
			// as siblings. Hybrid(1, 1, 2) gives the pairs (0, 0) and (1, 0) for the performance
			// core and (2, 2) for the efficiency core.
			const uint32_t first = index;
			for (uint32_t thread = 0; thread < threadsPerPerfCore; ++thread)
				t.cpus.push_back({index++, first, false});
		}
		for (uint32_t core = 0; core < eff; ++core, ++index)
			t.cpus.push_back({index, index, true});
		t.usable = index;
		return t;
	}
	// Leaves the processor list empty; the usable count is the only thing a caller can still
	// learn.
	static FakeTopology Failed(uint32_t usableCount)
	{
		FakeTopology t;
		t.failed = true;
		t.usable = usableCount;
		return t;
	}

	std::optional<std::vector<SLogicalCpu>> GetLogicalCpus() const override
	{
		if (failed)
			return std::nullopt;
		return cpus;
	}
	uint32_t GetUsableCpuCount() const override { return usable; }
	std::vector<SCacheLevel> GetCaches(uint32_t cpu) const override
	{
		// A processor without an entry reports no caches, so tests that do not care about caches
		// need not describe them.
		const auto it = caches.find(cpu);
		return (it == caches.end()) ? std::vector<SCacheLevel>() : it->second;
	}

	std::vector<SLogicalCpu> cpus;
	std::map<uint32_t, std::vector<SCacheLevel>> caches;
	uint32_t usable = 0;
	bool failed = false;
};

struct MaskCase {
	const char* why;
	FakeTopology topology;
	// Given in the order performance, efficiency, first threads of a core, further threads.
	ProcessorMasks masks;
	int32_t logical;
	int32_t physical;
	int32_t performance;
	bool smt;
};
} // namespace

TEST(CpuTopology, CoreMasksAndCounts)
{
	// In the last case 8 cores with 2 threads fill bits 0 to 15: the even bits 0x5555 are first
	// threads and the odd bits 0xAAAA their siblings. The 16 efficiency cores fill bits 16 to 31
	// and count as first threads, so 8 + 16 = 24 cores are physical. In the 24 + 16 case only 8
	// efficiency cores fit below bit 32. A failed query knows no siblings, so each thread counts
	// as a performance core.
	const MaskCase cases[] = {
	    {"4 performance + 4 efficiency cores", FakeTopology::Hybrid(4, 4), {0x0F, 0xF0, 0xFF, 0}, 8, 8, 4, false},
	    {"24 + 16: cores above bit 31 are not represented",
	     FakeTopology::Hybrid(24, 16),
	     {0x00FFFFFF, 0xFF000000, 0xFFFFFFFF, 0},
	     32,
	     32,
	     24,
	     false},
	    {"40 performance cores: every bit",
	     FakeTopology::Hybrid(40, 0),
	     {0xFFFFFFFF, 0, 0xFFFFFFFF, 0},
	     32,
	     32,
	     32,
	     false},
	    {"failed query on an 8-thread machine", FakeTopology::Failed(8), {0xFF, 0, 0xFF, 0}, 8, 8, 8, false},
	    {"failed query, 31 threads", FakeTopology::Failed(31), {0x7FFFFFFF, 0, 0x7FFFFFFF, 0}, 31, 31, 31, false},
	    {"failed query, 32 threads: no overflowing shift",
	     FakeTopology::Failed(32),
	     {0xFFFFFFFF, 0, 0xFFFFFFFF, 0},
	     32,
	     32,
	     32,
	     false},
	    {"failed query, 40 threads", FakeTopology::Failed(40), {0xFFFFFFFF, 0, 0xFFFFFFFF, 0}, 32, 32, 32, false},
	    {"failed query, unknown count: four assumed", FakeTopology::Failed(0), {0xF, 0, 0xF, 0}, 4, 4, 4, false},
	    {"8 hyper-threaded performance + 16 efficiency cores",
	     FakeTopology::Hybrid(8, 16, 2),
	     {0x0000FFFF, 0xFFFF0000, 0xFFFF5555, 0x0000AAAA},
	     32,
	     24,
	     8,
	     true},
	};
	for (const MaskCase& c : cases) {
		SCOPED_TRACE(c.why);
		const ProcessorMasks m = GetProcessorMasks(c.topology);
		EXPECT_EQ(m.performanceCoreMask, c.masks.performanceCoreMask);
		EXPECT_EQ(m.efficiencyCoreMask, c.masks.efficiencyCoreMask);
		EXPECT_EQ(m.hyperThreadLowMask, c.masks.hyperThreadLowMask);
		EXPECT_EQ(m.hyperThreadHighMask, c.masks.hyperThreadHighMask);

		const tarnelproc::CPUID cpuid(c.topology);
		EXPECT_EQ(cpuid.GetLogicalCoreCount(), c.logical);
		EXPECT_EQ(cpuid.GetPhysicalCoreCount(), c.physical);
		EXPECT_EQ(cpuid.GetPerformanceCoreCount(), c.performance);
		EXPECT_EQ(cpuid.HasSmt(), c.smt) << "hyper-threading needs a sibling thread";
	}
}

TEST(CpuTopology, CoreCountMaskSaturates)
{
	// An unknown count of 0 is taken as four cores.
	EXPECT_EQ(CoreCountMask(0), 0xFu);
	EXPECT_EQ(CoreCountMask(1), 0x1u);
	EXPECT_EQ(CoreCountMask(31), 0x7FFFFFFFu);
	// Shifting a 32-bit value by 32 is undefined in C++, so counts from 32 up must give the full
	// mask without such a shift.
	EXPECT_EQ(CoreCountMask(32), 0xFFFFFFFFu);
	EXPECT_EQ(CoreCountMask(4096), 0xFFFFFFFFu);
}

TEST(CpuTopology, CacheGroupsLargestL3FirstAndStable)
{
	FakeTopology t = FakeTopology::Hybrid(6, 0);
	const auto l3 = [](uint64_t size, std::vector<uint32_t> shared) { return SCacheLevel{3, size, shared}; };
	const SCacheLevel l1{1, 48 << 10, {}};
	const SCacheLevel l2{2, 1 << 20, {}};
	// Each processor repeats the L3 entry it shares, so three groups have to come out of six
	// descriptions.
	t.caches[0] = t.caches[1] = {l1, l2, l3(32 << 20, {0, 1})};
	t.caches[2] = t.caches[3] = {l1, l2, l3(96 << 20, {2, 3})};
	t.caches[4] = t.caches[5] = {l1, l2, l3(32 << 20, {4, 5})};

	// The capture has to exist before the CPUID, whose constructor finds the groups and logs them.
	CLogCapture capture;
	const tarnelproc::CPUID cpuid(t);
	// Sizes are logged in KB: 96 << 20 bytes is 98304 KB. Processors 2 and 3 give the mask 0x0c.
	const std::vector<std::string> lines = {
	    "Found logical processors (mask 0x0000000c) using L3 cache (sized 98304KB) ",
	    "Found logical processors (mask 0x00000003) using L3 cache (sized 32768KB) ",
	    "Found logical processors (mask 0x00000030) using L3 cache (sized 32768KB) ",
	};
	EXPECT_EQ(capture.Texts(), lines);
	const std::vector<ProcessorGroupCaches>& groups = cpuid.GetCacheGroups();
	ASSERT_EQ(groups.size(), 3u);
	EXPECT_EQ(groups[0].coreMask, 0x0Cu) << "the largest L3 first";
	EXPECT_EQ(groups[1].coreMask, 0x03u) << "equal sizes keep their order";
	EXPECT_EQ(groups[2].coreMask, 0x30u);
	// The index is the cache level minus one.
	EXPECT_EQ(groups[0].cacheBytes[0], 48u << 10);
	EXPECT_EQ(groups[0].cacheBytes[1], 1u << 20);
	EXPECT_EQ(groups[0].cacheBytes[2], 96u << 20);
}

TEST(CpuTopology, CacheGroupWithoutL3OrTopology)
{
	FakeTopology noL3 = FakeTopology::Hybrid(4, 0);
	// Each L1 is private to its processor, yet all four end up in one group: only a shared L3
	// splits processors.
	for (uint32_t cpu = 0; cpu < 4; ++cpu)
		noL3.caches[cpu] = {SCacheLevel{1, 32 << 10, {cpu}}};
	std::vector<ProcessorGroupCaches> groups = GetProcessorCache(noL3);
	ASSERT_EQ(groups.size(), 1u);
	EXPECT_EQ(groups[0].coreMask, 0xFu);
	EXPECT_EQ(groups[0].cacheBytes[0], 32u << 10);
	EXPECT_EQ(groups[0].cacheBytes[2], 0u) << "still a group, with L3 size 0";

	// With no topology the group mask comes from the usable count, and 40 threads saturate it.
	groups = GetProcessorCache(FakeTopology::Failed(40));
	ASSERT_EQ(groups.size(), 1u);
	EXPECT_EQ(groups[0].coreMask, 0xFFFFFFFFu);
	EXPECT_EQ(groups[0].cacheBytes[2], 0u);
}

namespace {
/// A sysfs tree in a temporary directory.
class SysfsTree : public testing::Test {
protected:
	// A new fixture is made for each test, so each one begins with an empty tree.
	void SetUp() override { root = tempDir.Path(); }

	void Write(const std::string& rel, const std::string& text)
	{
		const fs::path p = root / rel;
		// Opening a file for writing does not create missing directories, so they are made first.
		fs::create_directories(p.parent_path());
		// The temporary stream is closed at the end of this statement, so the text is on disk
		// before the topology reads it. Writing the same path again replaces the old text.
		std::ofstream(p) << text << "\n";
	}
	// Writes one cache entry under the processor's own directory. Shared caches therefore have to
	// be written once for every processor that shares them.
	void Cache(uint32_t cpu, int index, const char* level, const char* type, const char* size, const char* shared)
	{
		const std::string dir = "devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index" + std::to_string(index);
		Write(dir + "/level", level);
		Write(dir + "/type", type);
		Write(dir + "/size", size);
		Write(dir + "/shared_cpu_list", shared);
	}

	CTempDir tempDir;
	fs::path root;
};
} // namespace

TEST_F(SysfsTree, HybridMachineWithSiblings)
{
	// Two hyper-threaded performance cores (0,1) and (2,3), two efficiency cores 4 and 5.
	Write("devices/system/cpu/online", "0-5");
	// Processors in this list are the efficiency cores.
	Write("devices/cpu_atom/cpus", "4-5");
	Write("devices/cpu_core/cpus", "0-3");
	// The first number of each list is the first thread of the core: 0 for processors 0 and 1, and
	// 2 for processors 2 and 3.
	const char* siblings[] = {"0-1", "0-1", "2-3", "2-3", "4", "5"};
	for (uint32_t cpu = 0; cpu < 6; ++cpu) {
		Write("devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list", siblings[cpu]);
		Cache(cpu, 0, "1", "Data", "48K", siblings[cpu]);
		Cache(cpu, 1, "1", "Instruction", "32K", siblings[cpu]);
		Cache(cpu, 2, "2", "Unified", "1280K", siblings[cpu]);
		Cache(cpu, 3, "3", "Unified", "24576K", "0-5");
	}

	const CSysfsCpuTopology sysfs(root.string());
	const ProcessorMasks m = GetProcessorMasks(sysfs);
	EXPECT_EQ(m.performanceCoreMask, 0x0Fu);
	EXPECT_EQ(m.efficiencyCoreMask, 0x30u);
	// Bits 0, 2, 4 and 5 are first threads and make 0x35; bits 1 and 3 are their siblings and make
	// 0x0A.
	EXPECT_EQ(m.hyperThreadLowMask, 0x35u);
	EXPECT_EQ(m.hyperThreadHighMask, 0x0Au);

	// All six processors name the same L3, so they form one group.
	const std::vector<ProcessorGroupCaches> groups = GetProcessorCache(sysfs);
	ASSERT_EQ(groups.size(), 1u);
	EXPECT_EQ(groups[0].coreMask, 0x3Fu);
	EXPECT_EQ(groups[0].cacheBytes[0], 48u << 10) << "the data cache, not the instruction cache";
	EXPECT_EQ(groups[0].cacheBytes[1], 1280u << 10);
	EXPECT_EQ(groups[0].cacheBytes[2], 24u << 20);
}

TEST_F(SysfsTree, MissingOrBrokenFilesFallBack)
{
	// One object serves the whole test. It looks at the files on each query, so every Write below
	// changes its next answer.
	const CSysfsCpuTopology empty(root.string());
	EXPECT_FALSE(empty.GetLogicalCpus().has_value()) << "no online list";

	// The first range is well formed, but one bad part makes the whole list fail instead of
	// yielding processors 0 to 3.
	Write("devices/system/cpu/online", "0-3,7-x");
	EXPECT_FALSE(empty.GetLogicalCpus().has_value()) << "a malformed list is a failed query";

	Write("devices/system/cpu/online", "0-1");
	const std::optional<std::vector<SLogicalCpu>> cpus = empty.GetLogicalCpus();
	ASSERT_TRUE(cpus.has_value());
	ASSERT_EQ(cpus->size(), 2u);
	EXPECT_EQ((*cpus)[1].firstSibling, 1u) << "without sibling lists every thread is its own core";
	EXPECT_FALSE((*cpus)[1].efficiency) << "without the hybrid list every core is a performance core";
	EXPECT_TRUE(empty.GetCaches(0).empty());
}

TEST(CpuTopology, ParsesSysfsTexts)
{
	struct ListCase {
		const char* text;
		// nullopt means the text was refused, which differs from an empty vector: an empty text is
		// a valid list of no processors.
		std::optional<std::vector<uint32_t>> expected;
		const char* why;
	};
	const ListCase lists[] = {
	    {"0-3,8,10-11", std::vector<uint32_t>{0, 1, 2, 3, 8, 10, 11}, "ranges and single cores"},
	    {"", std::vector<uint32_t>{}, "an empty list"},
	    {"3-1", std::nullopt, "a reversed range"},
	    {"0-4294967295", std::nullopt, "an absurd range is refused, not expanded"},
	    {"a", std::nullopt, "not a number"},
	};
	for (const ListCase& c : lists) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(ParseCpuList(c.text), c.expected);
	}

	// K and M multiply by 1024 and 1024 * 1024, and a bare number is in bytes. Another suffix or a
	// missing number is refused.
	EXPECT_EQ(ParseCacheSize("48K"), 48u << 10);
	EXPECT_EQ(ParseCacheSize("32M"), 32u << 20);
	EXPECT_EQ(ParseCacheSize("512"), 512u);
	EXPECT_EQ(ParseCacheSize("12Q"), std::nullopt);
	EXPECT_EQ(ParseCacheSize("K"), std::nullopt);
}

TEST(CpuTopology, RunningSystemAgreesWithAffinityAndSysconf)
{
	const CSysfsCpuTopology sysfs;
	cpu_set_t set;
	CPU_ZERO(&set);
	// Process id 0 asks for the calling thread. Its affinity may allow fewer processors than are
	// online, so the usable count is checked against this set and the topology list against
	// sysconf.
	ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
	EXPECT_EQ(sysfs.GetUsableCpuCount(), static_cast<uint32_t>(CPU_COUNT(&set)));

	const std::optional<std::vector<SLogicalCpu>> cpus = sysfs.GetLogicalCpus();
	if (!cpus)
		GTEST_SKIP() << "no sysfs topology here";
	EXPECT_EQ(cpus->size(), static_cast<size_t>(sysconf(_SC_NPROCESSORS_ONLN)));

	const tarnelproc::CPUID& cpuid = tarnelproc::CPUID::GetInstance();
	// Masks have 32 bits, so the logical count stops at 32 on larger machines.
	EXPECT_EQ(cpuid.GetLogicalCoreCount(), std::min<int32_t>(32, static_cast<int32_t>(cpus->size())));
	EXPECT_FALSE(tarnelproc::CPUID::GetCPUBrandString().empty());
}
