// Numbers of start-script values read the way the team and ally-team records
// expect: leading white space skipped, reading stops at the first unusable
// character, 0 when nothing can be read. Pure functions; any thread.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace StartScriptNumbers {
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
} // namespace StartScriptNumbers
