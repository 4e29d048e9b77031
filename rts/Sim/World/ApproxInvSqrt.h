// The approximate inverse square root of the synced world code (quad-field
// wide rays, collision tests): a bit-pattern estimate refined by two Newton
// steps in exactly this operation order, so every machine gets the same bits.
#pragma once

#include <bit>
#include <cstdint>

inline float ApproxInvSqrt(float s)
{
	float y = std::bit_cast<float>(1597463174 - (std::bit_cast<int32_t>(s) >> 1));
	y = y * (1.5f - 0.5f * s * y * y);
	y = y * (1.5f - 0.5f * s * y * y);
	return y;
}

/// The vector scaled to unit length with ApproxInvSqrt; left as it is when its squared
/// length is 1e-12 or less. Templated so that this header needs no vector type.
template <typename Vec> Vec ApproxNormalized(Vec v)
{
	const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
	if (sq > 1e-12f)
		v = v * ApproxInvSqrt(sq);
	return v;
}
