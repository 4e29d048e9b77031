// Access to the 32-bit pattern of a float, shared by the routines of the
// deterministic math library. Internal to rts/streflop; pure, any thread.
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

/// Squared, these overflow or underflow with the right sign and raise the flag.
constexpr float Huge = 1.0e+30f;
constexpr float Tiny = 1.0e-30f;
/// Scales that make a subnormal argument normal, or split off 8 bits at a time.
constexpr float Two25 = 3.355443200e+07f;
constexpr float Two8 = 2.5600000000e+02f;
/// The polynomial of exp(r) on the reduced range, which the power function shares.
constexpr float ExpP1 = 1.6666667163e-01f;
constexpr float ExpP2 = -2.7777778450e-03f;
constexpr float ExpP3 = 6.6137559770e-05f;
constexpr float ExpP4 = -1.6533901999e-06f;
constexpr float ExpP5 = 4.1381369442e-08f;
} // namespace streflop_libm::detail
