// The ground move type's shared heading function: the 16-bit heading of a
// ground-plane direction, with the approximate arc tangent every client
// computes alike. This form holds only that function; the move type itself
// arrives with ground movement. Synced; pure, any thread.
#pragma once

/// The heading of (dx, dz): 0 faces +z, 16384 +x; results lie in [-32767, 32767].
inline short GetHeadingFromVector(float dx, float dz)
{
	constexpr float HalfPi = 1.5707963705062866f;
	constexpr float Pi = 3.1415927410125732f;

	float angle = 0.0f;
	if (dz != 0.0f) {
		const float f = dx / (dz + (2.0f * dz - 1.0f) * 0.000001f);
		const float af = (f < 0.0f) ? -f : f;
		if (af > 1.0f)
			angle = ((f < 0.0f) ? -HalfPi : HalfPi) - f / (f * f + 0.28f);
		else
			angle = f / (1.0f + 0.28f * f * f);
		if (dz < 0.0f)
			angle += (dx > 0.0f) ? Pi : -Pi;
	} else {
		angle = (dx > 0.0f) ? HalfPi : -HalfPi;
	}

	int h = static_cast<int>(angle * 10430.378f);
	// -32768 and 32768 face the same way; the heading keeps the value that fits a short with its negation.
	if (h == -32768)
		h = -32767;
	return static_cast<short>(h % 32768);
}
