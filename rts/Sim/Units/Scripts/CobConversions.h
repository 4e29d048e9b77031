// The integer encodings unit scripts exchange values in: linear (world units
// times 65536), angles (a full turn is 65536), packed x/z positions and
// percentages. Every float-to-int conversion saturates and turns NaN into 0,
// so that no script value can reach an undefined conversion. Pure functions;
// any thread; synced.
#pragma once

#include "System/TarnelMath.h"

#include <cstdint>

namespace CobConv {
constexpr float LinearScale = 65536.0f;
/// 65536 / (2 pi) in single precision.
constexpr float AngleScale = 10430.378f;
/// 2 pi / 65536.
constexpr float AngleToRad = 0.0000958738f;

/// Truncates toward zero; saturates at the int range; NaN gives 0.
inline int FloatToInt(float v)
{
	return TarnelMath::SaturatingInt(v);
}

inline int ToLinear(float v) { return FloatToInt(v * LinearScale); }
inline float FromLinear(int v) { return static_cast<float>(v) / LinearScale; }
inline int ToAngle(float radians) { return FloatToInt(radians * AngleScale); }
inline float FromAngle(int v) { return static_cast<float>(v) * AngleToRad; }
/// Radians to angle units wrapped into a signed 16-bit value (pi gives -32768).
inline int ToShortAngle(float radians) { return static_cast<std::int16_t>(ToAngle(radians)); }
inline int ToPercent(float fraction) { return FloatToInt(fraction * 100.0f); }
inline int ToBool(bool b) { return b ? 1 : 0; }

/// (int(x) << 16) + (int(z) AND 0xFFFF), in wrapping arithmetic.
inline int PackXZ(float x, float z)
{
	const auto ix = static_cast<std::uint32_t>(FloatToInt(x));
	const auto iz = static_cast<std::uint32_t>(FloatToInt(z));
	return static_cast<int>((ix << 16) + (iz & 0xFFFFu));
}
inline int UnpackX(int packed) { return packed >> 16; }
inline int UnpackZ(int packed) { return static_cast<std::int16_t>(packed & 0xFFFF); }
} // namespace CobConv
