// The one conversion of floats into the integer fields of messages: NaN and
// infinities are refused, everything else is truncated toward zero and
// clamped to the field's range, so no value can reach an undefined cast.
// Stateless; any thread. Deterministic, so synced code may use it.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace netcode {
/// std::nullopt for NaN and infinities; otherwise the value truncated toward
/// zero and saturated to T's range.
template <std::integral T> std::optional<T> WireFloatToInt(float value)
{
	if (!std::isfinite(value))
		return std::nullopt;
	// double holds every float and every limit of an integer up to 32 bits exactly;
	// wider limits round, so the clamp compares against them as doubles and then
	// returns the limit itself.
	const double v = std::trunc(static_cast<double>(value));
	if (v <= static_cast<double>(std::numeric_limits<T>::min()))
		return std::numeric_limits<T>::min();
	if (v >= static_cast<double>(std::numeric_limits<T>::max()))
		return std::numeric_limits<T>::max();
	return static_cast<T>(v);
}
} // namespace netcode
