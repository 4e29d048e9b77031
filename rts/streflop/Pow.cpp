// x raised to y: log2(x) in extra precision as t1 + t2, multiplied by y split
// into high and low parts, then 2^z with the exponential polynomial. The C99
// special cases come first. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::FromWord;
	using detail::GetWord;

	constexpr float Bp[] = {1.0f, 1.5f};
	constexpr float DpH[] = {0.0f, 5.84960938e-01f};
	constexpr float DpL[] = {0.0f, 1.56322085e-06f};
	constexpr float Two24 = 16777216.0f;
	using detail::Huge;
	using detail::Tiny;
	constexpr float L1 = 6.0000002384e-01f;
	constexpr float L2 = 4.2857143283e-01f;
	constexpr float L3 = 3.3333334327e-01f;
	constexpr float L4 = 2.7272811532e-01f;
	constexpr float L5 = 2.3066075146e-01f;
	constexpr float L6 = 2.0697501302e-01f;
	using detail::ExpP1;
	using detail::ExpP2;
	using detail::ExpP3;
	using detail::ExpP4;
	using detail::ExpP5;
	constexpr float Ln2F = 6.9314718246e-01f;
	constexpr float Lg2H = 6.93145752e-01f;
	constexpr float Lg2L = 1.42860654e-06f;
	constexpr float Ovt = 4.2995665694e-08f;
	constexpr float Cp = 9.6179670095e-01f;
	// cp_h keeps 12 significant bits so that cp_h * p_h is exact.
	constexpr float CpH = 9.6191406250e-01f;
	constexpr float CpL = -1.1736857402e-04f;
	constexpr float IvLn2 = 1.4426950216e+00f;
	constexpr float IvLn2H = 1.4426879883e+00f;
	constexpr float IvLn2L = 7.0526075433e-06f;

	float Chop(float v)
	{
		return FromWord(GetWord(v) & static_cast<int32_t>(0xfffff000));
	}

	// 0: y is not an integer, 1: odd integer, 2: even integer (only asked for x < 0).
	int32_t IntegerKind(int32_t iy)
	{
		if (iy >= 0x4b800000)
			return 2;
		if (iy < 0x3f800000)
			return 0;
		const int32_t k = (iy >> 23) - 0x7f;
		const int32_t j = iy >> (23 - k);
		return ((j << (23 - k)) == iy) ? 2 - (j & 1) : 0;
	}

	struct Log2Parts {
		float t1;
		float t2;
	};

	// log2|x| for x within 2^-20 of 1, from its series.
	Log2Parts Log2NearOne(float ax)
	{
		const float t = ax - 1.0f;
		const float w = (t * t) * (0.5f - t * (0.333333333333f - t * 0.25f));
		const float u = IvLn2H * t;
		const float v = t * IvLn2L - w * IvLn2;
		const float t1 = Chop(u + v);
		return {t1, v - (t1 - u)};
	}

	// log2|x| = n + log2(ax) with ax in [1, sqrt(3)) around 1 or 1.5.
	Log2Parts Log2Extra(float ax, int32_t ix)
	{
		int32_t n = 0;
		if (ix < 0x00800000) {
			ax *= Two24;
			n -= 24;
			ix = GetWord(ax);
		}
		n += (ix >> 23) - 0x7f;
		const int32_t j = ix & 0x007fffff;
		ix = j | 0x3f800000;
		// Intervals around 1 (below sqrt(3/2)), 1.5 (below sqrt(3)) and 2; chosen by
		// selection, as the mantissa of arbitrary arguments is unpredictable.
		const int32_t aboveSqrt3 = (j >= 0x5db3d7) ? 1 : 0;
		const int k = (j > 0x1cc471) ? 1 - aboveSqrt3 : 0;
		n += aboveSqrt3;
		ix -= aboveSqrt3 << 23;
		ax = FromWord(ix);

		const float u = ax - Bp[k];
		const float v = 1.0f / (ax + Bp[k]);
		const float s = u * v;
		const float sH = Chop(s);
		// High part of ax + bp[k] with its low 12 bits clear, so that sH * tH is exact.
		float tH = FromWord((((ix >> 1) & static_cast<int32_t>(0xfffff000)) | 0x20000000) + 0x00400000 + (k << 21));
		float tL = ax - (tH - Bp[k]);
		const float sL = v * ((u - sH * tH) - sH * tL);
		float s2 = s * s;
		float r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
		r += sL * (sH + s);
		s2 = sH * sH;
		tH = Chop(3.0f + s2 + r);
		tL = r - ((tH - 3.0f) - s2);
		const float uu = sH * tH;
		const float vv = sL * tH + tL * s;
		const float pH = Chop(uu + vv);
		const float pL = vv - (pH - uu);
		const float zH = CpH * pH;
		const float zL = CpL * pH + pL * Cp + DpL[k];
		const float t = static_cast<float>(n);
		const float t1 = Chop(((zH + zL) + DpH[k]) + t);
		return {t1, zL - (((t1 - t) - DpH[k]) - zH)};
	}

	// 2^(pH + pL) times the sign s, with overflow and underflow detected on the way.
	float Exp2Parts(float pH, float pL, float s)
	{
		float z = pL + pH;
		int32_t j = GetWord(z);
		if (j > 0x43000000)
			return s * Huge * Huge;
		if (j == 0x43000000) {
			if (pL + Ovt > z - pH)
				return s * Huge * Huge;
		} else if ((j & 0x7fffffff) > 0x43160000) {
			return s * Tiny * Tiny;
		} else if (static_cast<uint32_t>(j) == 0xc3160000u) {
			if (pL <= z - pH)
				return s * Tiny * Tiny;
		}
		const int32_t i = j & 0x7fffffff;
		int32_t k = (i >> 23) - 0x7f;
		int32_t n = 0;
		if (i > 0x3f000000) {
			// n = nearest integer to z; its value is taken off pH.
			n = j + (0x00800000 >> (k + 1));
			k = ((n & 0x7fffffff) >> 23) - 0x7f;
			const float t = FromWord(n & ~(0x007fffff >> k));
			n = ((n & 0x007fffff) | 0x00800000) >> (23 - k);
			// Negated for a negative z without a branch: the sign of y log2(x) is as
			// unpredictable as the arguments, and a mispredicted branch this late in
			// the chain throws away the work of the calls after it.
			const int32_t negative = j >> 31;
			n = (n ^ negative) - negative;
			pH -= t;
		}
		// t keeps 9 significant bits so that t * lg2_h is exact.
		const float t = FromWord(GetWord(pL + pH) & static_cast<int32_t>(0xffff8000));
		const float u = t * Lg2H;
		const float v = (pL - (t - pH)) * Ln2F + t * Lg2L;
		z = u + v;
		const float w = v - (z - u);
		const float tt = z * z;
		const float t1 = z - tt * (ExpP1 + tt * (ExpP2 + tt * (ExpP3 + tt * (ExpP4 + tt * ExpP5))));
		const float r = (z * t1) / (t1 - 2.0f) - (w + z * w);
		z = 1.0f - (r - z);
		j = GetWord(z);
		j += static_cast<int32_t>(static_cast<uint32_t>(n) << 23);
		if ((j >> 23) <= 0)
			z = __scalbnf(z, n);
		else
			z = FromWord(j);
		return s * z;
	}

	// Special values of x (zero, infinity, +-1) once y is known to be ordinary.
	float PowSpecialX(float ax, int32_t hx, int32_t ix, int32_t hy, int32_t yisint)
	{
		float z = ax;
		if (hy < 0)
			z = 1.0f / z;
		if (hx < 0) {
			if (((ix - 0x3f800000) | yisint) == 0)
				z = (z - z) / (z - z);
			else if (yisint == 1)
				z = -z;
		}
		return z;
	}
} // namespace

float __ieee754_powf(float x, float y)
{
	const int32_t hx = GetWord(x);
	const int32_t hy = GetWord(y);
	const int32_t ix = hx & 0x7fffffff;
	const int32_t iy = hy & 0x7fffffff;

	// The common case first, in a few tests: x positive and finite but not 1, y finite and
	// no larger than 2^27 in size and none of 0, +-1, 2 and 0.5. Every special case below
	// passes it by, so it takes the same steps as the general path at the end.
	if (static_cast<uint32_t>(hx) - 1u < 0x7f7fffffu && hx != 0x3f800000 && static_cast<uint32_t>(iy) - 1u < 0x4d000000u &&
	    iy != 0x3f800000 && hy != 0x40000000 && hy != 0x3f000000) {
		const Log2Parts l = Log2Extra(x, hx);
		const float y1 = Chop(y);
		return Exp2Parts(y1 * l.t1, (y - y1) * l.t1 + y * l.t2, 1.0f);
	}

	if (iy == 0)
		return 1.0f;
	if (x == 1.0f)
		return 1.0f;
	if (x == -1.0f && __isinff(y) != 0)
		return 1.0f;
	if (ix > 0x7f800000 || iy > 0x7f800000)
		return detail::PropagateNaN(x, y);

	const int32_t yisint = (hx < 0) ? IntegerKind(iy) : 0;
	if (iy == 0x7f800000) {
		if (ix == 0x3f800000)
			return 1.0f;
		if (ix > 0x3f800000)
			return (hy >= 0) ? y : 0.0f;
		return (hy < 0) ? -y : 0.0f;
	}
	if (iy == 0x3f800000)
		return (hy < 0) ? 1.0f / x : x;
	if (hy == 0x40000000)
		return x * x;
	if (hy == 0x3f000000 && hx >= 0)
		return __ieee754_sqrtf(x);

	const float ax = detail::Abs(x);
	if (ix == 0x7f800000 || ix == 0 || ix == 0x3f800000)
		return PowSpecialX(ax, hx, ix, hy, yisint);
	if (hx < 0 && yisint == 0)
		return (x - x) / (x - x);

	Log2Parts l;
	if (iy > 0x4d000000) {
		// |y| > 2^27: over- or underflow unless x is very close to 1. Below 1 that
		// takes 1 - x >= 13 * 2^-24 (|y log x| > 104); from 9 to 12 steps below 1
		// the result is finite and comes from the series below.
		if (ix < 0x3f7ffff4)
			return (hy < 0) ? Huge * Huge : Tiny * Tiny;
		if (ix > 0x3f800007)
			return (hy > 0) ? Huge * Huge : Tiny * Tiny;
		l = Log2NearOne(ax);
	} else {
		l = Log2Extra(ax, ix);
	}
	const float s = (hx < 0 && yisint == 1) ? -1.0f : 1.0f;
	const float y1 = Chop(y);
	const float pL = (y - y1) * l.t1 + y * l.t2;
	const float pH = y1 * l.t1;
	return Exp2Parts(pH, pL, s);
}
} // namespace streflop_libm
