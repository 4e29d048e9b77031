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
	const float turns = std::trunc(x * 0.15915494f);
	x -= turns * TwoPi;
	if (x > HalfPi)
		x = Pi - x;
	else if (x < -HalfPi)
		x = -Pi - x;
	const float ax = (x < 0.0f) ? -x : x;
	const float y = 1.2732395f * x - 0.40528473f * x * ax;
	const float ay = (y < 0.0f) ? -y : y;
	return 0.225f * (y * ay - y) + y;
}
} // namespace fastmath
