/*
 * Cuts one line of settings text into key and value and turns value text into numbers; the readers
 * take a leading number, ignore what follows it and keep nothing between calls.
 */
#include "Interface/UI/ConfigTextLines.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
// Holds '\r', so text with CRLF line ends leaves no stray character at the end of a value.
constexpr std::string_view Blanks = " \t\r\v\f";

std::string_view Trim(std::string_view s)
{
	const size_t b = s.find_first_not_of(Blanks);
	if (b == std::string_view::npos)
		return {};
	const size_t e = s.find_last_not_of(Blanks);
	return s.substr(b, e - b + 1);
}
} // namespace

ConfigText::SLine ConfigText::SplitLine(std::string_view line)
{
	// The comment is cut first, so "Size 5 // wide" gives key "size" and value "5", while "Size //
	// 5" has no value and gives the empty result.
	if (const size_t c = line.find("//"); c != std::string_view::npos)
		line = line.substr(0, c);
	line = Trim(line);
	const size_t sep = line.find_first_of(Blanks);
	if (sep == std::string_view::npos)
		return {};
	const std::string_view value = Trim(line.substr(sep));
	if (value.empty())
		return {};
	SLine out{std::string(line.substr(0, sep)), std::string(value)};
	for (char& c : out.key)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return out;
}

int ConfigText::ReadInt(std::string_view value)
{
	const std::string s(value);
	const long long v = std::strtoll(s.c_str(), nullptr, 10);
	// strtoll itself saturates at the long long limits, so even longer numbers end at INT_MAX or
	// INT_MIN.
	if (v > INT_MAX)
		return INT_MAX;
	if (v < INT_MIN)
		return INT_MIN;
	return static_cast<int>(v);
}

bool ConfigText::ReadFloat(std::string_view value, float& out)
{
	const std::string s(value);
	char* end = nullptr;
	const float v = std::strtof(s.c_str(), &end);
	// Infinities and NaNs would poison every rectangle or width derived from them.
	if (end == s.c_str() || !std::isfinite(v))
		return false;
	out = v;
	return true;
}

bool ConfigText::ReadCInt(std::string_view value, int& out)
{
	const std::string s(value);
	char* end = nullptr;
	// strtoull wraps a negative text itself; strtoll would clamp 0xffffffff-style patterns.
	const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
	if (end == s.c_str())
		return false;
	// Keeping the low 32 bits turns both "0xffffffff" and "-1" into -1.
	out = static_cast<int>(static_cast<uint32_t>(v));
	return true;
}
