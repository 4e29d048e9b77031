/*
 * Pins down how WireFloatToInt turns floats into integers: fractions are cut off, finite values
 * out of range stop at the type's limit, and infinities and NaN are refused.
 */
#include "Net/Transport/WireConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using netcode::WireFloatToInt;

TEST(WireConversion, TruncatesSaturatesAndRefusesNonFinite)
{
	constexpr float inf = std::numeric_limits<float>::infinity();
	EXPECT_EQ(WireFloatToInt<uint32_t>(12.9f), 12u);
	EXPECT_EQ(WireFloatToInt<uint32_t>(-0.5f), 0u) << "truncation toward zero, not floor";
	EXPECT_EQ(WireFloatToInt<uint32_t>(-3e9f), 0u);
	EXPECT_EQ(WireFloatToInt<uint32_t>(5e9f), UINT32_MAX);
	EXPECT_EQ(WireFloatToInt<int16_t>(-40000.0f), INT16_MIN);
	EXPECT_EQ(WireFloatToInt<int16_t>(-12.7f), -12);
	EXPECT_EQ(WireFloatToInt<int32_t>(3e9f), INT32_MAX);
	// INT64_MAX has no exact float; the nearest is 2^63, one past the range.
	EXPECT_EQ(WireFloatToInt<int64_t>(1e30f), INT64_MAX);
	EXPECT_EQ(WireFloatToInt<int64_t>(-1e30f), INT64_MIN);
	EXPECT_FALSE(WireFloatToInt<int32_t>(std::numeric_limits<float>::quiet_NaN()));
	EXPECT_FALSE(WireFloatToInt<uint8_t>(inf));
	EXPECT_FALSE(WireFloatToInt<uint8_t>(-inf));
}
