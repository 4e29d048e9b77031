// Correctly rounded single-precision references from MPFR and the distance in
// units in the last place between two floats, for the accuracy tests of the
// deterministic math library. Test-only; one thread per test.
#pragma once

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace mpfr_ref {
using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

/// Confines MPFR to the float exponent range, subnormals included, for this thread.
inline void UseFloatRange()
{
	mpfr_set_emin(-148);
	mpfr_set_emax(128);
}

inline float Round(mpfr_ptr r, int ternary)
{
	ternary = mpfr_check_range(r, ternary, MPFR_RNDN);
	mpfr_subnormalize(r, ternary, MPFR_RNDN);
	return mpfr_get_flt(r, MPFR_RNDN);
}

/// f(x) correctly rounded to the nearest float.
inline float Of(Unary f, float x)
{
	mpfr_t a, r;
	mpfr_init2(a, 24);
	mpfr_init2(r, 24);
	mpfr_set_flt(a, x, MPFR_RNDN);
	const float out = Round(r, f(r, a, MPFR_RNDN));
	mpfr_clear(a);
	mpfr_clear(r);
	return out;
}

/// f(x, y) correctly rounded to the nearest float.
inline float Of(Binary f, float x, float y)
{
	mpfr_t a, b, r;
	mpfr_init2(a, 24);
	mpfr_init2(b, 24);
	mpfr_init2(r, 24);
	mpfr_set_flt(a, x, MPFR_RNDN);
	mpfr_set_flt(b, y, MPFR_RNDN);
	const float out = Round(r, f(r, a, b, MPFR_RNDN));
	mpfr_clear(a);
	mpfr_clear(b);
	mpfr_clear(r);
	return out;
}

/// Steps between two floats on the ordered line of patterns; two NaNs are 0 apart,
/// a NaN and a number are far apart.
inline int64_t UlpDistance(float a, float b)
{
	if (std::isnan(a) || std::isnan(b))
		return (std::isnan(a) && std::isnan(b)) ? 0 : INT64_MAX;
	auto ordered = [](float v) {
		const int32_t w = std::bit_cast<int32_t>(v);
		return (w < 0) ? -static_cast<int64_t>(w & 0x7fffffff) : static_cast<int64_t>(w);
	};
	return std::llabs(ordered(a) - ordered(b));
}
} // namespace mpfr_ref
