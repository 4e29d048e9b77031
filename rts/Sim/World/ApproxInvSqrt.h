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
