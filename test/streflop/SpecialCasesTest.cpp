// Special values of the deterministic math library: limits, poles, NaN rules
// and signed zeros, compared bit for bit.
#include "streflop/streflop_libm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {
namespace sl = streflop_libm;

// Inf and NaN serve both as inputs and as expected results. ExpectSame treats a NaN expectation as
// any NaN, but an infinity has to match in sign too.
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// 2^-149, the float whose bit pattern is 1.
constexpr float MinSubnormal = std::numeric_limits<float>::denorm_min();

// Comparing patterns tells -0 (0x80000000) from +0 (0), which compare equal as floats.
uint32_t Bits(float x)
{
	return std::bit_cast<uint32_t>(x);
}

// Same bits, except that any NaN matches any NaN.
void ExpectSame(float expected, float actual)
{
	// Only a NaN differs from itself. This test, and the one below, rely on IEEE comparisons, so
	// the file must not be built with options that assume NaNs never occur.
	if (expected != expected) {
		// Passes only when actual is a NaN too.
		EXPECT_NE(actual, actual) << "expected NaN, got " << actual;
		// Leaving here keeps the sign and payload of the NaN out of the bit comparison below.
		return;
	}
	// There is no tolerance: a neighbouring float or a zero of the other sign fails. The check is
	// not fatal, so the calling loop goes on to its remaining rows.
	EXPECT_EQ(Bits(expected), Bits(actual)) << "expected " << expected << ", got " << actual;
}

struct SpecialUnaryCase {
	float (*f)(float);
	float x;
	float expected;
	// Attached to a failure as its trace, since the function pointer alone would not tell which
	// row failed.
	const char* why;
};

TEST(StreflopLibm, UnarySpecialValues)
{
	// Expected values that are not short decimals are given as bit patterns, such as 0x3FC90FDB
	// for pi/2. Several inputs sit right at an edge. 1.0000001 is the next float above 1.
	// exp(88.8) is about 3.7e38, above the largest float. For 0.49999997, adding 0.5 in single
	// precision would itself round up to 1, so a round built as add-then-truncate gives 1 instead
	// of 0. 8388607.5 is the largest float that still has a fraction bit.
	const SpecialUnaryCase cases[] = {
	    {sl::__ieee754_acosf, -1.0f, std::bit_cast<float>(0x40490FDBu), "acos(-1) is the float nearest pi"},
	    {sl::__ieee754_acosf, 1.0f, 0.0f, "acos(1) is +0"},
	    {sl::__ieee754_acosf, 1.0000001f, NaN, "acos just above 1 is NaN"},
	    {sl::__ieee754_acosf, 1e-20f, std::bit_cast<float>(0x3FC90FDBu), "acos of a tiny value is pi/2"},
	    {sl::__ieee754_asinf, 1.0f, std::bit_cast<float>(0x3FC90FDBu), "asin(1) is pi/2"},
	    {sl::__ieee754_asinf, -1.5f, NaN, "asin beyond -1 is NaN"},
	    {sl::__ieee754_asinf, -0.0f, -0.0f, "asin keeps the sign of zero"},
	    {sl::__ieee754_logf, 0.0f, -Inf, "log(+0) is -inf"},
	    {sl::__ieee754_logf, -0.0f, -Inf, "log(-0) is -inf"},
	    {sl::__ieee754_logf, -1.0f, NaN, "log of a negative number is NaN"},
	    {sl::__ieee754_logf, 1.0f, 0.0f, "log(1) is +0"},
	    {sl::__ieee754_logf, Inf, Inf, "log(+inf) is +inf"},
	    {sl::__ieee754_log10f, 0.0f, -Inf, "log10(0) is -inf"},
	    {sl::__ieee754_log10f, 1000.0f, 3.0f, "log10 of a power of ten is exact"},
	    {sl::__ieee754_log2f, 0.5f, -1.0f, "log2 of a power of two is exact"},
	    {sl::__ieee754_log2f, -2.0f, NaN, "log2 of a negative number is NaN"},
	    {sl::__ieee754_expf, 88.8f, Inf, "exp overflows above 88.72"},
	    {sl::__ieee754_expf, -104.0f, 0.0f, "exp underflows below -103.97"},
	    {sl::__ieee754_expf, -Inf, 0.0f, "exp(-inf) is 0"},
	    {sl::__ieee754_expf, Inf, Inf, "exp(+inf) is +inf"},
	    {sl::__ieee754_expf, 0.0f, 1.0f, "exp(0) is 1"},
	    {sl::__sinf, Inf, NaN, "sin(+inf) is NaN"},
	    {sl::__sinf, -Inf, NaN, "sin(-inf) is NaN"},
	    {sl::__sinf, NaN, NaN, "sin(NaN) is NaN"},
	    {sl::__sinf, -0.0f, -0.0f, "sin keeps the sign of zero"},
	    {sl::__cosf, Inf, NaN, "cos(+inf) is NaN"},
	    {sl::__cosf, -Inf, NaN, "cos(-inf) is NaN"},
	    {sl::__cosf, NaN, NaN, "cos(NaN) is NaN"},
	    {sl::__tanf, Inf, NaN, "tan(+inf) is NaN"},
	    {sl::__atanf, Inf, std::bit_cast<float>(0x3FC90FDBu), "atan(+inf) is pi/2"},
	    {sl::__atanf, -1e20f, std::bit_cast<float>(0xBFC90FDBu), "atan of a huge negative value is -pi/2"},
	    {sl::__tanhf, NaN, NaN, "tanh(NaN) is NaN"},
	    {sl::__tanhf, 22.0f, 1.0f, "tanh is 1 from 22 on"},
	    {sl::__tanhf, -Inf, -1.0f, "tanh(-inf) is -1"},
	    {sl::__roundf, 0.5f, 1.0f, "round(0.5) goes away from zero"},
	    {sl::__roundf, -0.5f, -1.0f, "round(-0.5) goes away from zero"},
	    {sl::__roundf, 2.5f, 3.0f, "round(2.5) is 3, not the even 2"},
	    {sl::__roundf, -2.5f, -3.0f, "round(-2.5) is -3"},
	    {sl::__roundf, 0.49999997f, 0.0f, "round of the float below 0.5 is 0"},
	    {sl::__roundf, -0.25f, -0.0f, "round keeps the sign of a zero result"},
	    {sl::__truncf, -0.7f, -0.0f, "trunc(-0.7) is -0"},
	    {sl::__truncf, -0.25f, -0.0f, "trunc(-0.25) is -0"},
	    {sl::__truncf, 8388607.5f, 8388607.0f, "trunc drops the last fraction bit"},
	    {sl::__floorf, -0.0f, -0.0f, "floor(-0) is -0"},
	    {sl::__floorf, -0.5f, -1.0f, "floor(-0.5) is -1"},
	    {sl::__floorf, -Inf, -Inf, "floor keeps infinities"},
	    {sl::__floorf, NaN, NaN, "floor keeps NaN"},
	    {sl::__ceilf, -0.5f, -0.0f, "ceil(-0.5) is -0"},
	    {sl::__ceilf, 0.1f, 1.0f, "ceil of a small positive value is 1"},
	    {sl::__ieee754_sqrtf, -0.0f, -0.0f, "sqrt(-0) is -0"},
	    {sl::__ieee754_sqrtf, -1.0f, NaN, "sqrt of a negative number is NaN"},
	    {sl::__ieee754_sqrtf, -Inf, NaN, "sqrt(-inf) is NaN"},
	    {sl::__ieee754_sqrtf, Inf, Inf, "sqrt(+inf) is +inf"},
	    {sl::__cbrtf, -27.0f, -3.0f, "cbrt keeps the sign"},
	    {sl::__cbrtf, -0.0f, -0.0f, "cbrt(-0) is -0"},
	    {sl::__cbrtf, Inf, Inf, "cbrt(+inf) is +inf"},
	    {sl::__erff, Inf, 1.0f, "erf(+inf) is 1"},
	    {sl::__erff, -Inf, -1.0f, "erf(-inf) is -1"},
	};
	for (const SpecialUnaryCase& c : cases) {
		// The trace lasts until the end of this iteration, so each failure carries the text of its
		// own row.
		SCOPED_TRACE(c.why);
		ExpectSame(c.expected, c.f(c.x));
	}
}

struct SpecialBinaryCase {
	float (*f)(float, float);
	// First argument of f, with y as the second. For atan2 the first argument is the ordinate, so
	// in those rows this field holds what the texts call y.
	float x;
	float y;
	float expected;
	const char* why;
};

TEST(StreflopLibm, BinarySpecialValues)
{
	// The pow rows depend on whether the exponent is an odd integer, an even integer or neither.
	// 1.0f / 3.0f is not an integer, so pow(-8, 1/3) is NaN, not -2. 10^39 lies above the largest
	// float, and 10^-46 lies below half of the smallest subnormal, about 7e-46, so it rounds to
	// zero. For hypot(1e30, 1e30) the squares are 1e60, beyond single precision, so the expected
	// value is formed in double and then narrowed. fmod(-7.5, 2) is -7.5 + 3 * 2 = -1.5.
	const SpecialBinaryCase cases[] = {
	    {sl::__ieee754_powf, NaN, 0.0f, 1.0f, "pow(NaN, 0) is 1"},
	    {sl::__ieee754_powf, NaN, -0.0f, 1.0f, "pow(NaN, -0) is 1"},
	    {sl::__ieee754_powf, 1.0f, NaN, 1.0f, "pow(1, NaN) is 1"},
	    {sl::__ieee754_powf, -1.0f, Inf, 1.0f, "pow(-1, +inf) is 1"},
	    {sl::__ieee754_powf, -1.0f, -Inf, 1.0f, "pow(-1, -inf) is 1"},
	    {sl::__ieee754_powf, 2.0f, NaN, NaN, "pow(2, NaN) is NaN"},
	    {sl::__ieee754_powf, NaN, 2.0f, NaN, "pow(NaN, 2) is NaN"},
	    {sl::__ieee754_powf, -8.0f, 1.0f / 3.0f, NaN, "negative base with a fraction is NaN"},
	    {sl::__ieee754_powf, -2.0f, 3.0f, -8.0f, "odd integer exponent keeps the sign"},
	    {sl::__ieee754_powf, -2.0f, 4.0f, 16.0f, "even integer exponent drops the sign"},
	    {sl::__ieee754_powf, -0.0f, 3.0f, -0.0f, "pow(-0, odd) is -0"},
	    {sl::__ieee754_powf, -0.0f, -3.0f, -Inf, "pow(-0, negative odd) is -inf"},
	    {sl::__ieee754_powf, 0.0f, -2.0f, Inf, "pow(0, negative) is +inf"},
	    {sl::__ieee754_powf, 10.0f, 39.0f, Inf, "overflow gives +inf"},
	    {sl::__ieee754_powf, -10.0f, 39.0f, -Inf, "overflow with an odd exponent gives -inf"},
	    {sl::__ieee754_powf, 10.0f, -46.0f, 0.0f, "underflow gives +0"},
	    {sl::__ieee754_powf, -10.0f, -47.0f, -0.0f, "underflow with an odd exponent gives -0"},
	    {sl::__ieee754_powf, 0.5f, Inf, 0.0f, "|x| < 1 to +inf is 0"},
	    {sl::__ieee754_powf, 2.0f, -Inf, 0.0f, "|x| > 1 to -inf is 0"},
	    {sl::__ieee754_powf, 3.0f, 2.0f, 9.0f, "y = 2 is x * x"},
	    {sl::__ieee754_powf, 2.0f, 0.5f, std::bit_cast<float>(0x3FB504F3u), "y = 0.5 is the square root"},
	    {sl::__ieee754_powf, 4.0f, -1.0f, 0.25f, "y = -1 is the reciprocal"},
	    {sl::__ieee754_atan2f, 0.0f, -1.0f, std::bit_cast<float>(0x40490FDBu), "atan2(+0, negative) is pi"},
	    {sl::__ieee754_atan2f, -0.0f, -1.0f, std::bit_cast<float>(0xC0490FDBu), "atan2(-0, negative) is -pi"},
	    {sl::__ieee754_atan2f, -0.0f, 1.0f, -0.0f, "atan2(-0, positive) is -0"},
	    {sl::__ieee754_atan2f, 1.0f, 0.0f, std::bit_cast<float>(0x3FC90FDBu), "atan2(positive, 0) is pi/2"},
	    {sl::__ieee754_atan2f, NaN, 1.0f, NaN, "a NaN y gives NaN"},
	    {sl::__ieee754_atan2f, 1.0f, NaN, NaN, "a NaN x gives NaN"},
	    {sl::__ieee754_atan2f, Inf, Inf, std::bit_cast<float>(0x3F490FDBu), "atan2(inf, inf) is pi/4"},
	    {sl::__ieee754_atan2f, -Inf, -Inf, std::bit_cast<float>(0xC016CBE4u), "atan2(-inf, -inf) is -3pi/4"},
	    {sl::__ieee754_hypotf, Inf, NaN, Inf, "an infinite side wins over NaN"},
	    {sl::__ieee754_hypotf, NaN, -Inf, Inf, "an infinite side wins over NaN in either order"},
	    {sl::__ieee754_hypotf, 0.0f, -5.0f, 5.0f, "a zero side gives the other's magnitude"},
	    {sl::__ieee754_hypotf, 3.0f, 4.0f, 5.0f, "the 3-4-5 triangle is exact"},
	    {sl::__ieee754_hypotf, 1e30f, 1e30f, static_cast<float>(1.4142135623730951 * static_cast<double>(1e30f)),
	     "no overflow in the squares"},
	    {sl::__ieee754_fmodf, 1.0f, 0.0f, NaN, "fmod by zero is NaN"},
	    {sl::__ieee754_fmodf, Inf, 1.0f, NaN, "fmod of infinity is NaN"},
	    {sl::__ieee754_fmodf, 1.0f, NaN, NaN, "fmod by NaN is NaN"},
	    {sl::__ieee754_fmodf, -2.0f, 3.0f, -2.0f, "|x| < |y| returns x"},
	    {sl::__ieee754_fmodf, -3.0f, 3.0f, -0.0f, "|x| = |y| gives zero with the sign of x"},
	    {sl::__ieee754_fmodf, -7.5f, 2.0f, -1.5f, "the remainder takes the sign of x"},
	    {sl::__ieee754_fmodf, 5.0f, Inf, 5.0f, "fmod by infinity returns x"},
	    {sl::__copysignf, 2.0f, -0.0f, -2.0f, "copysign takes the sign of a negative zero"},
	    {sl::__copysignf, -2.0f, NaN, 2.0f, "copysign takes the sign bit of a NaN"},
	};
	for (const SpecialBinaryCase& c : cases) {
		SCOPED_TRACE(c.why);
		ExpectSame(c.expected, c.f(c.x, c.y));
	}
}

// The table straddles the border between subnormal and normal numbers: 1.1754942e-38 is the
// largest subnormal and 1.1754944e-38 the smallest normal. Negated rows show that only __isinff
// depends on the sign.
TEST(StreflopLibm, ClassificationOfEveryKindOfValue)
{
	struct Case {
		float x;
		int finite;
		int nan;
		// The exact return value, which carries the sign: 1 for +inf, -1 for -inf, 0 for
		// everything else.
		int inf;
		// The class number __fpclassifyf returns: 0 for NaN, 1 for infinity, 2 for zero, 3 for
		// subnormal and 4 for normal.
		int kind;
	} cases[] = {
	    {NaN, 0, 1, 0, 0},
	    {-NaN, 0, 1, 0, 0},
	    {Inf, 0, 0, 1, 1},
	    {-Inf, 0, 0, -1, 1},
	    {0.0f, 1, 0, 0, 2},
	    {-0.0f, 1, 0, 0, 2},
	    {MinSubnormal, 1, 0, 0, 3},
	    {-1.1754942e-38f, 1, 0, 0, 3},
	    {1.1754944e-38f, 1, 0, 0, 4},
	    {-3.4028235e38f, 1, 0, 0, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.x);
		EXPECT_EQ(sl::__finitef(c.x), c.finite);
		// Only zero against nonzero matters here, whereas __finitef and __isinff must return the
		// exact number in the table.
		EXPECT_EQ(sl::__isnanf(c.x) != 0, c.nan != 0);
		EXPECT_EQ(sl::__isinff(c.x), c.inf);
		EXPECT_EQ(sl::__fpclassifyf(c.x), c.kind);
	}
}

TEST(StreflopLibm, FrexpAndLdexpEdges)
{
	// x equals mantissa * 2^exponent, and for finite nonzero x the mantissa's magnitude lies in
	// [0.5, 1). So -3 is -0.75 * 2^2. The largest subnormal, 0x007FFFFF, is (1 - 2^-23) * 2^-126,
	// and 0x3F7FFFFE is 1 - 2^-23. The exponent of 0 for infinity is this library's own choice, as
	// the C standard leaves it unspecified.
	struct Case {
		float x;
		float mantissa;
		int exponent;
	} cases[] = {
	    {0.0f, 0.0f, 0},
	    {-0.0f, -0.0f, 0},
	    {Inf, Inf, 0},
	    {8.0f, 0.5f, 4},
	    {-3.0f, -0.75f, 2},
	    {MinSubnormal, 0.5f, -148},
	    {std::bit_cast<float>(0x007FFFFFu), std::bit_cast<float>(0x3F7FFFFEu), -126},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.x);
		// No row expects 99, so a __frexpf that never stored the exponent would be caught.
		int e = 99;
		// Has to run before the next check, because this call fills in e.
		ExpectSame(c.mantissa, sl::__frexpf(c.x, &e));
		EXPECT_EQ(c.exponent, e);
		// The round trip: scaling the mantissa back must restore x bit for bit, including both
		// subnormal rows and the negative zero.
		ExpectSame(c.x, sl::__ldexpf(c.mantissa, c.exponent));
	}
	int e = 99;
	// Two NaNs never compare equal, so this holds when the results are NaNs. The order of the two
	// calls is unspecified, but both write to e, and the next line expects 0 there.
	EXPECT_NE(sl::__frexpf(NaN, &e), sl::__frexpf(NaN, &e));
	EXPECT_EQ(0, e);
	// 2^128 is the first power of two past the largest float.
	ExpectSame(Inf, sl::__ldexpf(1.0f, 128));
	// 2^-150 is exactly halfway between 0 and the smallest subnormal. The tie goes to the even
	// neighbour, zero, which keeps the minus sign.
	ExpectSame(-0.0f, sl::__ldexpf(-1.0f, -150));
	// One power higher than the tie above, the result is exact and must not be flushed to zero.
	ExpectSame(MinSubnormal, sl::__ldexpf(1.0f, -149));
	// Exponents far beyond the format have to saturate to infinity or zero and not wrap round into
	// an ordinary number.
	ExpectSame(Inf, sl::__scalbnf(1.0f, 60000));
	ExpectSame(0.0f, sl::__scalbnf(1.0f, -60000));
}

TEST(StreflopLibm, SpecialValueConstants)
{
	EXPECT_EQ(Inf, streflop::SimplePositiveInfinity);
	EXPECT_EQ(-Inf, streflop::SimpleNegativeInfinity);
	// The mask drops the sign bit, so a NaN of either sign passes, but the remaining bits must be
	// those of the plain quiet NaN.
	EXPECT_EQ(0x7FC00000u & 0x7FFFFFFFu, Bits(streflop::SimpleNaN) & 0x7FFFFFFFu);
	EXPECT_EQ(std::numeric_limits<double>::infinity(), streflop::DoublePositiveInfinity);
	EXPECT_EQ(-std::numeric_limits<double>::infinity(), streflop::DoubleNegativeInfinity);
	// Checks only that the value is a NaN, not its payload or sign.
	EXPECT_NE(streflop::DoubleNaN, streflop::DoubleNaN);
}
} // namespace
