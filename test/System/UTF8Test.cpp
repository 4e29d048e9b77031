/*
 * Decodes and encodes single code points with GetNextChar and FromUnicode, then joins both in a
 * round trip. Malformed input is expected to yield its first byte as the character and to advance
 * by one, so a reader always gets past bad bytes. Only a position at or beyond the end leaves the
 * position where it is.
 */
#include "System/UTF8.h"

#include <gtest/gtest.h>

#include <string>

TEST(UTF8, GetNextCharDecodesSequencesAndFallsBackToSingleBytes)
{
	struct Case {
		std::string text;
		char32_t expected;
		int advance;
		const char* why;
	};
	// For "\xC3\xA9" the lead byte gives the bits 00011 and the next byte 101001, together 0xE9.
	// The literal "\xE9" "a" is split because a hex escape would otherwise take in the letter a as
	// another digit.
	const Case cases[] = {
	    {"A", U'A', 1, "ASCII"},
	    {"\xC3\xA9", 0xE9, 2, "two-byte sequence"},
	    {"\xE2\x82\xAC", 0x20AC, 3, "three-byte sequence"},
	    {"\xF0\x9F\x98\x80", 0x1F600, 4, "four-byte sequence"},
	    {"\xE9"
	     "a",
	     0xE9, 1, "lead byte without continuation"},
	    {"\xE2\x82", 0xE2, 1, "sequence cut off by the end"},
	    {"\xFF\x80\x80\x80", 0xFF, 1, "0xFF is one byte"},
	    {"\xFE\x80\x80\x80", 0xFE, 1, "more than four leading ones"},
	    {"\x80", 0x80, 1, "stray continuation byte"},
	    {"\t", 0x2007, 1, "tab becomes figure space"},
	    {"\xC0\x80", 0, 2, "overlong form is not rejected"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		int pos = 0;
		EXPECT_EQ(utf8::GetNextChar(c.text, pos, true), c.expected);
		EXPECT_EQ(pos, c.advance);
	}
}

TEST(UTF8, GetNextCharAtTheEndReturnsZeroAndDoesNotMove)
{
	const std::string text = "ab";
	int pos = 2;
	EXPECT_EQ(utf8::GetNextChar(text, pos, true), 0u);
	EXPECT_EQ(pos, 2);
	// A position beyond the end, not just one equal to the size, must also return 0 and stay put.
	pos = 5;
	EXPECT_EQ(utf8::GetNextChar(text, pos, true), 0u);
	EXPECT_EQ(pos, 5);
}

TEST(UTF8, GetNextCharWithoutAdvanceKeepsThePosition)
{
	const std::string text = "x\xC3\xA9";
	int pos = 1;
	EXPECT_EQ(utf8::GetNextChar(text, pos, false), 0xE9u);
	EXPECT_EQ(pos, 1);
}

TEST(UTF8, FromUnicodeEncodesUpToTwentyOneBits)
{
	struct Case {
		char32_t codepoint;
		std::string expected;
	};
	// The rows sit on both sides of the length changes, such as 0x7F and 0x80. Four bytes carry 3
	// + 6 + 6 + 6 = 21 bits, so 0x1FFFFF is the last value that encodes and 0x200000 gives an
	// empty string. The surrogate 0xD800 is encoded like other values.
	const Case cases[] = {
	    {0x41, "A"},
	    {0x7F, "\x7F"},
	    {0x80, "\xC2\x80"},
	    {0x7FF, "\xDF\xBF"},
	    {0x800, "\xE0\xA0\x80"},
	    {0xD800, "\xED\xA0\x80"},
	    {0x2026, "\xE2\x80\xA6"},
	    {0x10000, "\xF0\x90\x80\x80"},
	    {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
	    {0x200000, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(static_cast<uint32_t>(c.codepoint));
		EXPECT_EQ(utf8::FromUnicode(c.codepoint), c.expected);
	}
}

TEST(UTF8, EncodedCodePointsDecodeBack)
{
	const char32_t codepoints[] = {0x24, 0xA2, 0x939, 0x20AC, 0xD55C, 0x10348, 0x10FFFF};
	std::string text;
	for (const char32_t cp : codepoints)
		text += utf8::FromUnicode(cp);
	int pos = 0;
	for (const char32_t cp : codepoints)
		EXPECT_EQ(utf8::GetNextChar(text, pos, true), cp);
	// The sequences are 1, 2, 3, 3, 3, 4 and 4 bytes long, so the position must end at 20. Since
	// they lie back to back, a wrong advance would also upset the characters after it.
	EXPECT_EQ(pos, static_cast<int>(text.size()));
}
