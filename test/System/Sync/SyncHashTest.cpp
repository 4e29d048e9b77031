// SyncHash: the written-out short XXH3 paths against the xxHash library itself, for
// every length they take, seeds of 32 and 64 bits and inputs read at any alignment;
// the 4-byte step of the checksum chain, whose seed is always 32 bits, against both.
#include "System/Sync/SyncHash.h"

#include <gtest/gtest.h>

// The library as the oracle, compiled in.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {
uint64_t Next(uint64_t& x)
{
	x ^= x << 13;
	x ^= x >> 7;
	x ^= x << 17;
	return x;
}

TEST(SyncHash, ShortInputsHashAsTheLibraryHashesThem)
{
	uint64_t x = 0x9E3779B97F4A7C15ull;
	// One spare byte in front so that inputs also start at odd addresses.
	std::array<unsigned char, 17> buffer = {};
	for (int round = 0; round < 2000; ++round) {
		for (unsigned char& b : buffer)
			b = static_cast<unsigned char>(Next(x));
		const uint64_t seed = (round % 2 == 0) ? static_cast<uint32_t>(Next(x)) : Next(x);
		const unsigned char* input = buffer.data() + (round % 3 == 0 ? 1 : 0);
		for (uint32_t size = 0; size <= 16; ++size) {
			SCOPED_TRACE(testing::Message() << "size " << size << ", seed " << seed);
			const uint64_t hash = (size < 4) ? SyncHash::Tiny(input, size, seed) : SyncHash::Short(input, size, seed);
			ASSERT_EQ(XXH3_64bits_withSeed(input, size, seed), hash);
		}
		uint32_t word;
		std::memcpy(&word, input, sizeof(word));
		const uint32_t seed32 = static_cast<uint32_t>(seed);
		ASSERT_EQ(XXH3_64bits_withSeed(input, sizeof(word), seed32), SyncHash::Hash4Seed32(word, seed32))
		    << "word " << word << ", seed " << seed32;
	}
}

TEST(SyncHash, EdgeSeedsAndWords)
{
	struct Case {
		uint32_t word;
		uint64_t seed;
		const char* why;
	} cases[] = {
	    {0, 0, "all zero"},
	    {0xFFFFFFFFu, 0xFFFFFFFFu, "all ones in 32 bits"},
	    {0x3F800000u, 0xFADE1EAFu, "1.0f under the frame start checksum"},
	    {0x80000000u, ~0ull, "the sign bit, a 64-bit seed"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const uint64_t expected = XXH3_64bits_withSeed(&c.word, sizeof(c.word), c.seed);
		EXPECT_EQ(expected, SyncHash::Hash4To8(c.word, c.word, 4, c.seed));
		if (c.seed <= 0xFFFFFFFFu) {
			EXPECT_EQ(expected, SyncHash::Hash4Seed32(c.word, static_cast<uint32_t>(c.seed)));
		}
		for (uint32_t size = 0; size < 4; ++size) {
			EXPECT_EQ(XXH3_64bits_withSeed(&c.word, size, c.seed), SyncHash::Tiny(&c.word, size, c.seed))
			    << size << " bytes";
		}
	}
}
} // namespace
