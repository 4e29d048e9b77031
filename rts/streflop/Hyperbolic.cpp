// Hyperbolic functions and the error function, built on the library's
// exponential and exp(x) - 1. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::Abs;
	using detail::FromWord;
	using detail::GetWord;

	using detail::Tiny;
	// Centre value for ErfMedium, not erf(1) itself: at |x| = 1 the offset s is 0 and the result
	// is Erx + Pa[0] = 0.84506 - 0.00236 = 0.84270.
	constexpr float Erx = 8.45062911510467529297e-01;
	// Efx is 2/sqrt(pi) - 1, so x + Efx * x is the leading term of erf near zero. Efx8 is eight
	// times Efx and must stay so, because __erff divides the sum by 8 again.
	constexpr float Efx = 1.28379167095512586316e-01;
	constexpr float Efx8 = 1.02703333676410069053e+00;

	// erf on |x| < 0.84375: x + x * P(x^2) / Q(x^2).
	float ErfSmall(float x)
	{
		constexpr float Pp[] = {float(1.28379167095512558561e-01), float(-3.25042107247001499370e-01),
		                        float(-2.84817495755985104766e-02), float(-5.77027029648944159157e-03),
		                        float(-2.37630166566501626084e-05)};
		constexpr float Qq[] = {float(3.97917223959155352819e-01), float(6.50222499887672944485e-02),
		                        float(5.08130628187576562776e-03), float(1.32494738004321644526e-04),
		                        float(-3.96022827877536812320e-06)};
		const float z = x * x;
		const float r = Pp[0] + z * (Pp[1] + z * (Pp[2] + z * (Pp[3] + z * Pp[4])));
		const float s = 1.0f + z * (Qq[0] + z * (Qq[1] + z * (Qq[2] + z * (Qq[3] + z * Qq[4]))));
		return x + x * (r / s);
	}

	// erf on 0.84375 <= |x| < 1.25: erx + P(s) / Q(s) with s = |x| - 1.
	float ErfMedium(float x, int32_t hx)
	{
		constexpr float Pa[] = {float(-2.36211856075265944077e-03), float(4.14856118683748331666e-01),
		                        float(-3.72207876035701323847e-01), float(3.18346619901161753674e-01),
		                        float(-1.10894694282396677476e-01), float(3.54783043256182359371e-02),
		                        float(-2.16637559486879084300e-03)};
		constexpr float Qa[] = {float(1.06420880400844228286e-01), float(5.40397917702171048937e-01),
		                        float(7.18286544141962662868e-02), float(1.26171219808761642112e-01),
		                        float(1.36370839120290507362e-02), float(1.19844998467991074170e-02)};
		const float s = Abs(x) - 1.0f;
		const float p = Pa[0] + s * (Pa[1] + s * (Pa[2] + s * (Pa[3] + s * (Pa[4] + s * (Pa[5] + s * Pa[6])))));
		const float q = 1.0f + s * (Qa[0] + s * (Qa[1] + s * (Qa[2] + s * (Qa[3] + s * (Qa[4] + s * Qa[5])))));
		// s was taken from |x|, so the sign comes back here from hx; erf is odd.
		return (hx >= 0) ? Erx + p / q : -Erx - p / q;
	}

	// erfc of 1.25 <= x < 6 (x positive): exp(-x^2 - 0.5625 + R/S) / x.
	float ErfcLarge(float x, int32_t ix)
	{
		constexpr float Ra[] = {float(-9.86494403484714822705e-03), float(-6.93858572707181764372e-01),
		                        float(-1.05586262253232909814e+01), float(-6.23753324503260060396e+01),
		                        float(-1.62396669462573470355e+02), float(-1.84605092906711035994e+02),
		                        float(-8.12874355063065934246e+01), float(-9.81432934416914548592e+00)};
		constexpr float Sa[] = {float(1.96512716674392571292e+01), float(1.37657754143519042600e+02),
		                        float(4.34565877475229228821e+02), float(6.45387271733267880336e+02),
		                        float(4.29008140027567833386e+02), float(1.08635005541779435134e+02),
		                        float(6.57024977031928170135e+00), float(-6.04244152148580987438e-02)};
		constexpr float Rb[] = {float(-9.86494292470009928597e-03), float(-7.99283237680523006574e-01),
		                        float(-1.77579549177547519889e+01), float(-1.60636384855821916062e+02),
		                        float(-6.37566443368389627722e+02), float(-1.02509513161107724954e+03),
		                        float(-4.83519191608651397019e+02)};
		constexpr float Sb[] = {float(3.03380607434824582924e+01), float(3.25792512996573918826e+02),
		                        float(1.53672958608443695994e+03), float(3.19985821950859553908e+03),
		                        float(2.55305040643316442583e+03), float(4.74528541206955367215e+02),
		                        float(-2.24409524465858183362e+01)};
		const float s = 1.0f / (x * x);
		float r;
		float q;
		// The bound is about 2.857 (1/0.35). Ra/Sa fit below it and Rb/Sb above it, so bound and
		// tables belong together. ix must be the word of the same positive x.
		if (ix < 0x4036DB6E) {
			r = Ra[0] + s * (Ra[1] + s * (Ra[2] + s * (Ra[3] + s * (Ra[4] + s * (Ra[5] + s * (Ra[6] + s * Ra[7]))))));
			q = 1.0f +
			    s * (Sa[0] +
			         s * (Sa[1] + s * (Sa[2] + s * (Sa[3] + s * (Sa[4] + s * (Sa[5] + s * (Sa[6] + s * Sa[7])))))));
		} else {
			r = Rb[0] + s * (Rb[1] + s * (Rb[2] + s * (Rb[3] + s * (Rb[4] + s * (Rb[5] + s * Rb[6])))));
			q = 1.0f + s * (Sb[0] + s * (Sb[1] + s * (Sb[2] + s * (Sb[3] + s * (Sb[4] + s * (Sb[5] + s * Sb[6]))))));
		}
		// z carries the high bits of x so that z * z is exact.
		const float z = FromWord(GetWord(x) & static_cast<int32_t>(0xffffe000));
		// (z - x) * (z + x) is z^2 - x^2, so the two exponents add up to -x^2 - 0.5625 + r/q.
		// Rounding x * x directly would hurt: near x = 5 it can be off by about 1e-6, and exp
		// turns that into a relative error of the same size.
		const float e = __ieee754_expf(-z * z - 0.5625f) * __ieee754_expf((z - x) * (z + x) + r / q);
		return e / x;
	}
} // namespace

float __ieee754_sinhf(float x)
{
	constexpr float Shuge = 1.0e37f;
	const int32_t jx = GetWord(x);
	const int32_t ix = jx & 0x7fffffff;
	// Doubling keeps an infinity with its sign and passes a NaN on.
	if (ix >= 0x7f800000)
		return x + x;
	// The factor 1/2 of sinh also carries the sign, so the branches that use it work on |x| alone.
	const float h = (jx < 0) ? -0.5f : 0.5f;
	// Up to 22 both exponentials count. Beyond it exp(-|x|) is far below the last bit of exp(|x|)
	// and is dropped.
	if (ix < 0x41b00000) {
		// Below 2^-28 the next term, x^3/6, is lost in rounding; returning x also keeps the sign
		// of zero.
		if (ix < 0x31800000)
			return x;
		const float t = __expm1f(Abs(x));
		// With t = exp(|x|) - 1 both forms equal 2 sinh|x|; the one for |x| < 1 takes a small
		// correction off 2t. For |x| = ln 2, t = 1 and 0.5 * (2 - 1/2) = 0.75.
		if (ix < 0x3f800000)
			return h * (2.0f * t - t * t / (t + 1.0f));
		return h * (t + t / (t + 1.0f));
	}
	if (ix < 0x42b17180)
		return h * __ieee754_expf(Abs(x));
	if (ix <= 0x42b2d4fc) {
		// exp(|x|) alone would overflow; exp(|x|/2)^2 does not.
		const float w = __ieee754_expf(0.5f * Abs(x));
		// The half must go in before the second factor. At |x| = 89, w * w would be about 4.5e38
		// and overflow, while h * w * w is about 2.2e38 and fits.
		const float t = h * w;
		return t * w;
	}
	// |x| is above 89.4 here, so the product overflows to an infinity with the sign of x.
	return x * Shuge;
}

float __ieee754_coshf(float x)
{
	const int32_t ix = GetWord(x) & 0x7fffffff;
	if (ix < 0x41b00000) {
		// Below ln(2)/2 the result is 1 plus a small term, t^2 / (2 (1 + t)). Computing that term
		// from exp(x) - 1 keeps digits that adding two exponentials would round away. For x = 0.3,
		// t = 0.34986 and the term is 0.04534.
		if (ix < 0x3eb17218) {
			const float t = __expm1f(Abs(x));
			const float w = 1.0f + t;
			if (ix < 0x24000000)
				return w;
			return 1.0f + (t * t) / (w + w);
		}
		const float t = __ieee754_expf(Abs(x));
		// One call serves both halves, as exp(-|x|) is 1/t.
		return 0.5f * t + 0.5f / t;
	}
	if (ix < 0x42b17180)
		return 0.5f * __ieee754_expf(Abs(x));
	if (ix <= 0x42b2d4fc) {
		const float w = __ieee754_expf(0.5f * Abs(x));
		// Halved first for the same reason as in __ieee754_sinhf: w * w can overflow where the
		// result does not.
		const float t = 0.5f * w;
		return t * w;
	}
	// Infinities and NaNs have words above all the bounds tested before, so they arrive here;
	// squaring makes either infinity positive and keeps a NaN.
	if (ix >= 0x7f800000)
		return x * x;
	return 1.0e30f * 1.0e30f;
}

float __tanhf(float x)
{
	const int32_t jx = GetWord(x);
	const int32_t ix = jx & 0x7fffffff;
	// 1/x is a signed zero for an infinity, which leaves 1 or -1; a NaN passes through the
	// division.
	if (ix >= 0x7f800000)
		return (jx >= 0) ? 1.0f / x + 1.0f : 1.0f / x - 1.0f;
	float z;
	if (ix < 0x41b00000) {
		if (ix == 0)
			return x;
		if (ix < 0x24000000)
			return x * (1.0f + x);
		// Both branches equal tanh|x|. Below 1 the quotient avoids subtracting two nearly equal
		// numbers: for |x| = ln 2, t = 1/4 - 1 = -0.75 and z = 0.75 / 1.25 = 0.6.
		if (ix >= 0x3f800000) {
			const float t = __expm1f(2.0f * Abs(x));
			z = 1.0f - 2.0f / (t + 2.0f);
		} else {
			const float t = __expm1f(-2.0f * Abs(x));
			z = -t / (t + 2.0f);
		}
	} else {
		// From 22 on, tanh differs from 1 by less than 1e-18, which a float cannot show.
		z = 1.0f - Tiny;
	}
	return (jx >= 0) ? z : -z;
}

float __erff(float x)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	if (ix >= 0x7f800000) {
		// i is 2 for a set sign bit and 0 otherwise, so 1 - i is -1 or 1; adding 1/x changes
		// nothing for an infinity and lets a NaN through.
		const int32_t i = static_cast<int32_t>((static_cast<uint32_t>(hx) >> 31) << 1);
		return static_cast<float>(1 - i) + 1.0f / x;
	}
	if (ix < 0x3f580000) {
		if (ix < 0x31800000) {
			// Scaled by 8 so that tiny arguments keep their precision.
			if (ix < 0x04000000)
				return 0.125f * (8.0f * x + Efx8 * x);
			return x + Efx * x;
		}
		return ErfSmall(x);
	}
	if (ix < 0x3fa00000)
		return ErfMedium(x, hx);
	// From 6 on erfc is about 2e-17 or less, so the result rounds to 1 or -1.
	if (ix >= 0x40c00000)
		return (hx >= 0) ? 1.0f - Tiny : Tiny - 1.0f;
	// ErfcLarge takes a positive argument and its word, hence |x| and ix; the order of the
	// subtraction below restores the sign.
	const float r = ErfcLarge(Abs(x), ix);
	return (hx >= 0) ? 1.0f - r : r - 1.0f;
}
} // namespace streflop_libm
