/*
 * Checks number conversion in both directions: floats to text in automatic, fixed and
 * format-driven forms, and text back to lua_Number. Most tests walk a table of inputs and exact
 * expected results, with a trace naming the failing row. Reading is also compared with a reference
 * built on strtod, over hand-picked edge cases and a repeatable stream of generated numerals.
 */
#include "lib/lua/src/LuaNumText.h"
#include "lib/lua/src/LuaObject.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {
std::string Ftoa(float x, int p)
{
	char buf[64];
	// The filler makes text that lacks its terminating zero show up as stray X characters.
	memset(buf, 'X', sizeof(buf));
	tarnel_lua_ftoa(x, buf, p);
	return buf;
}

// The spec is what would follow the percent sign, such as "8.3f".
std::string Format(float x, const char* spec)
{
	char buf[128];
	tarnel_lua_format(x, spec, buf);
	return buf;
}

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(LuaNumText, AutomaticFormIsShortAndExact)
{
	struct SCase {
		float x;
		const char* text;
	};
	// Neighbouring rows pin where the form changes: 2e-8 is still written out while -1e-8 takes an
	// exponent, and 4294967296 keeps its digits while 1e10 does not. Negative zero loses its sign,
	// and 9.99999e10 rounds up into the next power of ten.
	const SCase cases[] = {
	    {0.1f, "0.1"},
	    {1.0f / 3.0f, "0.33333334"},
	    {3.14159f, "3.14159012"},
	    {123.456f, "123.456001"},
	    {-123.456f, "-123.456"},
	    {123456.79f, "123456.789"},
	    {100.5f, "100.5"},
	    {-0.5f, "-0.5"},
	    {-0.0f, "0"},
	    {10.0f, "10"},
	    {0.000123f, "0.000123"},
	    {2e-8f, "0.00000002"},
	    {1.5e-8f, "0.00000001"},
	    {-1e-8f, "-1.0e-8"},
	    {1.5e-9f, "1.5e-9"},
	    {1e-45f, "1.4013e-45"},
	    {2147483648.0f, "2147483648"},
	    {-2147483648.0f, "-2147483648"},
	    {4294967296.0f, "4294967296"},
	    {1e10f, "1.0e+10"},
	    {2e18f, "2.0e+18"},
	    {1099511627776.0f, "1.0995e+12"},
	    {-3e9f, "-3.0e+9"},
	    {9.99999e10f, "1.0e+11"},
	    {1e38f, "1.0e+38"},
	    {Inf, "inf"},
	    {-Inf, "-inf"},
	    {NaN, "nan"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(Ftoa(c.x, -1), c.text);
	}
}

TEST(LuaNumText, FixedPrecisionKeepsExactlyThatManyDigits)
{
	struct SCase {
		float x;
		int p;
		const char* text;
	};
	// Exact halves round away from zero, unlike the usual printf result: 2.5 with no decimals
	// gives 3, and 0.125 with two gives 0.13. Large values never switch to an exponent here; 1e20f
	// prints the exact value of the nearest float.
	const SCase cases[] = {
	    {3.14159f, 3, "3.142"},
	    {1.5f, 3, "1.500"},
	    {5.0f, 2, "5.00"},
	    {2.5f, 0, "3"},
	    {0.5f, 0, "1"},
	    {0.125f, 2, "0.13"},
	    {0.0625f, 2, "0.06"},
	    {1e10f, 0, "10000000000"},
	    {4611686018427387904.0f, 1, "4611686018427387904.0"},
	    {1e20f, 2, "100000002004087734272.00"},
	    {-1e10f, 1, "-10000000000.0"},
	    {0.001953125f, 9, "0.001953125"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(Ftoa(c.x, c.p), c.text);
	}
}

TEST(LuaNumText, FormatAppliesFlagWidthAndPrecision)
{
	struct SCase {
		float x;
		const char* spec;
		const char* text;
	};
	// The conversion letter does not select a notation: "e" still gives 12345.6777. A minus flag
	// adds no trailing blanks, a zero flag pads with blanks, and a requested precision of 20
	// yields 15 decimals.
	const SCase cases[] = {
	    {3.14159f, "8.3f", "   3.142"},
	    {1.0f, "+.1f", "+1.0"},
	    {-1.0f, "+.1f", "-1.0"},
	    {2.5f, " f", " 2.5"},
	    {3.14159f, "-5.2f", "3.14"},
	    {12345.678f, "e", "12345.6777"},
	    {1e10f, "15g", "        1.0e+10"},
	    {0.1f, ".20f", "0.100000001490116"},
	    {2.5f, ".-1f", "3"},
	    {Inf, "+f", "+inf"},
	    {NaN, "+f", "+nan"},
	    {-0.0f, "+.1f", "0.0"},
	    {0.1f, "", "0.1"},
	    {3.5f, "06.2f", "  3.50"},
	    {-3.5f, "  7.2f", "  -3.50"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.spec);
		EXPECT_EQ(Format(c.x, c.spec), c.text);
	}
}

TEST(LuaNumText, TextToNumberAcceptsNumeralsOnly)
{
	struct SCase {
		const char* text;
		bool ok;
		float value;
	};
	// Values beyond the float range are accepted, becoming infinity or zero, whereas an unfinished
	// exponent or trailing letters are refused.
	const SCase cases[] = {
	    {"0x10", true, 16.0f}, {" 12 ", true, 12.0f}, {"1e39", true, Inf},     {"1e", false, 0.0f},  {"", false, 0.0f},
	    {"0x", false, 0.0f},   {"0.1", true, 0.1f},   {"1.5e-50", true, 0.0f}, {"12a", false, 0.0f},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.text);
		lua_Number n = -1.0f;
		EXPECT_EQ(luaO_str2d(c.text, &n) != 0, c.ok);
		if (c.ok) {
			EXPECT_EQ(n, c.value);
		}
	}
	lua_Number n = 0.0f;
	EXPECT_TRUE(luaO_str2d("nan", &n));
	// NaN never equals itself, so it can't be a row in the table above.
	EXPECT_TRUE(std::isnan(n));
}

// Decimal numerals are read without strtod where their digits and power of ten are exact
// in a double: every such text must give strtod's number, bit for bit, and strtod's verdict.
TEST(LuaNumText, TextToNumberMatchesStrtodOnEveryNumeral)
{
	// Accepts a text only if everything but trailing blanks is consumed. When strtod stops at an
	// x, the whole text is read again as hexadecimal.
	const auto reference = [](const char* s, lua_Number* result) {
		char* end;
		*result = static_cast<lua_Number>(strtod(s, &end));
		if (end == s)
			return false;
		if (*end == 'x' || *end == 'X')
			*result = static_cast<lua_Number>(strtoul(s, &end, 16));
		while (isspace(static_cast<unsigned char>(*end)))
			end++;
		return *end == '\0';
	};
	const auto check = [&](const std::string& text) {
		lua_Number got = 0.0f;
		lua_Number want = 0.0f;
		const bool gotOk = luaO_str2d(text.c_str(), &got) != 0;
		const bool wantOk = reference(text.c_str(), &want);
		// A failed assertion only leaves this lambda, so the remaining texts are still checked.
		ASSERT_EQ(gotOk, wantOk) << '"' << text << '"';
		if (wantOk) {
			uint32_t a, b;
			// Comparing bits tells -0 from 0 and lets equal NaNs match, which float comparison
			// would not.
			memcpy(&a, &got, sizeof(a));
			memcpy(&b, &want, sizeof(b));
			ASSERT_EQ(a, b) << '"' << text << '"';
		}
	};
	// the edges of the grammar and of exactness
	for (const char* text :
	     {"0", "-0", "+0", "-0.0e5", ".5", "5.", ".", "-.", "+", "-", "e5", "1e", "1e+", "1e-", "1e5x", "1.2.3",
	      " \t\n12\v\f\r ", "12 x", "00000000000000000000001", "123456789012345", "1234567890123456",
	      "9007199254740993", "0.000000000000000000000001", "1e22", "1e23", "1e-22", "1e-23", "123456789012345e7",
	      "3.4028235e38", "3.4028236e38", "1e39", "1.4e-45", "7e-46", "16777217", "16777219", "0.1", "0.3",
	      "2.5e-3", "0x1A", "0X1a", "1e0000000000000005", "inf", "-nan", "1_0"})
		check(text);
	// numerals of every shape: digits around a point, an exponent, signs and blanks
	uint32_t seed = 12345;
	// Returns a value from 0 to n - 1. The low eight bits are dropped because they repeat after
	// short periods in a generator that wraps at a power of two.
	const auto next = [&](uint32_t n) {
		seed = seed * 1664525u + 1013904223u;
		return (seed >> 8) % n;
	};
	for (int k = 0; k < 200000; k++) {
		std::string text;
		if (next(8) == 0)
			text += ' ';
		if (next(3) == 0)
			text += "+-"[next(2)];
		// Up to 11 digits on each side of the point give as many as 22, more than a double can
		// hold exactly. Zero digits are possible too, so malformed texts such as a lone point or a
		// bare exponent are also tried.
		const uint32_t intDigits = next(12);
		for (uint32_t d = 0; d < intDigits; d++)
			text += static_cast<char>('0' + next(10));
		if (next(2) == 0) {
			text += '.';
			const uint32_t fracDigits = next(12);
			for (uint32_t d = 0; d < fracDigits; d++)
				text += static_cast<char>('0' + next(10));
		}
		if (next(3) == 0) {
			text += "eE"[next(2)];
			if (next(2) == 0)
				text += "+-"[next(2)];
			text += std::to_string(next(50));
		}
		if (next(8) == 0)
			text += ' ';
		check(text);
	}
}

// Positive infinity carries a plus sign through this macro, while tarnel_lua_ftoa writes plain
// "inf".
TEST(LuaNumText, VmConversionSignsInfinities)
{
	char buf[32];
	lua_number2str(buf, Inf);
	EXPECT_STREQ(buf, "+inf");
	lua_number2str(buf, -Inf);
	EXPECT_STREQ(buf, "-inf");
	lua_number2str(buf, NaN);
	EXPECT_STREQ(buf, "nan");
	lua_number2str(buf, 0.1f);
	EXPECT_STREQ(buf, "0.1");
}
