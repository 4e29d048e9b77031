// Every non-negative float pattern: the library's bit-by-bit square root equals
// the processor's correctly rounded sqrtss. Slow (2^31 roots); split into
// slices so that the test runner can spread them over its workers.
#include "streflop/streflop_libm.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

namespace {
constexpr uint32_t Slices = 16;
constexpr uint32_t SliceSize = 0x80000000u / Slices;

class StreflopSqrtExhaustive : public testing::TestWithParam<uint32_t> {};

TEST_P(StreflopSqrtExhaustive, EqualsHardwareForEveryPattern)
{
	const uint32_t begin = GetParam() * SliceSize;
	uint64_t mismatches = 0;
	uint32_t first = 0;
	for (uint32_t p = begin; p < begin + SliceSize; p++) {
		const float x = std::bit_cast<float>(p);
		const float hw = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
		const float ours = streflop_libm::__ieee754_sqrtf(x);
		// NaN inputs keep NaN; their payload is not compared.
		const bool same = (hw != hw) ? (ours != ours) : std::bit_cast<uint32_t>(hw) == std::bit_cast<uint32_t>(ours);
		if (!same && mismatches++ == 0)
			first = p;
	}
	EXPECT_EQ(0u, mismatches) << "first mismatch at pattern 0x" << std::hex << first;
}

INSTANTIATE_TEST_SUITE_P(Slices, StreflopSqrtExhaustive, testing::Range(0u, Slices));
} // namespace
