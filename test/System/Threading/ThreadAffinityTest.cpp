/*
 * Checks how threads are assigned to processor cores. The mask and thread-count tests pass
 * hand-built core layouts to the functions, so their results do not depend on the machine; bit n
 * of a mask stands for core n. The later tests use the running system: core counts are compared
 * with the detected layout, and pinning is tried on a thread of its own. The last test creates the
 * global config handler and must remove it again, because it starts by requiring that none exists.
 */
#include "System/Threading/ThreadAffinity.h"

#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <thread>

namespace {
// 4 performance and 4 efficiency cores sharing one cache.
Threading::CoreLayout FourPlusFour()
{
	Threading::CoreLayout layout;
	layout.masks.performanceCoreMask = 0x0F;
	layout.masks.efficiencyCoreMask = 0xF0;
	layout.cacheGroups.push_back({0xFF, {0, 0, 8u << 20}});
	return layout;
}

// 4 cores with hyper-threads (0-3 first threads, 4-7 siblings) on two L3 caches.
Threading::CoreLayout TwoCachesWithSmt()
{
	Threading::CoreLayout layout;
	layout.masks.performanceCoreMask = 0xFF;
	layout.masks.hyperThreadLowMask = 0x0F;
	layout.masks.hyperThreadHighMask = 0xF0;
	// 0x33 holds cores 0 and 1 with their siblings 4 and 5, so this group has four logical but
	// only two physical cores. Several expected values below rest on that difference.
	layout.cacheGroups.push_back({0x33, {0, 0, 32u << 20}});
	layout.cacheGroups.push_back({0xCC, {0, 0, 16u << 20}});
	return layout;
}
} // namespace

TEST(ThreadAffinity, SystemMaskFollowsThePinPolicy)
{
	struct Case {
		Threading::CoreLayout layout;
		Threading::ThreadPinPolicy policy;
		int threads;
		std::uint32_t expected;
		const char* why;
	};
	// With the two-cache layout, two threads fit the first group's two physical cores, giving
	// 0x33. The exclusive policy also drops the siblings: 0x33 & 0x0F = 0x03. A third thread
	// exceeds those two cores, so the second group joins: 0x33 | 0xCC = 0xFF.
	const Case cases[] = {
	    {FourPlusFour(), Threading::PIN_POLICY_OFF, 4, 0xFF, "unpinned: every core"},
	    {FourPlusFour(), Threading::PIN_POLICY_EXCLUSIVE_PERF_CORE, 4, 0x0F, "own performance core each"},
	    {FourPlusFour(), Threading::PIN_POLICY_SHARED_PERF_CORES, 4, 0x0F, "shared performance cores"},
	    {FourPlusFour(), Threading::PIN_POLICY_OFF, 0, 0, "no threads: no mask"},
	    {TwoCachesWithSmt(), Threading::PIN_POLICY_OFF, 2, 0x33, "two threads fit the larger cache"},
	    {TwoCachesWithSmt(), Threading::PIN_POLICY_EXCLUSIVE_PERF_CORE, 2, 0x03, "siblings are not exclusive"},
	    {TwoCachesWithSmt(), Threading::PIN_POLICY_SHARED_PERF_CORES, 3, 0xFF, "three need both caches"},
	    {Threading::CoreLayout{{0xFF, 0, 0xFF, 0}, {}}, Threading::PIN_POLICY_OFF, 4, 0, "no cache group: no mask"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Threading::GetSystemAffinityMask(c.layout, c.policy, c.threads), c.expected);
	}
}

TEST(ThreadAffinity, PreferredMainThreadMaskIsTheHighestCoreOfTheFirstSharedCache)
{
	struct Case {
		Threading::CoreLayout layout;
		std::uint32_t systemMask;
		std::uint32_t expected;
		const char* why;
	};
	// For 0xFF the first group leaves 0xFF & 0x33 = 0x33, whose highest bit is 5, hence 0x20. For
	// 0x0C that group leaves nothing, so 0xCC is used and bit 3 gives 0x08.
	const Case cases[] = {
	    {FourPlusFour(), 0x0F, 0x08, "highest core of the mask"},
	    {FourPlusFour(), 0, 0x80000000u, "an empty mask gives bit 31"},
	    {TwoCachesWithSmt(), 0xFF, 0x20, "limited to the largest cache's cores"},
	    {TwoCachesWithSmt(), 0x0C, 0x08, "the first cache sharing a core"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Threading::GetPreferredMainThreadMask(c.layout, c.systemMask), c.expected);
	}
}

TEST(ThreadAffinity, OptimalThreadCountAddsWholeCacheGroupsUpToFourCores)
{
	Threading::CoreLayout eightCores;
	eightCores.masks.performanceCoreMask = 0xFF;
	eightCores.cacheGroups.push_back({0xFF, {}});

	// Two cores per group: the count goes 2, then 4, and the third group is no longer added.
	Threading::CoreLayout threeGroups;
	threeGroups.masks.performanceCoreMask = 0x3F;
	threeGroups.cacheGroups = {{0x03, {}}, {0x0C, {}}, {0x30, {}}};

	Threading::CoreLayout efficiencyOnly;
	efficiencyOnly.masks.efficiencyCoreMask = 0x0F;
	efficiencyOnly.cacheGroups.push_back({0x0F, {}});

	EXPECT_EQ(Threading::GetOptimalThreadCount(eightCores), 8) << "a single group is added whole";
	EXPECT_EQ(Threading::GetOptimalThreadCount(threeGroups), 4) << "groups after the count has passed 3 are skipped";
	// Without the siblings in 0xF0, each group contributes two cores: 2 + 2 = 4.
	EXPECT_EQ(Threading::GetOptimalThreadCount(TwoCachesWithSmt()), 4) << "hyper-thread siblings do not count";
	EXPECT_EQ(Threading::GetOptimalThreadCount(efficiencyOnly), 0) << "falls back to the performance cores";
}

TEST(ThreadAffinity, PinPolicySettingSelectsThePolicy)
{
	struct Case {
		int setting;
		Threading::ThreadPinPolicy expected;
		const char* why;
	};
	// Settings 0 and 1 share one policy.
	const Case cases[] = {
	    {0, Threading::PIN_POLICY_OFF, "off"},
	    {1, Threading::PIN_POLICY_OFF, "system default, which pins nothing here"},
	    {2, Threading::PIN_POLICY_EXCLUSIVE_PERF_CORE, "exclusive"},
	    {3, Threading::PIN_POLICY_SHARED_PERF_CORES, "shared"},
	    {7, Threading::PIN_POLICY_OFF, "out of range falls back to the default"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Threading::PinPolicyFromSetting(c.setting), c.expected);
	}
}

TEST(ThreadAffinity, CoreCountsAgreeWithTheDetectedLayout)
{
	Threading::DetectCores();
	const Threading::CoreLayout& layout = Threading::GetCoreLayout();
	const int logical = Threading::GetLogicalCpuCores();
	EXPECT_GE(logical, 1);
	// The union counts a core once even if both masks contain it.
	EXPECT_EQ(logical, std::popcount(layout.masks.performanceCoreMask | layout.masks.efficiencyCoreMask));
	EXPECT_LE(Threading::GetPhysicalCpuCores(), logical);
	EXPECT_LE(Threading::GetPerformanceCpuCores(), Threading::GetPhysicalCpuCores());
	EXPECT_FALSE(layout.cacheGroups.empty());
}

TEST(ThreadAffinity, PinningTheCallingThreadIsUndoneByItsGuard)
{
	const std::uint32_t available = Threading::GetAvailableCoresMask();
	// Keeps only the lowest set bit: 0xB0 gives 0x10. Pinning to a core outside the available mask
	// could fail.
	const std::uint32_t oneCore = available & (~available + 1);

	std::uint32_t before = 0, pinned = 0, afterGuard = 0, unchanged = 0;
	// Affinity belongs to a thread, so a separate one keeps the test runner's own mask untouched.
	std::thread probe([&] {
		before = Threading::GetAffinity();
		{
			Threading::ThreadAffinityGuard guard;
			pinned = Threading::SetAffinity(oneCore);
			unchanged = Threading::SetAffinity(0);
		}
		// Read after the inner scope has closed, since the guard restores the mask in its
		// destructor.
		afterGuard = Threading::GetAffinity();
	});
	// The results are plain variables written by the probe; joining first makes reading them free
	// of a data race.
	probe.join();

	EXPECT_EQ(pinned, oneCore);
	EXPECT_EQ(unchanged, oneCore) << "a zero mask changes nothing";
	EXPECT_EQ(afterGuard, before);
}

TEST(ThreadAffinity, ChosenPolicyReadsTheSettingOnceSettingsExist)
{
	// An existing handler could supply its own setting and hide the declared default.
	ASSERT_EQ(configHandler, nullptr);
	EXPECT_EQ(Threading::GetChosenThreadPinPolicy(), Threading::PIN_POLICY_OFF) << "the declared default";

	CTempDir dir;
	ConfigHandler::Instantiate(dir.Path("tarnelsettings.cfg"), false);
	configHandler->SetString("ThreadPinPolicy", "2");
	EXPECT_EQ(Threading::GetChosenThreadPinPolicy(), Threading::PIN_POLICY_EXCLUSIVE_PERF_CORE);
	configHandler->SetString("ThreadPinPolicy", "3");
	EXPECT_EQ(Threading::GetChosenThreadPinPolicy(), Threading::PIN_POLICY_SHARED_PERF_CORES);
	// The checks above are EXPECT, so a failed one still reaches this cleanup.
	ConfigHandler::Deallocate();
}
