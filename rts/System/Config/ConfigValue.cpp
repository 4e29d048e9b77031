/*
 * Parses and prints setting values without reporting failure: text that starts with no number
 * gives zero, and whatever follows the number is ignored. The integer and bool parsers share one
 * digit scanner and differ in the limit they hand it and in their use of the sign, while floats go
 * through from_chars with an extra step for numbers that do not fit.
 */
#include "System/Config/ConfigValue.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {
bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

struct SDecimalPrefix {
	bool negative = false;
	bool hasDigits = false;
	/// Saturates at `limit`: only whether the number passed it matters.
	uint64_t magnitude = 0;
};

SDecimalPrefix ReadDecimalPrefix(const std::string& text, uint64_t limit)
{
	SDecimalPrefix result;
	size_t i = 0;
	while (i < text.size() && IsBlank(text[i]))
		++i;
	if (i < text.size() && (text[i] == '-' || text[i] == '+'))
		result.negative = (text[i++] == '-');

	for (; i < text.size() && IsDigit(text[i]); ++i) {
		result.hasDigits = true;
		// Clamping at each digit keeps the product within 64 bits, since the limits passed here
		// fit in 32; once reached, the limit holds for the remaining digits.
		result.magnitude = std::min(limit, result.magnitude * 10 + uint64_t(text[i] - '0'));
	}
	return result;
}
/// Tells a float overflow from an underflow for a number text that did not fit.
bool IsOverflow(std::string_view number)
{
	double d = 0.0;
	const auto res = std::from_chars(number.data(), number.data() + number.size(), d, std::chars_format::general);
	if (res.ec == std::errc())
		return d > 1.0;
	// Not even a double holds it: the exponent's sign decides.
	const size_t e = number.find_first_of("eE");
	return e == std::string_view::npos || e + 1 >= number.size() || number[e + 1] != '-';
}
} // namespace

namespace ConfigValueText {
int ParseInt(const std::string& text)
{
	// One more than the largest int, so that "-2147483648" survives; the positive branch lowers
	// 2147483648 to 2147483647.
	constexpr uint64_t MaxMagnitude = uint64_t(std::numeric_limits<int>::max()) + 1;
	const SDecimalPrefix p = ReadDecimalPrefix(text, MaxMagnitude);
	if (!p.hasDigits)
		return 0;
	if (p.negative)
		return int(-int64_t(p.magnitude));
	return int(std::min(p.magnitude, uint64_t(std::numeric_limits<int>::max())));
}

unsigned ParseUnsigned(const std::string& text)
{
	const SDecimalPrefix p = ReadDecimalPrefix(text, std::numeric_limits<unsigned>::max());
	if (!p.hasDigits)
		return 0;
	const unsigned magnitude = unsigned(p.magnitude);
	// Unsigned subtraction wraps, so "-1" gives 4294967295.
	return p.negative ? 0u - magnitude : magnitude;
}

bool ParseBool(const std::string& text)
{
	// A limit of 1 is enough to tell zero from nonzero: "20" saturates at 1, while "0.5" stops at
	// the point with 0 and reads as false.
	const SDecimalPrefix p = ReadDecimalPrefix(text, 1);
	return p.hasDigits && p.magnitude != 0;
}

float ParseFloat(const std::string& text)
{
	size_t i = 0;
	while (i < text.size() && IsBlank(text[i]))
		++i;
	bool negative = false;
	if (i < text.size() && (text[i] == '-' || text[i] == '+'))
		negative = (text[i++] == '-');
	// from_chars would also take "inf" and "nan", which are no decimal numbers.
	if (i == text.size() || !(IsDigit(text[i]) || text[i] == '.'))
		return 0.0f;

	float v = 0.0f;
	const char* first = text.data() + i;
	const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v, std::chars_format::general);
	if (ec == std::errc::result_out_of_range) {
		// "1e50" becomes the largest float and "1e-50" zero; the sign is applied afterwards.
		v = IsOverflow(std::string_view(first, end - first)) ? std::numeric_limits<float>::max() : 0.0f;
	} else if (ec != std::errc()) {
		v = 0.0f;
	}
	return negative ? -v : v;
}

std::string FormatFloat(float value)
{
	char buf[64];
	// Six significant digits hide the widening, so 0.1f prints as "0.1", but 1234567 prints as
	// "1.23457e+06" and reads back as 1234570.
	const auto res = std::to_chars(buf, buf + sizeof(buf), double(value), std::chars_format::general, 6);
	return std::string(buf, res.ptr);
}
} // namespace ConfigValueText
