// Numbers of start-script values read the way the player, team and ally-team
// records expect: leading white space skipped, reading stops at the first
// unusable character, 0 when nothing can be read; and the hash by which those
// records recognise their keys. Pure functions; any thread.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace StartScriptNumbers {
/// The djb2 hash of a key (bytes as signed chars), as the key tables compare it: a key
/// with the hash of a known key acts as that key.
constexpr int32_t HashKey(std::string_view key)
{
	uint32_t h = 5381;
	for (const char c : key)
		h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
	return static_cast<int32_t>(h);
}

/// A decimal integer prefix; out-of-range values are clamped to the int range instead of
/// being undefined.
inline int ToInt(const std::string& text)
{
	const long long v = std::strtoll(text.c_str(), nullptr, 10);
	if (v < INT_MIN)
		return INT_MIN;
	if (v > INT_MAX)
		return INT_MAX;
	return static_cast<int>(v);
}

/// A floating-point prefix in double precision.
inline double ToDouble(const std::string& text)
{
	return std::strtod(text.c_str(), nullptr);
}

/// ToDouble(value) / divisor as a float; false, with a warning naming the key, when that
/// is not finite (out stays as it was).
bool FiniteNumber(const std::string& key, const std::string& value, float& out, double divisor = 1.0);
} // namespace StartScriptNumbers
