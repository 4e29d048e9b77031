// Exponential and logarithms: reduction by ln 2 held in a high and a low part,
// then a short polynomial. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::Abs;
	using detail::FromWord;
	using detail::GetWord;

	using detail::Huge;
	constexpr float Twom100 = 7.8886090522e-31f;
	constexpr float OThreshold = 8.8721679688e+01f;
	// About ln(2^-150), half the smallest subnormal; below it the exponential rounds to zero.
	constexpr float UThreshold = -1.0397208405e+02f;
	// The high part ends in seven zero bits, so its product with a k below 128 in magnitude is
	// exact; the low part carries the rest of ln 2.
	constexpr float Ln2Hi[2] = {6.9313812256e-01f, -6.9313812256e-01f};
	constexpr float Ln2Lo[2] = {9.0580006145e-06f, -9.0580006145e-06f};
	constexpr float InvLn2 = 1.4426950216e+00f;
	// Indexed by the sign bit: arguments of either sign must not cost a mispredicted branch.
	constexpr float HalF[2] = {0.5f, -0.5f};
	using detail::ExpP1;
	using detail::ExpP2;
	using detail::ExpP3;
	using detail::ExpP4;
	using detail::ExpP5;

	constexpr float Q1 = -3.3333335072e-02f;
	constexpr float Q2 = 1.5873016091e-03f;
	constexpr float Q3 = -7.9365076090e-05f;
	constexpr float Q4 = 4.0082177293e-06f;
	constexpr float Q5 = -2.0109921195e-07f;

	using detail::Two25;
	constexpr float Lg1 = 6.6666668653e-01f;
	constexpr float Lg2 = 4.0000000596e-01f;
	constexpr float Lg3 = 2.8571429849e-01f;
	constexpr float Lg4 = 2.2222198546e-01f;
	constexpr float Lg5 = 1.8183572590e-01f;
	constexpr float Lg6 = 1.5313838422e-01f;
	constexpr float Lg7 = 1.4798198640e-01f;
	constexpr double Ln2 = 0.69314718055994530942;

	// Adds k to the exponent of y; y * 2^k stays a normal or becomes subnormal.
	float ScaleExp(float y, int32_t k)
	{
		// Adding to the exponent field is enough while the result stays normal. k = 128 also
		// works, because __ieee754_expf then has y below 1. Smaller k is raised by 100 first, and
		// the multiplication by 2^-100 rounds once into the subnormals.
		if (k >= -125)
			return FromWord(GetWord(y) + (k << 23));
		return FromWord(GetWord(y) + ((k + 100) << 23)) * Twom100;
	}

	// The reduction shared by log, log2 and log10's core: x = 2^k * (1 + f) with
	// sqrt(2)/2 < 1 + f < sqrt(2).
	struct LogParts {
		float f;
		int32_t k;
		int32_t ix; // fraction bits of the normalised argument
	};

	LogParts SplitLog(float x, int32_t ix)
	{
		int32_t k = 0;
		if (ix < 0x00800000) {
			k -= 25;
			x *= Two25;
			ix = GetWord(x);
		}
		k += (ix >> 23) - 127;
		ix &= 0x007fffff;
		// i is bit 23 when the mantissa is about sqrt(2) or more. The XOR then halves the mantissa
		// and k gains one: 3 is 1.5 * 2^1, which becomes 0.75 * 2^2 with f = -0.25.
		const int32_t i = (ix + (0x95f64 << 3)) & 0x800000;
		x = FromWord(ix | (i ^ 0x3f800000));
		k += (i >> 23);
		// ix still holds the fraction from before any halving; the callers' range tests depend on
		// that.
		return {x - 1.0f, k, ix};
	}

	// Poles, negative arguments, infinities and NaN of the logarithms; false for ordinary arguments.
	bool LogSpecial(float x, int32_t ix, float& out)
	{
		// The signed comparison catches negatives, both zeros and positive subnormals; only the
		// last go on to SplitLog.
		if (ix < 0x00800000) {
			if ((ix & 0x7fffffff) == 0) {
				// x - x is +0 for either zero, so both give minus infinity.
				out = -Two25 / (x - x);
				return true;
			}
			if (ix < 0) {
				out = (x - x) / (x - x);
				return true;
			}
			return false;
		}
		if (ix >= 0x7f800000) {
			out = x + x;
			return true;
		}
		return false;
	}

	// Sums a polynomial in z with w = z * z, keeping even and odd powers in two independent
	// chains.
	float LogR(float z, float w)
	{
		const float t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
		const float t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
		return t2 + t1;
	}
} // namespace

float __ieee754_expf(float x)
{
	uint32_t hx = detail::GetUWord(x);
	const int32_t xsb = static_cast<int32_t>(hx >> 31);
	hx &= 0x7fffffff;
	// Negative x between this limit and UThreshold goes on, since its exponential is still a
	// subnormal.
	if (hx >= 0x42b17218) {
		if (hx > 0x7f800000)
			return x + x;
		if (hx == 0x7f800000)
			return (xsb == 0) ? x : 0.0f;
		if (x > OThreshold)
			return Huge * Huge;
		if (x < UThreshold)
			return Twom100 * Twom100;
	}
	float hi = 0.0f;
	float lo = 0.0f;
	int32_t k = 0;
	if (hx > 0x3eb17218) {
		// Between 0.5 and 1.5 times ln 2 the nearest multiple is known to be one, so k is 1 or -1
		// without a multiplication.
		if (hx < 0x3F851592) {
			hi = x - Ln2Hi[xsb];
			lo = Ln2Lo[xsb];
			k = 1 - xsb - xsb;
		} else {
			// The cast truncates towards zero, so a half of the same sign rounds to nearest: x = 2
			// gives 3.39, k = 3 and a remainder near -0.079.
			k = static_cast<int32_t>(InvLn2 * x + HalF[xsb]);
			const float t = static_cast<float>(k);
			hi = x - t * Ln2Hi[0];
			lo = t * Ln2Lo[0];
		}
		x = hi - lo;
	} else if (hx < 0x31800000) {
		// Below 2^-28 the square of x is too small to show next to 1.
		return 1.0f + x;
	}
	const float t = x * x;
	const float c = x - t * (ExpP1 + t * (ExpP2 + t * (ExpP3 + t * (ExpP4 + t * ExpP5))));
	// Both returns compute 1 + x + x * c / (2 - c). The second uses hi and lo in place of x, to
	// avoid the rounding error of hi - lo.
	if (k == 0)
		return 1.0f - ((x * c) / (c - 2.0f) - x);
	const float y = 1.0f - ((lo - (x * c) / (2.0f - c)) - hi);
	return ScaleExp(y, k);
}

float __expm1f(float x)
{
	uint32_t hx = detail::GetUWord(x);
	const bool negative = (hx & 0x80000000u) != 0;
	hx &= 0x7fffffff;
	if (hx >= 0x4195b844) {
		if (hx >= 0x42b17218) {
			if (hx > 0x7f800000)
				return x + x;
			if (hx == 0x7f800000)
				return negative ? -1.0f : x;
			if (x > OThreshold)
				return Huge * Huge;
		}
		// From 27 ln 2 on, the exponential of a negative x is too small to move the result off -1.
		if (negative)
			return 1.0e-30f - 1.0f;
	}
	float c = 0.0f;
	int32_t k = 0;
	if (hx > 0x3eb17218) {
		float hi;
		float lo;
		if (hx < 0x3F851592) {
			hi = negative ? x + Ln2Hi[0] : x - Ln2Hi[0];
			lo = negative ? -Ln2Lo[0] : Ln2Lo[0];
			k = negative ? -1 : 1;
		} else {
			k = static_cast<int32_t>(InvLn2 * x + (negative ? -0.5f : 0.5f));
			const float t = static_cast<float>(k);
			hi = x - t * Ln2Hi[0];
			lo = t * Ln2Lo[0];
		}
		x = hi - lo;
		// Recovers what rounding lost in hi - lo; the correction enters e below.
		c = (hi - x) - lo;
	} else if (hx < 0x33000000) {
		// Below 2^-25 the next term, x * x / 2, is under half a unit in the last place.
		return x;
	}
	const float hfx = 0.5f * x;
	const float hxs = x * hfx;
	const float r1 = 1.0f + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
	const float t = 3.0f - r1 * hfx;
	float e = hxs * ((r1 - t) / (6.0f - x * t));
	if (k == 0)
		return x - (x * e - hxs);
	// From here x - e is the result for the reduced argument, and each case below computes 2^k *
	// (1 + x - e) - 1 in the order that loses fewest bits.
	e = (x * (e - c) - c);
	e -= hxs;
	if (k == -1)
		return 0.5f * (x - e) - 0.5f;
	if (k == 1) {
		// x + 0.5 is exact in this range, which avoids cancelling against the 1 of the other form.
		if (x < -0.25f)
			return -2.0f * (e - (x + 0.5f));
		return 1.0f + 2.0f * (x - e);
	}
	if (k <= -2 || k > 56) {
		const float y = 1.0f - (e - x);
		return FromWord(GetWord(y) + (k << 23)) - 1.0f;
	}
	if (k < 23) {
		// u is 1 - 2^-k, so the final -1 is included before scaling: k = 2 gives 0x3f400000, or
		// 0.75.
		const float u = FromWord(0x3f800000 - (0x1000000 >> k));
		const float y = u - (e - x);
		return FromWord(GetWord(y) + (k << 23));
	}
	// Here u is 2^-k. It joins the small terms before the 1 does, because from k = 25 on 1 - 2^-k
	// no longer fits a float.
	const float u = FromWord((0x7f - k) << 23);
	float y = x - (e + u);
	y += 1.0f;
	return FromWord(GetWord(y) + (k << 23));
}

float __ieee754_logf(float x)
{
	const int32_t hx = GetWord(x);
	float special;
	if (LogSpecial(x, hx, special))
		return special;
	const LogParts p = SplitLog(x, hx);
	const float f = p.f;
	const float dk = static_cast<float>(p.k);
	// True when the fraction is zero or among the 15 largest, which SplitLog halves to just under
	// 1. f is then below 2^-20 in magnitude and three series terms suffice.
	if ((0x007fffff & (15 + p.ix)) < 16) {
		if (f == 0.0f)
			return (p.k == 0) ? 0.0f : dk * Ln2Hi[0] + dk * Ln2Lo[0];
		const float r = f * f * (0.5f - 0.33333333333333333f * f);
		if (p.k == 0)
			return f - r;
		return dk * Ln2Hi[0] - ((r - dk * Ln2Lo[0]) - f);
	}
	// log(1 + f) is an odd series in s = f / (2 + f), so LogR needs only even powers of s.
	const float s = f / (2.0f + f);
	const float z = s * s;
	// Positive only when neither difference is negative, which means a mantissa from about 1.38 to
	// 1.42, where f is near its limits. Both branches are algebraically equal; this one subtracts
	// f * f / 2 separately.
	const int32_t i = (p.ix - (0x6147a << 3)) | ((0x6b851 << 3) - p.ix);
	const float r = LogR(z, z * z);
	if (i > 0) {
		const float hfsq = 0.5f * f * f;
		if (p.k == 0)
			return f - (hfsq - s * (hfsq + r));
		return dk * Ln2Hi[0] - ((hfsq - (s * (hfsq + r) + dk * Ln2Lo[0])) - f);
	}
	if (p.k == 0)
		return f - s * (f - r);
	// The small terms are combined first and the large multiple of ln 2 comes last.
	return dk * Ln2Hi[0] - ((s * (f - r) - dk * Ln2Lo[0]) - f);
}

float __ieee754_log2f(float x)
{
	const int32_t hx = GetWord(x);
	float special;
	if (LogSpecial(x, hx, special))
		return special;
	const LogParts p = SplitLog(x, hx);
	const float f = p.f;
	const float dk = static_cast<float>(p.k);
	const float ln2 = static_cast<float>(Ln2);
	if ((0x007fffff & (15 + p.ix)) < 16) {
		// k is never divided by ln 2, so powers of two are exact: 8 gives 3.
		if (f == 0.0f)
			return dk;
		const float r = f * f * (0.5f - 0.33333333333333333f * f);
		return dk - (r - f) / ln2;
	}
	const float s = f / (2.0f + f);
	const float z = s * s;
	const int32_t i = (p.ix - (0x6147a << 3)) | ((0x6b851 << 3) - p.ix);
	const float r = LogR(z, z * z);
	if (i > 0) {
		const float hfsq = 0.5f * f * f;
		return dk - ((hfsq - (s * (hfsq + r))) - f) / ln2;
	}
	return dk - ((s * (f - r)) - f) / ln2;
}

float __ieee754_log10f(float x)
{
	constexpr float IvLn10 = 4.3429449201e-01f;
	constexpr float Log10_2Hi = 3.0102920532e-01f;
	constexpr float Log10_2Lo = 7.9034151668e-07f;
	int32_t hx = GetWord(x);
	float special;
	if (LogSpecial(x, hx, special))
		return special;
	int32_t k = 0;
	if (hx < 0x00800000) {
		k -= 25;
		x *= Two25;
		hx = GetWord(x);
	}
	k += (hx >> 23) - 127;
	// Keeps the mantissa near 1 for negative k so that no bits cancel in the sum.
	const int32_t i = static_cast<int32_t>((static_cast<uint32_t>(k) & 0x80000000u) >> 31);
	hx = (hx & 0x007fffff) | ((0x7f - i) << 23);
	// Matches the halved mantissa: 0.9 has k = -1 and i = 1, so y is 0 and the logarithm is taken
	// of 0.9 itself, not of 1.8.
	const float y = static_cast<float>(k + i);
	x = FromWord(hx);
	const float z = y * Log10_2Lo + IvLn10 * __ieee754_logf(x);
	// The large product is added last, after the low part and the mantissa's logarithm.
	return z + y * Log10_2Hi;
}
} // namespace streflop_libm
