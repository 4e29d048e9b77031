// Access to the 32-bit pattern of a float, shared by the routines of the
// deterministic math library. Internal to rts/lib/streflop; pure, any thread.
#pragma once

#include <bit>
#include <cstdint>

namespace streflop_libm::detail {
inline int32_t GetWord(float x)
{
	return std::bit_cast<int32_t>(x);
}

inline uint32_t GetUWord(float x)
{
	return std::bit_cast<uint32_t>(x);
}

inline float FromWord(int32_t w)
{
	return std::bit_cast<float>(w);
}

inline float FromUWord(uint32_t w)
{
	return std::bit_cast<float>(w);
}

/// x + y for a NaN operand, with the result fixed: the first NaN, quieted. The
/// compiler may swap the operands of a plain addition, and with two NaNs the
/// processor returns the first one, so x + y would depend on the build.
inline float PropagateNaN(float x, float y)
{
	const uint32_t wx = GetUWord(x);
	const uint32_t w = ((wx & 0x7fffffffu) > 0x7f800000u) ? wx : GetUWord(y);
	return FromUWord(w | 0x00400000u);
}

inline float Abs(float x)
{
	return FromUWord(GetUWord(x) & 0x7fffffffu);
}
} // namespace streflop_libm::detail
