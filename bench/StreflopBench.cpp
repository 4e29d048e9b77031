// Per-call cost of the deterministic math functions against the platform's
// math library, and of vector lengths (hardware square root) against the
// library's bit-by-bit root.
#include "System/float3.h"
#include "streflop/streflop_libm.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {
namespace sl = streflop_libm;

// The seed is fixed, so calls with the same range return the same 4096 values, and both versions
// of a function are timed on identical inputs. The count must stay a power of two, since the
// callers wrap their index with & 4095.
std::vector<float> Inputs(float lo, float hi)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> d(lo, hi);
	std::vector<float> v(4096);
	for (float& x : v)
		x = d(rng);
	return v;
}

// F is a template argument, so the call target is known at compile time. Inputs are drawn before
// the loop and stay out of the timing.
template <float (*F)(float)> void Unary(benchmark::State& state, float lo, float hi)
{
	const std::vector<float> in = Inputs(lo, hi);
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(F(in[i]));
		i = (i + 1) & 4095;
	}
}

template <float (*F)(float, float)> void Binary(benchmark::State& state, float lo, float hi, float lo2, float hi2)
{
	const std::vector<float> a = Inputs(lo, hi);
	// Inputs reseeds on each call, so with equal ranges, as atan2 has, b holds the same values as
	// a.
	const std::vector<float> b = Inputs(lo2, hi2);
	size_t i = 0;
	for (auto _ : state) {
		// Stepping b by 7 keeps the two arguments from being the same number on nearly every pass.
		// As 7 is odd, all 4096 elements of b are still reached: i = 586 gives 4102 & 4095 = 6.
		benchmark::DoNotOptimize(F(a[i], b[(i * 7) & 4095]));
		i = (i + 1) & 4095;
	}
}

// Gives the C function a plain float(float) form that can serve as the template argument F.
float LibmSin(float x)
{
	return ::sinf(x);
}
float LibmCos(float x)
{
	return ::cosf(x);
}
float LibmTan(float x)
{
	return ::tanf(x);
}
float LibmExp(float x)
{
	return ::expf(x);
}
float LibmLog(float x)
{
	return ::logf(x);
}
float LibmAtan2(float y, float x)
{
	return ::atan2f(y, x);
}
float LibmPow(float x, float y)
{
	return ::powf(x, y);
}

void streflop_sin(benchmark::State& state)
{
	Unary<sl::__sinf>(state, -100.0f, 100.0f);
}
BENCHMARK(streflop_sin);
void libm_sin(benchmark::State& state)
{
	Unary<LibmSin>(state, -100.0f, 100.0f);
}
BENCHMARK(libm_sin);
void streflop_cos(benchmark::State& state)
{
	Unary<sl::__cosf>(state, -100.0f, 100.0f);
}
BENCHMARK(streflop_cos);
void libm_cos(benchmark::State& state)
{
	Unary<LibmCos>(state, -100.0f, 100.0f);
}
BENCHMARK(libm_cos);
void streflop_tan(benchmark::State& state)
{
	Unary<sl::__tanf>(state, -100.0f, 100.0f);
}
BENCHMARK(streflop_tan);
void libm_tan(benchmark::State& state)
{
	Unary<LibmTan>(state, -100.0f, 100.0f);
}
BENCHMARK(libm_tan);
void streflop_exp(benchmark::State& state)
{
	// Within 80 either way the result stays a normal float: e^80 is about 5.5e34 and e^-80 about
	// 1.8e-35.
	Unary<sl::__ieee754_expf>(state, -80.0f, 80.0f);
}
BENCHMARK(streflop_exp);
void libm_exp(benchmark::State& state)
{
	Unary<LibmExp>(state, -80.0f, 80.0f);
}
BENCHMARK(libm_exp);
void streflop_log(benchmark::State& state)
{
	// The range starts above zero, so no input has an infinite or undefined logarithm.
	Unary<sl::__ieee754_logf>(state, 1e-3f, 1e4f);
}
BENCHMARK(streflop_log);
void libm_log(benchmark::State& state)
{
	Unary<LibmLog>(state, 1e-3f, 1e4f);
}
BENCHMARK(libm_log);
void streflop_atan2(benchmark::State& state)
{
	Binary<sl::__ieee754_atan2f>(state, -100.0f, 100.0f, -100.0f, 100.0f);
}
BENCHMARK(streflop_atan2);
void libm_atan2(benchmark::State& state)
{
	Binary<LibmAtan2>(state, -100.0f, 100.0f, -100.0f, 100.0f);
}
BENCHMARK(libm_atan2);
void streflop_pow(benchmark::State& state)
{
	// The bases are never negative, because a negative base with a fractional exponent gives NaN.
	Binary<sl::__ieee754_powf>(state, 0.0f, 100.0f, -10.0f, 10.0f);
}
BENCHMARK(streflop_pow);
void libm_pow(benchmark::State& state)
{
	Binary<LibmPow>(state, 0.0f, 100.0f, -10.0f, 10.0f);
}
BENCHMARK(libm_pow);
void streflop_sqrt(benchmark::State& state)
{
	Unary<sl::__ieee754_sqrtf>(state, 0.0f, 1e6f);
}
BENCHMARK(streflop_sqrt);

void VectorLength(benchmark::State& state)
{
	const std::vector<float> in = Inputs(-100.0f, 100.0f);
	size_t i = 0;
	for (auto _ : state) {
		// Each index wraps by itself: i = 4094 takes elements 4094, 4095 and 0.
		const float3 v(in[i], in[(i + 1) & 4095], in[(i + 2) & 4095]);
		benchmark::DoNotOptimize(v.Length());
		i = (i + 1) & 4095;
	}
}
BENCHMARK(VectorLength);
} // namespace
