// Deterministic single-precision math: every function here computes its result
// with IEEE single-precision operations and bit manipulation only, so each
// machine gets the same bits for the same input. Synced code takes every
// transcendental, rounding and classification function from here.
// Pure functions without state: any thread may call them. No object is owned.
#pragma once

#include <cstdint>

namespace streflop {
// Written once during static initialisation, read-only afterwards.
extern const float SimplePositiveInfinity;
extern const float SimpleNegativeInfinity;
extern const float SimpleNaN;
extern const double DoublePositiveInfinity;
extern const double DoubleNegativeInfinity;
extern const double DoubleNaN;
} // namespace streflop

namespace streflop_libm {
// Trigonometric functions; arguments in radians.
float __sinf(float x);
float __cosf(float x);
float __tanf(float x);
/// Reduces x by multiples of pi/2; returns the quadrant and the remainder as y[0] + y[1].
int32_t __ieee754_rem_pio2f(float x, float* y);
/// Multi-precision reduction of large arguments; ipio2 holds 2/pi in 8-bit chunks.
int __kernel_rem_pio2f(float* x, float* y, int e0, int nx, int prec, const int32_t* ipio2);
/// Polynomial kernels on [-pi/4, pi/4]; y is the tail of the argument.
float __kernel_sinf(float x, float y, int iy);
float __kernel_cosf(float x, float y);
/// k = 1 gives tan(x + y), k = -1 gives -1/tan(x + y).
float __kernel_tanf(float x, float y, int k);

// Inverse trigonometric functions.
float __atanf(float x);
float __ieee754_atan2f(float y, float x);
float __ieee754_asinf(float x);
float __ieee754_acosf(float x);

// Exponential, logarithmic and hyperbolic functions.
float __ieee754_expf(float x);
float __expm1f(float x);
float __ieee754_logf(float x);
float __ieee754_log10f(float x);
float __ieee754_log2f(float x);
float __ieee754_powf(float x, float y);
float __ieee754_sinhf(float x);
float __ieee754_coshf(float x);
float __tanhf(float x);
float __erff(float x);

// Roots and distances.
/// Correctly rounded, computed bit by bit.
float __ieee754_sqrtf(float x);
float __cbrtf(float x);
float __ieee754_hypotf(float x, float y);

// Exact functions: rounding, remainder, sign and exponent manipulation.
float __ieee754_fmodf(float x, float y);
float __floorf(float x);
float __ceilf(float x);
/// Halves round away from zero.
float __roundf(float x);
float __truncf(float x);
float __fabsf(float x);
float __copysignf(float x, float y);
/// Mantissa in [0.5, 1); 0, infinities and NaN come back with exponent 0.
float __frexpf(float x, int* exponent);
float __ldexpf(float x, int n);
float __scalbnf(float x, int n);

// Classification.
int __finitef(float x);
int __isnanf(float x);
/// 1 for +infinity, -1 for -infinity, 0 otherwise.
int __isinff(float x);
/// 0 NaN, 1 infinite, 2 zero, 3 subnormal, 4 normal.
int __fpclassifyf(float x);
} // namespace streflop_libm
