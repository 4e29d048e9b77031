// Conversions of Lua numbers (finite, already checked by the caller) to the
// integer types of the socket calls, clamped where a plain cast would be
// undefined. Pure functions.
#pragma once

#include "lib/lua/include/lua.h"

#include <cstddef>
#include <cstdint>
#include <limits>

/// Truncated toward zero, clamped to the int range; NaN gives 0.
inline int SocketNumberToInt(double n)
{
	if (!(n == n))
		return 0;
	if (n >= static_cast<double>(std::numeric_limits<int>::max()))
		return std::numeric_limits<int>::max();
	if (n <= static_cast<double>(std::numeric_limits<int>::min()))
		return std::numeric_limits<int>::min();
	return static_cast<int>(n);
}

/// Truncated toward zero, clamped to [0, SIZE_MAX]; NaN gives 0.
inline size_t SocketNumberToSize(double n)
{
	if (!(n > 0.0))
		return 0;
	// SIZE_MAX itself is not a double; the first double past it is 2^64.
	if (n >= 18446744073709551616.0)
		return std::numeric_limits<size_t>::max();
	return static_cast<size_t>(n);
}

/// A port as the socket calls take it: an unsigned integer cut to 16 bits.
inline uint16_t SocketNumberToPort(lua_Number n)
{
	return static_cast<uint16_t>(static_cast<unsigned>(SocketNumberToInt(n)));
}
