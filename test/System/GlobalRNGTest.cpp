// PCG32 and CGlobalRNG: the published reference sequence, seeding, bounded
// draws without modulo bias, floats, vectors, shuffles and the debug hook.
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace {
// The published PCG32 demonstration: state seed 42, stream 54.
constexpr uint32_t Reference42_54[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};

TEST(PCG32, ReproducesThePublishedReferenceSequence)
{
	PCG32 pcg;
	pcg.Seed(42, 54);
	for (uint32_t expected : Reference42_54)
		EXPECT_EQ(expected, pcg.Next());
}

TEST(PCG32, DefaultConstructionIsTheReferenceDefault)
{
	const PCG32 pcg;
	EXPECT_EQ(0xEA1B84321029EE21ull, pcg.state);
	EXPECT_EQ(0xB47C73972972B7B7ull, pcg.inc);
	// One generator step from a state equal to inc, in wrapping 64-bit arithmetic.
	EXPECT_EQ(0xFC29A8339D43CBE2ull, pcg.inc * PCG32::Multiplier + pcg.inc);
}

TEST(CGlobalRNG, SyncedSeedUsesTheFixedStream)
{
	CGlobalSyncedRNG rng;
	EXPECT_EQ(0u, rng.GetInitSeed());
	EXPECT_EQ(0u, rng.GetLastSeed());
	// The flag decides whether the value is also kept as the initial seed. 18655 with true sets
	// it; 7 with false below changes only the last seed, so GetInitSeed still gives 18655.
	rng.SetSeed(18655, true);
	EXPECT_EQ(0xF83A19335F423C15ull, rng.pcg.state);
	EXPECT_EQ(0xB47C73972972B7B7ull, rng.pcg.inc);
	EXPECT_EQ(18655u, rng.GetInitSeed());

	rng.SetSeed(7, false);
	EXPECT_EQ(7u, rng.GetLastSeed());
	EXPECT_EQ(18655u, rng.GetInitSeed());
}

TEST(CGlobalRNG, UnsyncedGeneratorsHaveStreamsOfTheirOwn)
{
	CGlobalUnsyncedRNG a;
	CGlobalUnsyncedRNG b;
	a.SetSeed(5, false);
	b.SetSeed(5, false);
	// The same seed must not give two unsynced generators the same sequence, so they have to
	// differ in the increment, which selects the stream.
	EXPECT_NE(a.pcg.inc, b.pcg.inc);
	// The increment of a PCG generator must be odd for it to run through its full period.
	EXPECT_EQ(1u, a.pcg.inc & 1u);
}

TEST(CGlobalRNG, BoundedDrawsFromTheReferenceSequence)
{
	// The threshold is 2^32 modulo the bound, which is 4 for bound 6. Raw values below it are
	// redrawn, so the remaining ones divide evenly among the results. For 0x80000001 the first raw
	// value 0xA15C02B7 passes, and subtracting the bound once gives 0x215C02B6.
	struct Case {
		uint32_t bound;
		uint32_t expected;
		const char* why;
	} cases[] = {
	    {6, Reference42_54[0] % 6, "first raw value is above the threshold 4"},
	    {1, 0, "bound 1 always gives 0"},
	    {0, Reference42_54[0], "bound 0 gives the raw value, without dividing by zero"},
	    {0x80000001u, 0x215C02B6u, "raw value above the bound is reduced modulo the bound"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CGlobalSyncedRNG rng;
		rng.pcg.Seed(42, 54);
		EXPECT_EQ(c.expected, rng.NextInt(c.bound));
	}
}

TEST(CGlobalRNG, BoundedDrawRejectsValuesBelowTheThreshold)
{
	// Bound 0x80000001 has the threshold 0x7FFFFFFF: the second reference value
	// lies below it and is skipped, the third is taken.
	CGlobalSyncedRNG rng;
	rng.pcg.Seed(42, 54);
	EXPECT_EQ(0x215C02B6u, rng.NextInt(0x80000001u));
	// 0xBA1D3330 - 0x80000001 = 0x3A1D332F.
	EXPECT_EQ(0x3A1D332Fu, rng.NextInt(0x80000001u));
	// Two bounded draws used up three raw values, so the next one is the fourth.
	EXPECT_EQ(Reference42_54[3], rng.NextInt());
}

TEST(CGlobalRNG, NextIntOfOneConsumesExactlyOneDraw)
{
	CGlobalSyncedRNG rng;
	rng.pcg.Seed(42, 54);
	// The result is fixed, but the state still has to advance, or the sequence would shift
	// depending on the bound.
	EXPECT_EQ(0u, rng.NextInt(1));
	EXPECT_EQ(Reference42_54[1], rng.NextInt());
}

TEST(CGlobalRNG, NextFloatUsesTheLow24Bits)
{
	CGlobalSyncedRNG rng;
	rng.pcg.Seed(42, 54);
	// The first raw value keeps 0x5C02B7, which is 6030007, and 6030007 / 2^24 is about 0.359. A
	// float holds 24 significant bits, so nothing is rounded and the largest result stays just
	// below 1.
	EXPECT_EQ(static_cast<float>(Reference42_54[0] & 0xffffffu) / 16777216.0f, rng.NextFloat());
	for (int i = 0; i < 100000; i++) {
		const float f = rng.NextFloat();
		ASSERT_GE(f, 0.0f);
		ASSERT_LT(f, 1.0f);
	}
}

TEST(CGlobalRNG, NextVectorWithZeroYScaleStaysInTheUnitDisc)
{
	CGlobalSyncedRNG rng;
	for (int i = 0; i < 1000; i++) {
		const float3 v = rng.NextVector(0.0f);
		ASSERT_EQ(0.0f, v.y);
		ASSERT_LE(v.x * v.x + v.z * v.z, 1.0f);
	}
}

// Records every draw that the debugging form reports.
std::vector<std::pair<uint32_t, uint32_t>> drawLog;
// Passed to EnableDebug as a plain function, so it can only report through the global drawLog. A
// test that reads the log has to clear it first.
void RecordDraw(uint32_t bound, uint32_t result)
{
	drawLog.emplace_back(bound, result);
}

TEST(CGlobalRNG, ShuffleDrawsOncePerElementAfterTheFirst)
{
	CGlobalSyncedRNG rng;
	rng.SetSeed(99, true);
	drawLog.clear();
	rng.EnableDebug(&RecordDraw);
	std::array<uint32_t, 10> values;
	std::iota(values.begin(), values.end(), 0u);
	tarnel::random_shuffle(values.begin(), values.end(), rng);
	// Ten elements need nine draws with the bounds 10, 9 and so on down to 2; the last remaining
	// element has no choice left.
	ASSERT_EQ(9u, drawLog.size());
	for (size_t i = 0; i < drawLog.size(); i++)
		EXPECT_EQ(10u - i, drawLog[i].first);
	// Sorting a copy must give 0 to 9 again, which shows that the shuffle neither lost nor
	// repeated an element.
	std::array<uint32_t, 10> sorted = values;
	std::sort(sorted.begin(), sorted.end());
	for (uint32_t i = 0; i < 10; i++)
		EXPECT_EQ(i, sorted[i]);

	drawLog.clear();
	std::array<uint32_t, 1> one{7};
	tarnel::random_shuffle(one.begin(), one.end(), rng);
	EXPECT_TRUE(drawLog.empty());

	rng.DisableDebug();
	// With the hook disabled this draw must leave the log empty.
	rng.NextInt();
	EXPECT_TRUE(drawLog.empty());
}

TEST(CGlobalRNG, DebuggingFormDrawsTheSameValues)
{
	CGlobalSyncedRNG plain;
	CGlobalSyncedRNG debugged;
	plain.SetSeed(1234, true);
	debugged.SetSeed(1234, true);
	drawLog.clear();
	debugged.EnableDebug(&RecordDraw);
	// Both generators start from the same seed, so a hook that consumed or altered a draw would
	// make them diverge here or on the next line.
	EXPECT_EQ(plain.NextInt(), debugged.NextInt());
	EXPECT_EQ(plain.NextInt(100), debugged.NextInt(100));
	ASSERT_EQ(2u, drawLog.size());
	// A draw without a bound is reported with bound 0.
	EXPECT_EQ(0u, drawLog[0].first);
	EXPECT_EQ(100u, drawLog[1].first);
	debugged.DisableDebug();
}
} // namespace
