// Square root computed bit by bit (correctly rounded, no processor square-root
// instruction), cube root and the overflow-safe hypotenuse. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::FromWord;
	using detail::GetWord;

	// 2^(k/3) for k = -2 ... 2, applied by the exponent's remainder modulo 3.
	constexpr double CbrtFactor[5] = {
	    1.0 / 1.5874010519681994748, 1.0 / 1.2599210498948731648, 1.0, 1.2599210498948731648, 1.5874010519681994748,
	};

	// Final step of the hypotenuse on operands scaled to a safe range; a >= b >= 0.
	float HypotCore(float a, float b, int32_t ha, int32_t hb)
	{
		float w = a - b;
		if (w > b) {
			const float t1 = FromWord(ha & static_cast<int32_t>(0xfffff000));
			const float t2 = a - t1;
			return __ieee754_sqrtf(t1 * t1 - (b * (-b) - t2 * (a + t1)));
		}
		a = a + a;
		const float y1 = FromWord(hb & static_cast<int32_t>(0xfffff000));
		const float y2 = b - y1;
		const float t1 = FromWord(ha + 0x00800000);
		const float t2 = a - t1;
		return __ieee754_sqrtf(t1 * y1 - (w * (-w) - (t1 * y2 + t2 * b)));
	}
} // namespace

float __ieee754_sqrtf(float x)
{
	int32_t ix = GetWord(x);
	if ((ix & 0x7f800000) == 0x7f800000)
		return x * x + x;
	if (ix <= 0) {
		if ((ix & 0x7fffffff) == 0)
			return x;
		return (x - x) / (x - x);
	}
	int32_t m = ix >> 23;
	if (m == 0) {
		int32_t i = 0;
		for (; (ix & 0x00800000) == 0; i++)
			ix <<= 1;
		m -= i - 1;
	}
	m -= 127;
	ix = (ix & 0x007fffff) | 0x00800000;
	if (m & 1)
		ix += ix;
	m >>= 1;

	ix += ix;
	int32_t q = 0;
	int32_t s = 0;
	for (uint32_t r = 0x01000000; r != 0; r >>= 1) {
		const int32_t t = s + static_cast<int32_t>(r);
		if (t <= ix) {
			s = t + static_cast<int32_t>(r);
			ix -= t;
			q += static_cast<int32_t>(r);
		}
		ix += ix;
	}
	// A remainder means the root is inexact: round the 25-bit root to nearest.
	if (ix != 0)
		q += (q & 1);
	ix = (q >> 1) + 0x3f000000;
	ix += m * (1 << 23);
	return FromWord(ix);
}

float __cbrtf(float x)
{
	int xe = 0;
	const float xm = __frexpf(detail::Abs(x), &xe);
	if (xe == 0 && __fpclassifyf(x) <= 2)
		return x + x;
	// Quadratic first estimate on [0.5, 1), one Halley step, then the exponent's share.
	const float u = static_cast<float>(0.492659620528969547 + (0.697570460207922770 - 0.191502161678719066 * xm) * xm);
	const float t2 = u * u * u;
	const float ym = static_cast<float>(u * (t2 + 2.0 * xm) / (2.0 * t2 + xm) * CbrtFactor[2 + xe % 3]);
	return __ldexpf(x > 0.0f ? ym : -ym, xe / 3);
}

float __ieee754_hypotf(float x, float y)
{
	int32_t ha = GetWord(x) & 0x7fffffff;
	int32_t hb = GetWord(y) & 0x7fffffff;
	if (hb > ha) {
		const int32_t j = ha;
		ha = hb;
		hb = j;
	}
	float a = FromWord(ha);
	float b = FromWord(hb);
	if ((ha - hb) > 0xf000000)
		return a + b;
	int32_t k = 0;
	if (ha > 0x58800000) {
		if (ha >= 0x7f800000) {
			float w = detail::PropagateNaN(a, b);
			if (ha == 0x7f800000)
				w = a;
			if (hb == 0x7f800000)
				w = b;
			return w;
		}
		// Scale both by 2^-68 so that the squares cannot overflow.
		ha -= 0x22000000;
		hb -= 0x22000000;
		k += 68;
		a = FromWord(ha);
		b = FromWord(hb);
	}
	if (hb < 0x26800000) {
		if (hb <= 0x007fffff) {
			if (hb == 0)
				return a;
			const float t1 = FromWord(0x7e800000);
			b *= t1;
			a *= t1;
			k -= 126;
		} else {
			ha += 0x22000000;
			hb += 0x22000000;
			k -= 68;
			a = FromWord(ha);
			b = FromWord(hb);
		}
	}
	const float w = HypotCore(a, b, ha, hb);
	if (k != 0)
		return FromWord(0x3f800000 + (k << 23)) * w;
	return w;
}
} // namespace streflop_libm
