// Fast approximations of elementary functions for presentation code (camera,
// drawing), which needs speed more than the last bits. Pure functions; any
// thread. Not for synced code, which uses the deterministic math library.
#pragma once

#include <cmath>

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
} // namespace fastmath
