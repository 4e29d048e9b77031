// Sine, cosine and tangent: polynomial kernels on [-pi/4, pi/4] and the
// reduction by quadrant. Pure; any thread.
#include "streflop/FloatBits.h"
#include "streflop/RemPio2Medium.h"
#include "streflop/streflop_libm.h"

namespace streflop_libm {
namespace {
	using detail::FromWord;
	using detail::GetWord;

	// Evaluates sine, cosine and tangent on one pattern: the sign is masked off the word,
	// arguments up to about pi/4 go straight to a polynomial kernel, and infinities and NaN leave
	// as NaN before any reduction. Other arguments go through detail::RemPio2, which fills y with
	// a head and a small tail and returns n. The low bits of n then choose the kernel or its sign,
	// so the kernels rely on an argument that is already reduced.
	constexpr float S1 = -1.6666667163e-01f;
	constexpr float S2 = 8.3333337680e-03f;
	constexpr float S3 = -1.9841270114e-04f;
	constexpr float S4 = 2.7557314297e-06f;
	constexpr float S5 = -2.5050759689e-08f;
	constexpr float S6 = 1.5896910177e-10f;

	constexpr float C1 = 4.1666667908e-02f;
	constexpr float C2 = -1.3888889225e-03f;
	constexpr float C3 = 2.4801587642e-05f;
	constexpr float C4 = -2.7557314297e-07f;
	constexpr float C5 = 2.0875723372e-09f;
	constexpr float C6 = -1.1359647598e-11f;

	constexpr float Pio4 = 7.8539812565e-01f;
	constexpr float Pio4Lo = 3.7748947079e-08f;
	constexpr float T[] = {
	    3.3333334327e-01f, 1.3333334029e-01f,  5.3968254477e-02f, 2.1869488060e-02f, 8.8632395491e-03f,
	    3.5920790397e-03f, 1.4562094584e-03f,  5.8804126456e-04f, 2.4646313977e-04f, 7.8179444245e-05f,
	    7.1407252108e-05f, -1.8558637748e-05f, 2.5907305826e-05f,
	};

	// -1/(x + r) with the division's error compensated by splitting w = x + r.
	float NegativeReciprocal(float x, float r, float w)
	{
		// Clearing the 12 low bits leaves at most 12 significant bits in z and, below, in t, so t
		// * z is exact; v carries the part of x + r that z dropped.
		const float z = FromWord(GetWord(w) & static_cast<int32_t>(0xfffff000));
		const float v = r - (z - x);
		const float a = -1.0f / w;
		const float t = FromWord(GetWord(a) & static_cast<int32_t>(0xfffff000));
		const float s = 1.0f + t * z;
		return t + a * (s + t * v);
	}
} // namespace

float __kernel_sinf(float x, float y, int iy)
{
	const int32_t ix = GetWord(x) & 0x7fffffff;
	// Below 2^-27 the cubic term is too small to change x, and returning x itself keeps the sign
	// of -0.
	if (ix < 0x32000000 && static_cast<int>(x) == 0)
		return x;
	const float z = x * x;
	const float v = z * x;
	const float r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
	if (iy == 0)
		return x + v * (S1 + z * r);
	// The tail enters as y * (1 - z/2), the first terms of y * cos(x).
	return x - ((z * (0.5f * y - v * r) - y) - v * S1);
}

float __kernel_cosf(float x, float y)
{
	const int32_t ix = GetWord(x) & 0x7fffffff;
	if (ix < 0x32000000 && static_cast<int>(x) == 0)
		return 1.0f;
	const float z = x * x;
	const float r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
	if (ix < 0x3e99999a)
		return 1.0f - (0.5f * z - (z * r - x * y));
	// Split off qx so that 1 - qx is exact and the rest stays small.
	const float qx = (ix > 0x3f480000) ? 0.28125f : FromWord(ix - 0x01000000);
	// Subtracting 0x01000000 from the word lowers the exponent by two, so qx is |x|/4 there: x =
	// 0.5 gives qx = 0.125, hz = 0 and a = 0.875.
	const float hz = 0.5f * z - qx;
	const float a = 1.0f - qx;
	return a - (hz - (z * r - x * y));
}

float __kernel_tanf(float x, float y, int iy)
{
	const int32_t hx = GetWord(x);
	const int32_t ix = hx & 0x7fffffff;
	if (ix < 0x39000000 && static_cast<int>(x) == 0) {
		// Holds only for a zero x with iy = -1, where the answer is +infinity for either sign of
		// zero.
		if ((ix | (iy + 1)) == 0)
			return 1.0f / detail::Abs(x);
		if (iy == 1)
			return x;
		return -1.0f / x;
	}
	const bool large = ix >= 0x3f2ca140;
	if (large) {
		// tan(pi/4 - x) is computed instead, from the reflected argument.
		if (hx < 0) {
			x = -x;
			y = -y;
		}
		const float z = Pio4 - x;
		const float w = Pio4Lo - y;
		x = z + w;
		y = 0.0f;
	}
	const float z = x * x;
	float w = z * z;
	float r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
	float v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
	const float s = z * x;
	r = y + z * (s * (r + v) + y);
	r += T[0] * s;
	w = x + r;
	if (large) {
		// With w the tangent of the reflected argument, iy = 1 gives (1 - w)/(1 + w) and iy = -1
		// gives -(1 + w)/(1 - w). The leading factor restores the sign from hx, which still holds
		// the word from before the negation.
		v = static_cast<float>(iy);
		return static_cast<float>(1 - ((hx >> 30) & 2)) * (v - 2.0f * (x - (w * w / (w + v) - r)));
	}
	if (iy == 1)
		return w;
	return NegativeReciprocal(x, r, w);
}

float __sinf(float x)
{
	const int32_t ix = GetWord(x) & 0x7fffffff;
	if (ix <= 0x3f490fd8)
		return __kernel_sinf(x, 0.0f, 0);
	if (ix >= 0x7f800000)
		return x - x;
	float y[2];
	const int32_t n = detail::RemPio2(x, y);
	// The mask also serves negative n, as -1 & 3 is 3. For x = 3, n is 2 and y[0] about -0.1416,
	// so the result is -sin(-0.1416), about 0.1411.
	switch (n & 3) {
	case 0:
		return __kernel_sinf(y[0], y[1], 1);
	case 1:
		return __kernel_cosf(y[0], y[1]);
	case 2:
		return -__kernel_sinf(y[0], y[1], 1);
	default:
		return -__kernel_cosf(y[0], y[1]);
	}
}

float __cosf(float x)
{
	const int32_t ix = GetWord(x) & 0x7fffffff;
	if (ix <= 0x3f490fd8)
		return __kernel_cosf(x, 0.0f);
	if (ix >= 0x7f800000)
		return x - x;
	float y[2];
	const int32_t n = detail::RemPio2(x, y);
	switch (n & 3) {
	case 0:
		return __kernel_cosf(y[0], y[1]);
	case 1:
		return -__kernel_sinf(y[0], y[1], 1);
	case 2:
		return -__kernel_cosf(y[0], y[1]);
	default:
		return __kernel_sinf(y[0], y[1], 1);
	}
}

float __tanf(float x)
{
	const int32_t ix = GetWord(x) & 0x7fffffff;
	if (ix <= 0x3f490fda)
		return __kernel_tanf(x, 0.0f, 1);
	if (ix >= 0x7f800000)
		return x - x;
	float y[2];
	const int32_t n = detail::RemPio2(x, y);
	// An odd n leaves a shift of pi/2, which turns tan into -1/tan: x = 5 gives n = 3 and
	// therefore iy = -1.
	return __kernel_tanf(y[0], y[1], 1 - ((n & 1) << 1));
}
} // namespace streflop_libm
