// Fast approximations of elementary functions for presentation code (camera,
// drawing), which needs speed more than the last bits. Pure functions; any
// thread. Not for synced code, which uses the deterministic math library.
#pragma once

#include <cmath>

#include <emmintrin.h>

namespace fastmath {
/// Sine of x radians by a parabola fitted to a quarter wave and one correction step.
inline float sin(float x)
{
	constexpr float TwoPi = 6.2831855f;
	constexpr float HalfPi = 1.5707964f;
	constexpr float Pi = 3.1415927f;
	// Whole turns, truncated toward zero. The int conversion inlines where std::trunc is a
	// library call on plain SSE2; from 2^23 on every float is whole already.
	const float t = x * 0.15915494f;
	const float turns = (std::fabs(t) < 8388608.0f) ? static_cast<float>(static_cast<int>(t)) : t;
	x -= turns * TwoPi;
	x = (x > HalfPi) ? Pi - x : ((x < -HalfPi) ? -Pi - x : x);
	const float ax = std::fabs(x);
	const float y = 1.2732395f * x - 0.40528473f * x * ax;
	return 0.225f * (y * std::fabs(y) - y) + y;
}

/// Four sines at once with SSE2, each with the very bits of `sin`: the same operations in
/// the same order, the branches turned into masks. Circles take their vertices so.
inline void sin4(const float* in, float* out)
{
	const __m128 x0 = _mm_loadu_ps(in);
	const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	const __m128 t = _mm_mul_ps(x0, _mm_set1_ps(0.15915494f));
	const __m128 small = _mm_cmplt_ps(_mm_and_ps(t, absMask), _mm_set1_ps(8388608.0f));
	const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
	const __m128 turns = _mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, t));
	__m128 x = _mm_sub_ps(x0, _mm_mul_ps(turns, _mm_set1_ps(6.2831855f)));
	const __m128 above = _mm_cmpgt_ps(x, _mm_set1_ps(1.5707964f));
	const __m128 below = _mm_cmplt_ps(x, _mm_set1_ps(-1.5707964f));
	const __m128 upper = _mm_sub_ps(_mm_set1_ps(3.1415927f), x);
	const __m128 lower = _mm_sub_ps(_mm_set1_ps(-3.1415927f), x);
	const __m128 folded = _mm_or_ps(_mm_and_ps(below, lower), _mm_andnot_ps(below, x));
	x = _mm_or_ps(_mm_and_ps(above, upper), _mm_andnot_ps(above, folded));
	const __m128 ax = _mm_and_ps(x, absMask);
	const __m128 y =
	    _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(1.2732395f), x), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.40528473f), x), ax));
	const __m128 ay = _mm_and_ps(y, absMask);
	const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.225f), _mm_sub_ps(_mm_mul_ps(y, ay), y)), y);
	_mm_storeu_ps(out, r);
}
} // namespace fastmath
