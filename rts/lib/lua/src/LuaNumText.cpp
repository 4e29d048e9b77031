// Number text of the engine: short, deterministic decimal forms of floats,
// and text-to-number conversion for the lexer and coercions.
#include "lib/lua/src/LuaNumText.h"

#include "lib/lua/src/LuaObject.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr double PowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
constexpr double Two62 = 4611686018427387904.0;
constexpr double Two63 = 9223372036854775808.0;

/// Writes v in decimal, at least `width` digits with leading zeros, and a zero byte after
/// them, as printf's "%0*" PRIu64 does; returns the end (at the zero byte). Every number
/// turned to text comes here: printf's reading of its format costs more than the digits.
char* WriteUnsigned(char* out, uint64_t v, int width = 1)
{
	char digits[20]; // 2^64 has 20 digits
	char* d = digits + sizeof(digits);
	do {
		*--d = static_cast<char>('0' + v % 10);
		v /= 10;
	} while (v != 0);
	const int count = static_cast<int>(digits + sizeof(digits) - d);
	if (width > count) {
		memset(out, '0', static_cast<size_t>(width - count));
		out += width - count;
	}
	memcpy(out, d, static_cast<size_t>(count));
	out += count;
	*out = '\0';
	return out;
}

/// Writes v in decimal, as printf's "%d" or "%" PRId64 does; returns the end.
char* WriteSigned(char* out, int64_t v)
{
	if (v < 0) {
		*out++ = '-';
		return WriteUnsigned(out, 0 - static_cast<uint64_t>(v));
	}
	return WriteUnsigned(out, static_cast<uint64_t>(v));
}

/// std::pow(0.1f, nd), the float tenth taken as a double, for the rounding threshold of nd
/// fraction digits: the same calls' values, made once for the digit counts formats ask for.
double TenthPower(int nd)
{
	constexpr int Kept = 16;
	static const auto powers = [] {
		std::array<double, Kept> t{};
		for (int k = 0; k < Kept; k++)
			t[k] = std::pow(static_cast<double>(0.1f), k);
		return t;
	}();
	return (nd >= 0 && nd < Kept) ? powers[nd] : std::pow(static_cast<double>(0.1f), nd);
}

int DecimalDigits(uint64_t v)
{
	int n = 1;
	while (v >= 10) {
		v /= 10;
		n++;
	}
	return n;
}

int DecimalExponent(float x)
{
	if (x >= 1.0f && static_cast<double>(x) < Two62)
		return DecimalDigits(static_cast<uint64_t>(x)) - 1;
	return static_cast<int>(std::floor(log10f(x)));
}

/// Writes the fraction digits of fr, then drops trailing zeros down to `keep` digits.
char* WriteFraction(char* out, float fr, int nd2, int keep)
{
	const double scale = (nd2 <= 10) ? PowersOfTen[nd2] : std::pow(10.0, nd2);
	const uint64_t q = static_cast<uint64_t>(scale * static_cast<double>(fr) + 0.5);
	out = WriteUnsigned(out, q, nd2);
	int digits = nd2;
	while (digits > keep && out[-1] == '0') {
		*--out = '\0';
		digits--;
	}
	return out;
}

struct SSplit {
	float ip;
	float fr;
	int nd;
};

SSplit Split(float v, int nd)
{
	SSplit s;
	s.fr = modff(v, &s.ip);
	s.nd = nd;
	return s;
}
} // namespace

namespace {
/// tarnel_lua_ftoa, returning the end of the text (at its zero byte).
char* WriteFloat(float x, char* buf, int p)
{
	char* out = buf;
	if (x >= -2147483648.0f && x < 2147483648.0f && x == static_cast<float>(static_cast<int>(x))) {
		out = WriteSigned(out, static_cast<int>(x));
		if (p > 0) {
			*out++ = '.';
			memset(out, '0', static_cast<size_t>(p));
			out += p;
			*out = '\0';
		}
		return out;
	}
	int width = 10;
	if (std::signbit(x)) {
		*out++ = '-';
		x = -x;
		width = 9; // the sign takes one character of the budget
	}
	if (std::isinf(x) || std::isnan(x)) {
		strcpy(out, std::isinf(x) ? "inf" : "nan");
		return out + 3;
	}
	const int e = DecimalExponent(x);
	const bool expForm = (p == -1) && ((e >= 0 && e >= width) || (e < 0 && 2 - e > width));
	SSplit s;
	if (expForm) {
		width -= 4;
		const float m = static_cast<float>(std::pow(10.0, -e) * static_cast<double>(x));
		s = Split(m, std::max(0, width - 2));
	} else if (p >= 0) {
		s = Split(x, p);
	} else {
		s = Split(x, (e >= 0) ? std::max(0, width - (e + 2)) : std::max(0, width - 2));
	}
	const float threshold = static_cast<float>(1.0 - 0.5 * TenthPower(s.nd));
	int carry = 0;
	if (s.fr >= threshold) {
		carry = 1;
		s.fr = 0.0f;
	}
	char* intStart = out;
	if (static_cast<double>(s.ip) < Two63)
		out = WriteSigned(out, static_cast<int64_t>(s.ip) + carry);
	else
		out += sprintf(out, "%1.0f", static_cast<double>(s.ip + static_cast<float>(carry)));
	const int n = static_cast<int>(out - intStart);
	const int keep = std::max(p, 1);
	int exponent = e;
	if (!expForm) {
		if (p > 0) {
			*out++ = '.';
			out = WriteFraction(out, s.fr, p, keep);
		} else if (p == -1 && width - n > 1 && s.fr != 0.0f) {
			*out++ = '.';
			out = WriteFraction(out, s.fr, width - n - 1, keep);
		}
		*out = '\0';
		return out;
	}
	if (n == 2) {
		// the mantissa rounded up to 10: shift the point instead of printing "10."
		exponent++;
		intStart[1] = '.';
		out = WriteFraction(out, s.fr, width - 2, keep);
	} else if (width - n > 1) {
		*out++ = '.';
		out = WriteFraction(out, s.fr, width - n - 1, keep);
	}
	return out + sprintf(out, "e%+02d", exponent);
}

/// atoi of a format spec's width or precision (at most two digits, after blanks and a
/// sign, as atoi reads them).
int SpecNumber(const char* s)
{
	while (isspace(static_cast<unsigned char>(*s)))
		s++;
	const bool negative = (*s == '-');
	if (*s == '-' || *s == '+')
		s++;
	int v = 0;
	for (; *s >= '0' && *s <= '9'; s++)
		v = v * 10 + (*s - '0');
	return negative ? -v : v;
}
} // namespace

int tarnel_lua_ftoa(float x, char* buf, int p)
{
	WriteFloat(x, buf, p);
	return 0;
}

void tarnel_lua_format(float x, const char* spec, char* out)
{
	if (*spec == '\0') {
		tarnel_lua_ftoa(x, out, -1);
		return;
	}
	char text[128];
	char* t = text;
	if (*spec == ' ' || *spec == '+') {
		if (!std::signbit(x))
			*t++ = *spec;
		spec++;
	}
	const int width = SpecNumber(spec);
	int precision = -1;
	if (const char* dot = strchr(spec, '.'); dot != nullptr)
		precision = std::clamp(SpecNumber(dot + 1), 0, 15);
	const int len = static_cast<int>(WriteFloat(x, t, precision) - text);
	if (width > len) {
		memset(out, ' ', static_cast<size_t>(width - len));
		out += width - len;
	}
	strcpy(out, text);
}

size_t lua_number2str(char* buf, lua_Number n)
{
	if (n >= -2147483648.0f && n < 2147483648.0f && n == static_cast<float>(static_cast<int>(n))) {
		// the integral numbers, most of all: the digits tarnel_lua_ftoa's "%d" writes, with
		// the length known, so that no one scans the text right after it was stored
		const int v = static_cast<int>(n);
		unsigned int m = (v < 0) ? 0u - static_cast<unsigned int>(v) : static_cast<unsigned int>(v);
		char digits[10];
		char* d = digits + sizeof(digits);
		do {
			*--d = static_cast<char>('0' + m % 10);
			m /= 10;
		} while (m != 0);
		char* out = buf;
		if (v < 0)
			*out++ = '-';
		const size_t count = static_cast<size_t>(digits + sizeof(digits) - d);
		memcpy(out, d, count);
		out[count] = '\0';
		return static_cast<size_t>(out - buf) + count;
	}
	if (std::isnan(n))
		strcpy(buf, "nan");
	else if (std::isinf(n))
		strcpy(buf, (n > 0) ? "+inf" : "-inf");
	else
		return static_cast<size_t>(WriteFloat(n, buf, -1) - buf);
	return strlen(buf);
}

namespace {
/// Every power of ten a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// strtod's value of a plain decimal numeral (blanks, a sign, digits with at most one point
/// and an exponent, blanks) whose digits make an integer below 2^53 and whose power of ten
/// a double holds: that integer and that power are exact, and one multiplication or
/// division of exact doubles is rounded correctly, as strtod rounds. False for everything
/// else, which strtod reads.
bool PlainDecimal(const char* s, double* result)
{
	while (isspace(static_cast<unsigned char>(*s)))
		s++;
	const bool negative = (*s == '-');
	if (*s == '-' || *s == '+')
		s++;
	uint64_t digits = 0;
	int count = 0;    // digits taken, leading zeros aside
	int fraction = 0; // of them after the point
	bool any = false;
	for (; *s >= '0' && *s <= '9'; s++, any = true) {
		if (digits != 0 || *s != '0') {
			if (++count > 15)
				return false;
			digits = digits * 10 + static_cast<uint64_t>(*s - '0');
		}
	}
	if (*s == '.') {
		for (s++; *s >= '0' && *s <= '9'; s++, any = true) {
			fraction++;
			if (digits != 0 || *s != '0') {
				if (++count > 15)
					return false;
			}
			digits = digits * 10 + static_cast<uint64_t>(*s - '0');
		}
	}
	if (!any || fraction > 22)
		return false;
	int exponent = 0;
	if (*s == 'e' || *s == 'E') {
		s++;
		const bool down = (*s == '-');
		if (*s == '-' || *s == '+')
			s++;
		if (*s < '0' || *s > '9')
			return false; // strtod stops before the 'e': left to it
		for (; *s >= '0' && *s <= '9'; s++) {
			if (exponent > 100)
				return false;
			exponent = exponent * 10 + (*s - '0');
		}
		if (down)
			exponent = -exponent;
	}
	while (isspace(static_cast<unsigned char>(*s)))
		s++;
	if (*s != '\0')
		return false;
	exponent -= fraction;
	if (exponent < -22 || exponent > 22)
		return false;
	double d = static_cast<double>(digits); // below 10^15 < 2^53: exact
	d = (exponent >= 0) ? d * ExactPowersOfTen[exponent] : d / ExactPowersOfTen[-exponent];
	*result = negative ? -d : d;
	return true;
}
} // namespace

int luaO_str2d(const char* s, lua_Number* result)
{
	double plain;
	if (PlainDecimal(s, &plain)) {
		*result = static_cast<lua_Number>(plain);
		return 1;
	}
	char* endptr;
	*result = static_cast<lua_Number>(strtod(s, &endptr));
	if (endptr == s)
		return 0;
	if (*endptr == 'x' || *endptr == 'X')
		*result = static_cast<lua_Number>(strtoul(s, &endptr, 16));
	if (*endptr == '\0')
		return 1;
	while (isspace(static_cast<unsigned char>(*endptr)))
		endptr++;
	return (*endptr == '\0') ? 1 : 0;
}
