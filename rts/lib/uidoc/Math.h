// Small numeric helpers of the document library. Pure functions; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

#include <cmath>

namespace Rml {
namespace Math {
/// Rounds half away from zero.
inline float Round(float value)
{
	return std::round(value);
}
inline Vector2f Round(Vector2f v)
{
	return {Round(v.x), Round(v.y)};
}
template <typename T> T Clamp(T value, T lo, T hi)
{
	return value < lo ? lo : value > hi ? hi : value;
}
template <typename T> T Max(T a, T b)
{
	return a > b ? a : b;
}
template <typename T> T Min(T a, T b)
{
	return a < b ? a : b;
}
/// Lengths of documents and style sheets are kept within this many pixels either way;
/// larger ones (and NaN, which becomes 0) would only overflow the layout.
inline constexpr float MaxLength = 1.0e6f;
inline float ClampLength(float v)
{
	if (!(v == v))
		return 0.0f;
	return Clamp(v, -MaxLength, MaxLength);
}
} // namespace Math
} // namespace Rml
