/*
 * Checks base64_encode and base64_decode against fixed texts and then against each other. Encoding
 * goes through a helper that takes a string, while decoding is called directly. The cases cover
 * padding, input that breaks off or holds foreign characters, and all 256 byte values.
 */
#include "System/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Passes data and size rather than a terminated string, so zero bytes inside the input are encoded
// too.
std::string Encode(const std::string& bytes)
{
	return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}
} // namespace

TEST(Base64, EncodesWithPaddingToWholeGroups)
{
	struct Case {
		std::string bytes;
		std::string text;
		const char* why;
	};
	// Two bytes are 16 bits, cut as 6 + 6 + 4, which gives three characters and one pad. The input
	// with zero bytes needs its explicit length of 3, or the string would end at the first zero.
	const Case cases[] = {
	    {"", "", "empty input gives empty text"},
	    {"abc", "YWJj", "one whole group"},
	    {"ab", "YWI=", "two bytes left: one pad"},
	    {"a", "YQ==", "one byte left: two pads"},
	    {std::string("\0\xff\0", 3), "AP8A", "zero bytes are ordinary bytes"},
	    {"\xfb\xff", "+/8=", "the last two alphabet characters"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Encode(c.bytes), c.text);
		EXPECT_EQ(base64_decode(c.text), c.bytes);
	}
}

TEST(Base64, DecodingStopsQuietlyAtTheFirstForeignCharacter)
{
	struct Case {
		std::string text;
		std::string bytes;
		const char* why;
	};
	// What was read before the stop still yields its whole bytes: "YW" holds 12 bits, so one byte,
	// and "YWJ" holds 18, so two. A single leftover character has only 6 bits and yields none.
	const Case cases[] = {
	    {"YQ", "a", "padding is optional"},
	    {"YWJj YWJj", "abc", "a space ends the input"},
	    {"YWJjY", "abc", "a lone leftover character adds no byte"},
	    {"YW=Jj", "a", "the first pad ends the input"},
	    {"YWJ\xc3\xa9", "ab", "a non-ASCII byte ends the input"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(base64_decode(c.text), c.bytes);
	}
}

TEST(Base64, EveryByteValueRoundTrips)
{
	std::string all;
	for (int i = 0; i < 256; ++i)
		all += static_cast<char>(i);
	// The three lengths leave remainders of 2, 0 and 1 when divided by 3, so each padding case
	// occurs: 254 and 255 bytes give 340 characters, 256 give 344.
	for (size_t n : {size_t(254), size_t(255), size_t(256)}) {
		SCOPED_TRACE(n);
		const std::string text = Encode(all.substr(0, n));
		EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
		EXPECT_EQ(base64_decode(text), all.substr(0, n));
	}
}
