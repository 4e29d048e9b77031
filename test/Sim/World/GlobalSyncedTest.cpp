#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

namespace {
TEST(GlobalSynced, ResetStateSeedsTheSyncedGenerator)
{
	gs->frameNum = 77;
	gs->tempNum = 9;
	gs->mtTempNum[5] = 3;
	gs->useLuaGaia = false;
	gs->ResetState();

	EXPECT_EQ(gs->frameNum, -1);
	EXPECT_EQ(gs->tempNum, 1);
	for (int t : gs->mtTempNum)
		EXPECT_EQ(t, 1);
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
	EXPECT_EQ(initial.tempNum, 1);
	EXPECT_EQ(initial.mtTempNum[0], 0);
	EXPECT_EQ(initial.frameNum, -1);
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
