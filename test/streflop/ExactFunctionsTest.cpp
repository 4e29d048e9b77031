// The exact functions of the deterministic library (rounding to integers,
// remainder, sign and exponent manipulation) and its square root agree with
// the exact results on samples spread over every exponent.
#include "streflop/streflop_libm.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace {
namespace sl = streflop_libm;

constexpr int Samples = 1 << 20;

// Finite and non-finite patterns of both signs, every exponent equally likely.
float RandomPattern(std::mt19937& rng)
{
	return std::bit_cast<float>(static_cast<uint32_t>(rng()));
}

bool SameBits(float a, float b)
{
	if (a != a || b != b)
		return (a != a) && (b != b);
	return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

float HardwareSqrt(float x)
{
	return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
}

TEST(StreflopLibm, RoundingFunctionsAreExact)
{
	std::mt19937 rng(1);
	std::uniform_real_distribution<float> small(-100.0f, 100.0f);
	for (int i = 0; i < Samples; i++) {
		const float x = (i & 1) ? RandomPattern(rng) : small(rng);
		ASSERT_TRUE(SameBits(std::floor(x), sl::__floorf(x))) << std::hexfloat << x;
		ASSERT_TRUE(SameBits(std::ceil(x), sl::__ceilf(x))) << std::hexfloat << x;
		ASSERT_TRUE(SameBits(std::round(x), sl::__roundf(x))) << std::hexfloat << x;
		ASSERT_TRUE(SameBits(std::trunc(x), sl::__truncf(x))) << std::hexfloat << x;
		ASSERT_TRUE(SameBits(std::fabs(x), sl::__fabsf(x))) << std::hexfloat << x;
	}
}

TEST(StreflopLibm, SignAndExponentFunctionsAreExact)
{
	std::mt19937 rng(2);
	std::uniform_int_distribution<int> shift(-300, 300);
	for (int i = 0; i < Samples; i++) {
		const float x = RandomPattern(rng);
		const float y = RandomPattern(rng);
		const int n = shift(rng);
		ASSERT_TRUE(SameBits(std::copysign(x, y), sl::__copysignf(x, y))) << std::hexfloat << x << " " << y;
		ASSERT_TRUE(SameBits(std::ldexp(x, n), sl::__ldexpf(x, n))) << std::hexfloat << x << " " << n;
		int expected = 0;
		int actual = 0;
		const float m = std::frexp(x, &expected);
		ASSERT_TRUE(SameBits(m, sl::__frexpf(x, &actual))) << std::hexfloat << x;
		if (std::isfinite(x)) {
			ASSERT_EQ(expected, actual) << std::hexfloat << x;
		}
	}
}

// fmod is exact, so any two correct implementations agree bit for bit.
TEST(StreflopLibm, FmodIsExact)
{
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
	for (int i = 0; i < Samples; i++) {
		const bool wide = (i & 1) != 0;
		const float x = wide ? RandomPattern(rng) : value(rng);
		const float y = wide ? RandomPattern(rng) : value(rng);
		ASSERT_TRUE(SameBits(std::fmod(x, y), sl::__ieee754_fmodf(x, y))) << std::hexfloat << x << " " << y;
	}
}

TEST(StreflopLibm, FmodOfSubnormalsIsExact)
{
	const float cases[][2] = {
	    {1.0e-40f, 3.0e-41f}, {3.0e-38f, 1.0e-45f}, {-1.0e-38f, 7.0e-42f}, {5.0f, 1.0e-40f}, {1.0e38f, 1.1e-38f},
	};
	for (const auto& c : cases)
		EXPECT_TRUE(SameBits(std::fmod(c[0], c[1]), sl::__ieee754_fmodf(c[0], c[1]))) << c[0] << " " << c[1];
}

// The library's root must give the same bits as the processor's sqrtss, which
// the engine uses for vector lengths.
TEST(StreflopLibm, SqrtEqualsHardwareOnSpreadPatterns)
{
	std::mt19937 rng(4);
	for (int i = 0; i < 4 * Samples; i++) {
		const float x = std::bit_cast<float>(static_cast<uint32_t>(rng()) & 0x7fffffffu);
		ASSERT_TRUE(SameBits(HardwareSqrt(x), sl::__ieee754_sqrtf(x))) << std::hexfloat << x;
	}
}

TEST(StreflopLibm, SqrtEqualsHardwareAtExponentAndSubnormalEdges)
{
	const uint32_t patterns[] = {
	    0x00000001u, 0x00000002u, 0x00000003u, 0x007fffffu, 0x00400000u, 0x00800000u, 0x00800001u,
	    0x3f7fffffu, 0x3f800000u, 0x3f800001u, 0x40000000u, 0x407fffffu, 0x7f7fffffu, 0x7f7ffffeu,
	};
	for (uint32_t p : patterns) {
		const float x = std::bit_cast<float>(p);
		EXPECT_TRUE(SameBits(HardwareSqrt(x), sl::__ieee754_sqrtf(x))) << std::hex << p;
	}
}

// The short names write the sign and classification functions out inline; they must
// keep every bit of the library's forms, NaN payloads and signed zeros included.
TEST(StreflopLibm, InlineSignAndClassificationFunctionsMatchTheLibraryBitForBit)
{
	const uint32_t edges[] = {
	    0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x00800000u, 0x3f800000u, 0xbf800000u, 0x7f7fffffu,
	    0x7f800000u, 0xff800000u, 0x7f800001u, 0xff800001u, 0x7fc00000u, 0xffc00000u, 0x7fffffffu, 0xffffffffu,
	};
	std::mt19937 rng(5);
	for (int i = 0; i < Samples; i++) {
		const uint32_t xw = (i < 16 * 16) ? edges[i % 16] : static_cast<uint32_t>(rng());
		const uint32_t yw = (i < 16 * 16) ? edges[i / 16] : static_cast<uint32_t>(rng());
		const float x = std::bit_cast<float>(xw);
		const float y = std::bit_cast<float>(yw);
		ASSERT_EQ(std::bit_cast<uint32_t>(math::fabs(x)), std::bit_cast<uint32_t>(sl::__fabsf(x))) << std::hex << xw;
		ASSERT_EQ(std::bit_cast<uint32_t>(math::copysign(x, y)), std::bit_cast<uint32_t>(sl::__copysignf(x, y)))
		    << std::hex << xw << " " << yw;
		ASSERT_EQ(math::isnan(x), sl::__isnanf(x) != 0) << std::hex << xw;
		ASSERT_EQ(math::isinf(x), sl::__isinff(x) != 0) << std::hex << xw;
		ASSERT_EQ(math::isfinite(x), sl::__finitef(x) != 0) << std::hex << xw;
	}
}
// floor is written out inline for synced callers: every pattern class keeps its exact bits,
// NaN payloads (a signalling NaN comes back quieted), signed zeros, infinities, values too
// large to have a fraction and subnormals included.
TEST(StreflopLibm, InlineFloorKeepsTheBitsOfEveryPatternClass)
{
	const uint32_t cases[][2] = {
	    {0x00000000u, 0x00000000u}, // +0
	    {0x80000000u, 0x80000000u}, // -0
	    {0x00000001u, 0x00000000u}, // smallest subnormal
	    {0x80000001u, 0xbf800000u}, // its negative: -1
	    {0x3effffffu, 0x00000000u}, // just under 0.5
	    {0x3f7fffffu, 0x00000000u}, // just under 1
	    {0xbf000000u, 0xbf800000u}, // -0.5
	    {0xbf800000u, 0xbf800000u}, // -1
	    {0x3fc00000u, 0x3f800000u}, // 1.5
	    {0xbfc00000u, 0xc0000000u}, // -1.5
	    {0x4affffffu, 0x4afffffeu}, // 8388607.5: the last fraction bit
	    {0xcaffffffu, 0xcb000000u}, // -8388607.5 -> -2^23
	    {0x4b000000u, 0x4b000000u}, // 2^23: no fraction bits left
	    {0xcb000001u, 0xcb000001u}, // -(2^23 + 1)
	    {0x42c80000u, 0x42c80000u}, // 100, an integer with fraction bits to spare
	    {0x7f7fffffu, 0x7f7fffffu}, // largest finite
	    {0xff7fffffu, 0xff7fffffu},
	    {0x7f800000u, 0x7f800000u}, // +inf
	    {0xff800000u, 0xff800000u}, // -inf
	    {0x7fc00000u, 0x7fc00000u}, // quiet NaN
	    {0xffc12345u, 0xffc12345u}, // negative quiet NaN with a payload
	    {0x7f800001u, 0x7fc00001u}, // signalling NaN, quieted
	    {0xff812345u, 0xffc12345u},
	};
	for (const auto& c : cases) {
		const float x = std::bit_cast<float>(c[0]);
		EXPECT_EQ(std::bit_cast<uint32_t>(math::floor(x)), c[1]) << std::hex << c[0];
	}
}
} // namespace
