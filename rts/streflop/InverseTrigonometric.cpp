// Arc tangent, two-argument arc tangent, arc sine and arc cosine. Results in
// radians; square roots come from the library's own correctly rounded root.
// Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::Abs;
	using detail::FromWord;
	using detail::GetWord;

	// High and low parts of atan(0.5), atan(1), atan(1.5) and pi/2, indexed by the result of
	// ReduceAtan. Order and reduction formulas must match.
	constexpr float AtanHi[] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
	constexpr float AtanLo[] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
	constexpr float AT[] = {
	    3.3333334327e-01f, -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
	    9.0908870101e-02f, -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
	    4.9768779427e-02f, -3.6531571299e-02f, 1.6285819933e-02f,
	};

	using detail::Tiny;
	constexpr float PiO4 = 7.8539818525e-01f;
	constexpr float PiO2 = 1.5707963705e+00f;
	constexpr float Pi = 3.1415927410e+00f;
	// Pi is rounded up, so its correction PiLo is negative; Pi + PiLo is closer to pi than one
	// float can be.
	constexpr float PiLo = -8.7422776573e-08f;

	// Chooses the reduction interval of atan; returns its index (-1: none) and the reduced argument.
	int ReduceAtan(int32_t ix, float& x)
	{
		// Below 0.4375 x keeps its sign. In the other cases it is replaced by a value made from
		// |x|, and __atanf has to put the sign back.
		if (ix < 0x3ee00000)
			return -1;
		x = Abs(x);
		if (ix < 0x3f980000) {
			if (ix < 0x3f300000) {
				// This is (x - 0.5) / (1 + 0.5x), the tangent of atan(x) - atan(0.5). For x = 0.6
				// it gives 0.2 / 2.6 = 0.0769, and 0.4636 + 0.0768 = 0.5404 = atan(0.6).
				x = (2.0f * x - 1.0f) / (2.0f + x);
				return 0;
			}
			x = (x - 1.0f) / (x + 1.0f);
			return 1;
		}
		if (ix < 0x401c0000) {
			x = (x - 1.5f) / (1.0f + 1.5f * x);
			return 2;
		}
		x = -1.0f / x;
		return 3;
	}

	// atan2 when x or y is zero or infinite; m = 2 * sign(x) + sign(y).
	bool Atan2Special(int32_t ix, int32_t iy, int32_t hy, int32_t m, float y, float& out)
	{
		// A zero y must be tested before a zero x: with both zero the sign of x decides between y
		// itself, sign of zero included, and pi or -pi.
		if (iy == 0) {
			constexpr float ZeroY[] = {0.0f, 0.0f, Pi + Tiny, -Pi - Tiny};
			out = (m < 2) ? y : ZeroY[m];
			return true;
		}
		if (ix == 0) {
			out = (hy < 0) ? -PiO2 - Tiny : PiO2 + Tiny;
			return true;
		}
		if (ix == 0x7f800000) {
			if (iy == 0x7f800000) {
				// Equal infinities count as a diagonal: m = 0, 1, 2, 3 gives pi/4, -pi/4, 3pi/4,
				// -3pi/4.
				const float bothInf[] = {PiO4 + Tiny, -PiO4 - Tiny, 3.0f * PiO4 + Tiny, -3.0f * PiO4 - Tiny};
				out = bothInf[m];
			} else {
				constexpr float xInf[] = {0.0f, -0.0f, Pi + Tiny, -Pi - Tiny};
				out = xInf[m];
			}
			return true;
		}
		if (iy == 0x7f800000) {
			out = (hy < 0) ? -PiO2 - Tiny : PiO2 + Tiny;
			return true;
		}
		// out is left unset here, so the caller may read it only after a true result.
		return false;
	}

	constexpr float Pio2Hi = 1.57079637050628662109375f;
	constexpr float Pio2Lo = -4.37113900018624283e-8f;
	constexpr float Pio4Hi = 0.785398185253143310546875f;
	constexpr float AsinP0 = 1.666675248e-1f;
	constexpr float AsinP1 = 7.495297643e-2f;
	constexpr float AsinP2 = 4.547037598e-2f;
	constexpr float AsinP3 = 2.417951451e-2f;
	constexpr float AsinP4 = 4.216630880e-2f;

	// Takes the square of the argument and approximates (asin(s) - s) / s for t = s^2; callers
	// therefore form s + s * AsinPoly(t).
	float AsinPoly(float t)
	{
		return t * (AsinP0 + t * (AsinP1 + t * (AsinP2 + t * (AsinP3 + t * AsinP4))));
	}

	// Lies just below pi, unlike Pi above, so its correction is positive: 2 * AcosPio2Lo. The two
	// sets of constants are not interchangeable.
	constexpr float AcosPi = 3.1415925026e+00f;
	constexpr float AcosPio2Hi = 1.5707962513e+00f;
	constexpr float AcosPio2Lo = 7.5497894159e-08f;
	constexpr float PS0 = 1.6666667163e-01f;
	constexpr float PS1 = -3.2556581497e-01f;
	constexpr float PS2 = 2.0121252537e-01f;
	constexpr float PS3 = -4.0055535734e-02f;
	constexpr float PS4 = 7.9153501429e-04f;
	constexpr float PS5 = 3.4793309169e-05f;
	constexpr float QS1 = -2.4033949375e+00f;
	constexpr float QS2 = 2.0209457874e+00f;
	constexpr float QS3 = -6.8828397989e-01f;
	constexpr float QS4 = 7.7038154006e-02f;

	// The rational approximation p(z)/q(z) shared by every branch of acos.
	float AcosRatio(float z)
	{
		const float p = z * (PS0 + z * (PS1 + z * (PS2 + z * (PS3 + z * (PS4 + z * PS5)))));
		const float q = 1.0f + z * (QS1 + z * (QS2 + z * (QS3 + z * QS4)));
		return p / q;
	}
} // namespace

float __atanf(float x)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	// From 2^34 on, 1/|x| is too small to move the result away from pi/2.
	if (ix >= 0x50800000) {
		if (ix > 0x7f800000)
			return x + x;
		return (hx > 0) ? AtanHi[3] + AtanLo[3] : -AtanHi[3] - AtanLo[3];
	}
	if (ix < 0x31000000)
		return x;
	const int id = ReduceAtan(ix, x);
	const float z = x * x;
	const float w = z * z;
	// s1 takes the even-indexed coefficients and s2 the odd-indexed ones, both in powers of w =
	// x^4; their sum is the whole series.
	const float s1 = z * (AT[0] + w * (AT[2] + w * (AT[4] + w * (AT[6] + w * (AT[8] + w * AT[10])))));
	const float s2 = w * (AT[1] + w * (AT[3] + w * (AT[5] + w * (AT[7] + w * AT[9]))));
	if (id < 0)
		return x - x * (s1 + s2);
	// The small terms are combined before the high part is added, so that AtanLo still counts. For
	// x = 1 the reduced argument is 0 and r = AtanHi[1] + AtanLo[1], or pi/4.
	const float r = AtanHi[id] - ((x * (s1 + s2) - AtanLo[id]) - x);
	return (hx < 0) ? -r : r;
}

float __ieee754_atan2f(float y, float x)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	const int32_t hy = GetWord(y);
	const int32_t iy = hy & 0x7fffffff;
	if (ix > 0x7f800000 || iy > 0x7f800000)
		return detail::PropagateNaN(x, y);
	if (hx == 0x3f800000)
		return __atanf(y);
	// Bit 0 is the sign of y and bit 1 the sign of x, taken from the words so that signed zeros
	// count too.
	const int32_t m = ((hy >> 31) & 1) | ((hx >> 30) & 2);
	float special;
	if (Atan2Special(ix, iy, hy, m, y, special))
		return special;

	// Roughly the binary exponent of |y/x|. Above 60 the angle is pi/2 to float precision. Below
	// -60 it vanishes against pi, but only for negative x; for positive x the tiny quotient is
	// itself the answer and must be computed.
	const int32_t k = (iy - ix) >> 23;
	float z;
	if (k > 60)
		z = PiO2 + 0.5f * PiLo;
	else if (hx < 0 && k < -60)
		z = 0.0f;
	else
		z = __atanf(Abs(y / x));
	switch (m) {
	case 0:
		return z;
	case 1:
		return -z;
	case 2:
		// For y = 1, x = -1, z is pi/4 and the result 3pi/4. PiLo goes into the small operand
		// first, as adding it to Pi would round it away.
		return Pi - (z - PiLo);
	default:
		return (z - PiLo) - Pi;
	}
}

float __ieee754_asinf(float x)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	if (ix == 0x3f800000)
		return x * Pio2Hi + x * Pio2Lo;
	// Gives a NaN for |x| > 1 and for a NaN argument.
	if (ix > 0x3f800000)
		return (x - x) / (x - x);
	if (ix < 0x3f000000) {
		if (ix < 0x32000000)
			return x;
		const float t = x * x;
		return x + x * AsinPoly(t);
	}
	// 0.5 <= |x| < 1: asin(x) = pi/2 - 2 asin(sqrt((1 - |x|) / 2)).
	const float t = (1.0f - Abs(x)) * 0.5f;
	// t is at most 0.25, so the polynomial stays in the range the branch above uses. For x = 0.5,
	// t = 0.25, s = 0.5 and pi/2 - 2 * pi/6 = pi/6.
	float p = AsinPoly(t);
	const float s = __ieee754_sqrtf(t);
	float r;
	if (ix >= 0x3F79999A) {
		r = Pio2Hi - (2.0f * (s + s * p) - Pio2Lo);
	} else {
		// w is s cut to 12 significant bits, which makes w * w exact; c is then what the cut and
		// the rounding of the root lost, sqrt(t) - w. The sums below rebuild pi/2 - 2(w + c) - 2sp
		// from two halves of pi/2.
		const float w = FromWord(GetWord(s) & static_cast<int32_t>(0xfffff000));
		const float c = (t - w * w) / (s + w);
		p = 2.0f * s * p - (Pio2Lo - 2.0f * c);
		const float q = Pio4Hi - 2.0f * w;
		r = Pio4Hi - (p - q);
	}
	return (hx > 0) ? r : -r;
}

float __ieee754_acosf(float x)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	if (ix == 0x3f800000)
		return (hx > 0) ? 0.0f : AcosPi + 2.0f * AcosPio2Lo;
	if (ix > 0x3f800000)
		return (x - x) / (x - x);
	if (ix < 0x3f000000) {
		// Up to 2^-57 x is lost against pi/2.
		if (ix <= 0x23000000)
			return AcosPio2Hi + AcosPio2Lo;
		const float r = AcosRatio(x * x);
		return AcosPio2Hi - (x - (AcosPio2Lo - x * r));
	}
	if (hx < 0) {
		// acos(x) = pi - 2 asin(sqrt((1 + x) / 2)). For x = -0.5, z = 0.25, s = 0.5 and the result
		// is pi - pi/3.
		const float z = (1.0f + x) * 0.5f;
		const float s = __ieee754_sqrtf(z);
		const float w = AcosRatio(z) * s - AcosPio2Lo;
		return AcosPi - 2.0f * (s + w);
	}
	const float z = (1.0f - x) * 0.5f;
	const float s = __ieee754_sqrtf(z);
	// Near x = 1 the result is small and no large constant hides the rounding error of the root,
	// so s is split into df, whose square is exact, and the remainder c.
	const float df = FromWord(GetWord(s) & static_cast<int32_t>(0xfffff000));
	const float c = (z - df * df) / (s + df);
	const float w = AcosRatio(z) * s + c;
	return 2.0f * (df + w);
}
} // namespace streflop_libm
