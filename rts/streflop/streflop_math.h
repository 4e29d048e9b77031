// Short names for the deterministic single-precision functions, for synced
// code: math::sin(x) and friends forward to streflop_libm. Square roots are the
// processor's correctly rounded instruction, which gives the same bits as the
// library's own root. Pure inline functions; any thread.
#pragma once

#include "streflop/streflop_libm.h"

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

namespace math {
constexpr float PI = 3.14159265358979323846f;
constexpr float HALFPI = PI * 0.5f;
constexpr float TWOPI = PI * 2.0f;

inline float sin(float x)
{
	return streflop_libm::__sinf(x);
}
inline float cos(float x)
{
	return streflop_libm::__cosf(x);
}
inline float tan(float x)
{
	return streflop_libm::__tanf(x);
}
inline float asin(float x)
{
	return streflop_libm::__ieee754_asinf(x);
}
inline float acos(float x)
{
	return streflop_libm::__ieee754_acosf(x);
}
inline float atan(float x)
{
	return streflop_libm::__atanf(x);
}
inline float atan2(float y, float x)
{
	return streflop_libm::__ieee754_atan2f(y, x);
}
inline float sinh(float x)
{
	return streflop_libm::__ieee754_sinhf(x);
}
inline float cosh(float x)
{
	return streflop_libm::__ieee754_coshf(x);
}
inline float tanh(float x)
{
	return streflop_libm::__tanhf(x);
}
inline float exp(float x)
{
	return streflop_libm::__ieee754_expf(x);
}
inline float log(float x)
{
	return streflop_libm::__ieee754_logf(x);
}
inline float log2(float x)
{
	return streflop_libm::__ieee754_log2f(x);
}
inline float log10(float x)
{
	return streflop_libm::__ieee754_log10f(x);
}
inline float pow(float x, float y)
{
	return streflop_libm::__ieee754_powf(x, y);
}
inline float hypot(float x, float y)
{
	return streflop_libm::__ieee754_hypotf(x, y);
}
inline float cbrt(float x)
{
	return streflop_libm::__cbrtf(x);
}
inline float fmod(float x, float y)
{
	return streflop_libm::__ieee754_fmodf(x, y);
}
/// streflop_libm::__floorf written out here, on the bit pattern alone: the quad field takes
/// several for every ray and shot, and the call cost more than the work.
inline float floor(float x)
{
	std::int32_t i0 = std::bit_cast<std::int32_t>(x);
	const std::int32_t j0 = ((i0 >> 23) & 0xff) - 0x7f;
	if (j0 >= 23)
		return (j0 == 0x80) ? x + x : x; // NaN quieted, infinities and integers as they are
	if (j0 < 0) {
		// |x| < 1: +0 for [+0, 1), -1 for (-1, -0), -0 stays
		if (i0 >= 0)
			i0 = 0;
		else if ((i0 & 0x7fffffff) != 0)
			i0 = static_cast<std::int32_t>(0xbf800000);
		return std::bit_cast<float>(i0);
	}
	const std::int32_t fraction = 0x007fffff >> j0;
	if ((i0 & fraction) == 0)
		return x;
	if (i0 < 0)
		i0 += 0x00800000 >> j0;
	return std::bit_cast<float>(i0 & ~fraction);
}
inline float ceil(float x)
{
	return streflop_libm::__ceilf(x);
}
inline float round(float x)
{
	return streflop_libm::__roundf(x);
}
inline float trunc(float x)
{
	return streflop_libm::__truncf(x);
}
// The sign and classification functions work on the bit pattern alone, so they are
// written out here: a call into the library for one mask costs more than the mask.
inline float fabs(float x)
{
	return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & 0x7fffffffu);
}
inline float copysign(float x, float y)
{
	return std::bit_cast<float>((std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) |
	                            (std::bit_cast<std::uint32_t>(y) & 0x80000000u));
}
inline float frexp(float x, int* exponent)
{
	return streflop_libm::__frexpf(x, exponent);
}
inline float ldexp(float x, int n)
{
	return streflop_libm::__ldexpf(x, n);
}
inline bool isnan(float x)
{
	return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) > 0x7f800000u;
}
inline bool isinf(float x)
{
	return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) == 0x7f800000u;
}
inline bool isfinite(float x)
{
	return (std::bit_cast<std::uint32_t>(x) & 0x7f800000u) != 0x7f800000u;
}

/// The processor's IEEE square root (sqrtss): correctly rounded, no errno branch.
inline float sqrt(float x)
{
	return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
}
} // namespace math
