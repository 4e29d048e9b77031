// Exact functions: rounding to integers, the remainder, sign and exponent
// manipulation and classification, all on the bit pattern so that they do not
// depend on the rounding mode. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"
#include "streflop/streflop_math.h"

namespace streflop {
const float SimplePositiveInfinity = 1.0f / 0.0f;
const float SimpleNegativeInfinity = -1.0f / 0.0f;
// Opposite infinities add up to NaN. It reads the two constants above, so it must stay below them;
// the double version follows the same order.
const float SimpleNaN = SimplePositiveInfinity + SimpleNegativeInfinity;
const double DoublePositiveInfinity = 1.0 / 0.0;
const double DoubleNegativeInfinity = -1.0 / 0.0;
const double DoubleNaN = DoublePositiveInfinity + DoubleNegativeInfinity;
} // namespace streflop

namespace streflop_libm {
namespace {
	using detail::FromUWord;
	using detail::FromWord;
	using detail::GetUWord;
	using detail::GetWord;

	using detail::Two25;
	// 2^-25, which takes back the 25 that __scalbnf adds to the exponent.
	constexpr float Twom25 = 2.9802322388e-08f;
	using detail::Huge;
	using detail::Tiny;

	// Binary exponent of a finite non-zero |x| given as its bit pattern, subnormals included.
	int32_t ILogb(uint32_t h)
	{
		if (h >= 0x00800000u)
			return static_cast<int32_t>(h >> 23) - 127;
		int32_t e = -126;
		// The shift puts the hidden-bit position at the top, so each step counts one missing
		// leading bit: 0x00400000 gives -127. A zero pattern would never leave the loop, hence the
		// non-zero precondition.
		for (uint32_t i = h << 8; (i & 0x80000000u) == 0; i <<= 1)
			e -= 1;
		return e;
	}

	// Fraction with the hidden bit, subnormals shifted up to the normal position.
	uint32_t Significand(uint32_t h, int32_t e)
	{
		if (e >= -126)
			return 0x00800000u | (h & 0x007fffffu);
		return h << (-126 - e);
	}
} // namespace

float __floorf(float x)
{
	return math::floor(x);
}

float __ceilf(float x)
{
	int32_t i0 = GetWord(x);
	const int32_t j0 = ((i0 >> 23) & 0xff) - 0x7f;
	// From 2^23 upwards a float has no fraction bits. Exponent 0x80 marks infinity and NaN, and x
	// + x hands either on.
	if (j0 >= 23)
		return (j0 == 0x80) ? x + x : x;
	if (j0 < 0) {
		// Below 1 in magnitude, negative input and -0 give -0, +0 stays, and the rest gives 1.
		if (i0 < 0)
			i0 = static_cast<int32_t>(0x80000000);
		else if (i0 != 0)
			i0 = 0x3f800000;
		return FromWord(i0);
	}
	const int32_t i = 0x007fffff >> j0;
	if ((i0 & i) == 0)
		return x;
	// Only positive values move up; a carry into the exponent is correct. For 1.5, 0x3fc00000 +
	// 0x00800000 is 0x40400000, and clearing the fraction mask leaves 0x40000000, which is 2.
	if (i0 > 0)
		i0 += 0x00800000 >> j0;
	return FromWord(i0 & ~i);
}

float __roundf(float x)
{
	int32_t i0 = GetWord(x);
	const int32_t j0 = ((i0 >> 23) & 0xff) - 0x7f;
	if (j0 >= 23)
		return (j0 == 0x80) ? x + x : x;
	if (j0 < 0) {
		i0 &= static_cast<int32_t>(0x80000000);
		// Exponent -1 covers 0.5 up to 1, which rounds to 1 with the sign of x; anything smaller
		// becomes a signed zero.
		if (j0 == -1)
			i0 |= 0x3f800000;
		return FromWord(i0);
	}
	const int32_t i = 0x007fffff >> j0;
	if ((i0 & i) == 0)
		return x;
	// Adds half a unit to the magnitude, so ties go away from zero for both signs: 2.5 gives 3 and
	// -2.5 gives -3.
	i0 += 0x00400000 >> j0;
	return FromWord(i0 & ~i);
}

float __truncf(float x)
{
	const int32_t i0 = GetWord(x);
	const int32_t sx = i0 & static_cast<int32_t>(0x80000000);
	const int32_t j0 = ((i0 >> 23) & 0xff) - 0x7f;
	if (j0 >= 23)
		return (j0 == 0x80) ? x + x : x;
	if (j0 < 0)
		return FromWord(sx);
	return FromWord(sx | (i0 & ~(0x007fffff >> j0)));
}

float __fabsf(float x)
{
	return detail::Abs(x);
}

float __copysignf(float x, float y)
{
	return FromUWord((GetUWord(x) & 0x7fffffffu) | (GetUWord(y) & 0x80000000u));
}

float __frexpf(float x, int* exponent)
{
	int32_t hx = GetWord(x);
	int32_t ix = hx & 0x7fffffff;
	*exponent = 0;
	// Zero, infinity and NaN return with the exponent already set to 0.
	if (ix >= 0x7f800000 || ix == 0)
		return x + x;
	if (ix < 0x00800000) {
		x *= Two25;
		hx = GetWord(x);
		ix = hx & 0x7fffffff;
		*exponent = -25;
	}
	*exponent += (ix >> 23) - 126;
	// Exponent field 126 puts the fraction in 0.5 up to 1: 8 has field 130, so it gives 0.5 and
	// exponent 4.
	return FromWord((hx & static_cast<int32_t>(0x807fffff)) | 0x3f000000);
}

float __scalbnf(float x, int n)
{
	int32_t ix = GetWord(x);
	int32_t k = (ix & 0x7f800000) >> 23;
	if (k == 0) {
		if ((ix & 0x7fffffff) == 0)
			return x;
		x *= Two25;
		ix = GetWord(x);
		k = ((ix & 0x7f800000) >> 23) - 25;
	}
	if (k == 0xff)
		return x + x;
	// Extreme n is sorted out before k + n is formed, which keeps that sum from overflowing.
	if (n < -50000)
		return Tiny * __copysignf(Tiny, x);
	if (n > 50000 || k + n > 0xfe)
		return Huge * __copysignf(Huge, x);
	k = k + n;
	if (k > 0)
		return FromWord((ix & static_cast<int32_t>(0x807fffff)) | (k << 23));
	if (k <= -25)
		return Tiny * __copysignf(Tiny, x);
	// The result is subnormal. It is built as a normal number 25 exponents higher, so the final
	// multiplication is the only rounding: x = 1 with n = -130 has k = -3 and is built with field
	// 22.
	k += 25;
	return FromWord((ix & static_cast<int32_t>(0x807fffff)) | (k << 23)) * Twom25;
}

float __ldexpf(float x, int n)
{
	if (__finitef(x) == 0 || x == 0.0f)
		return x + x;
	return __scalbnf(x, n);
}

float __ieee754_fmodf(float x, float y)
{
	const uint32_t sx = GetUWord(x) & 0x80000000u;
	uint32_t hx = GetUWord(x) ^ sx;
	uint32_t hy = GetUWord(y) & 0x7fffffffu;
	if (hx > 0x7f800000u || hy > 0x7f800000u)
		return detail::PropagateNaN(x, y);
	// A zero divisor or an infinite dividend makes this quotient NaN.
	if (hy == 0 || hx >= 0x7f800000u)
		return (x * y) / (x * y);
	if (hx < hy)
		return x;
	const float signedZero = FromUWord(sx);
	if (hx == hy)
		return signedZero;

	const int32_t ix = ILogb(hx);
	int32_t iy = ILogb(hy);
	hx = Significand(hx, ix);
	hy = Significand(hy, iy);
	// Shift-and-subtract, one quotient bit per step; every step is exact.
	for (int32_t n = ix - iy; n > 0; n--) {
		// hx stays below twice hy, so one subtraction per step is enough. For 7 and 2, 0xe00000 -
		// 0x800000 doubled is 0xc00000; the last subtraction leaves 0x400000, which normalises to
		// 1.
		if (hx < hy) {
			hx += hx;
		} else {
			if (hx == hy)
				return signedZero;
			hx = (hx - hy) * 2;
		}
	}
	if (hx >= hy)
		hx -= hy;
	if (hx == 0)
		return signedZero;
	while (hx < 0x00800000u) {
		hx += hx;
		iy -= 1;
	}
	if (iy >= -126)
		return FromUWord(((hx - 0x00800000u) | static_cast<uint32_t>(iy + 127) << 23) | sx);
	// Both operands are multiples of the smallest subnormal, and so is the remainder; the shift
	// therefore drops only zero bits.
	return FromUWord((hx >> (-126 - iy)) | sx);
}

int __finitef(float x)
{
	return (GetUWord(x) & 0x7f800000u) != 0x7f800000u;
}

int __isnanf(float x)
{
	return (GetUWord(x) & 0x7fffffffu) > 0x7f800000u;
}

int __isinff(float x)
{
	const uint32_t w = GetUWord(x);
	if ((w & 0x7fffffffu) != 0x7f800000u)
		return 0;
	return (w & 0x80000000u) ? -1 : 1;
}

int __fpclassifyf(float x)
{
	// With the sign removed, bit patterns sort like magnitudes, so rising limits suffice. The
	// codes are 0 NaN, 1 infinity, 2 zero, 3 subnormal and 4 normal.
	const uint32_t w = GetUWord(x) & 0x7fffffffu;
	if (w == 0)
		return 2;
	if (w < 0x00800000u)
		return 3;
	if (w < 0x7f800000u)
		return 4;
	return (w == 0x7f800000u) ? 1 : 0;
}
} // namespace streflop_libm
