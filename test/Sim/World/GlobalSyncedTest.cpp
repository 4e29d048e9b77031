#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"
#include "System/creg/CregTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
TEST(GlobalSynced, ResetStateSeedsTheSyncedGenerator)
{
	gs->frameNum = 77;
	gs->tempNum = 9;
	gs->mtTempNum[5].value = 3;
	gs->useLuaGaia = false;
	gs->ResetState();

	EXPECT_EQ(gs->frameNum, -1);
	EXPECT_EQ(gs->tempNum, 1u);
	for (const auto& counter : gs->mtTempNum)
		EXPECT_EQ(counter.value, 1u);
	EXPECT_TRUE(gs->useLuaGaia);
	EXPECT_EQ(gsRNG.pcg.state, 0xF83A19335F423C15ull);
	EXPECT_EQ(gsRNG.pcg.inc, 0xB47C73972972B7B7ull);
	EXPECT_EQ(gsRNG.GetInitSeed(), 18655u);
	EXPECT_EQ(gsRNG.GetLastSeed(), 18655u);
	EXPECT_EQ(gsRNG.gbnext_r(0), 243912566u);
	gs->Kill();
}

TEST(GlobalSynced, ProgramStartGeneratorState)
{
	const CGlobalSyncedRNG fresh;
	EXPECT_EQ(fresh.pcg.state, 0xEA1B84321029EE21ull);
	EXPECT_EQ(fresh.pcg.inc, 0xB47C73972972B7B7ull);
	EXPECT_EQ(fresh.GetInitSeed(), 0u);

	const CGlobalSynced initial;
	EXPECT_EQ(initial.tempNum, 1u);
	EXPECT_EQ(initial.mtTempNum[0].value, 0u);
	EXPECT_EQ(initial.frameNum, -1);
}

// The counters wrap around by definition, and never hand out 0, the mark of an
// object that no query has visited yet.
TEST(GlobalSynced, VisitTagsWrapAroundAndSkipZero)
{
	struct Case {
		unsigned start;
		std::vector<unsigned> tags;
		const char* why;
	} cases[] = {
	    {0xFFFFFFFEu, {0xFFFFFFFEu, 0xFFFFFFFFu, 1u, 2u}, "the wrap"},
	    {0x7FFFFFFFu, {0x7FFFFFFFu, 0x80000000u}, "past the largest int, where a signed counter overflows"},
	    {0u, {1u, 2u}, "a counter never reset"},
	    {41u, {41u, 42u}, "taken, then advanced"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CGlobalSynced g;
		g.tempNum = c.start;
		g.mtTempNum[ThreadPool::MaxThreadSlots - 1].value = c.start;
		for (const unsigned tag : c.tags) {
			EXPECT_EQ(g.NextTempNum(), tag);
			EXPECT_EQ(g.NextMtTempNum(ThreadPool::MaxThreadSlots - 1), tag);
		}
	}
}

// Which thread ran which query differs from run to run, so the per-thread counters
// must not make two saves of the same game differ; the main-thread one is saved.
TEST(GlobalSynced, SavesKeepTheMainThreadCounterButNotThePerThreadOnes)
{
	CGlobalSynced plain;
	CGlobalSynced busyThreads;
	busyThreads.mtTempNum[3].value = 99;
	busyThreads.mtTempNum[ThreadPool::MaxThreadSlots - 1].value = 7;
	EXPECT_EQ(creg_test::SavePackage(plain), creg_test::SavePackage(busyThreads));

	CGlobalSynced moreQueries;
	moreQueries.tempNum = 5;
	EXPECT_NE(creg_test::SavePackage(plain), creg_test::SavePackage(moreQueries));
}

// The bounded draw against the raw stream: draws below the threshold are rejected.
TEST(GlobalSynced, BoundedDrawRejectsBelowTheThreshold)
{
	struct Case {
		uint32_t bound;
		const char* why;
	};
	const Case cases[] = {
	    {1, "always 0, one draw"},
	    {0, "the raw draw"},
	    {(1u << 31) + 1, "threshold 2^31 - 1: about half the draws are rejected"},
	    {7, "a small odd bound"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CGlobalSyncedRNG rng;
		rng.SetSeed(18655, true);
		CGlobalSyncedRNG raw = rng;
		const uint32_t threshold = c.bound == 0 ? 0 : (0u - c.bound) % c.bound;
		int rejected = 0;
		for (int i = 0; i < 200; ++i) {
			uint32_t r = raw.gnext_r();
			while (r < threshold) {
				r = raw.gnext_r();
				++rejected;
			}
			ASSERT_EQ(rng.gbnext_r(c.bound), c.bound == 0 ? r : r % c.bound);
			ASSERT_EQ(rng.pcg.state, raw.pcg.state);
		}
		if (c.bound == (1u << 31) + 1) {
			EXPECT_GT(rejected, 50);
		}
	}
}
} // namespace
