/*
 * Decodes and encodes one code point at a time. GetNextChar copies up to four bytes, lets
 * SequenceLength decide how many belong together and joins their payload bits. That length is at
 * least 1, so an advancing caller makes progress from any position inside the text. FromUnicode
 * reverses this except for tabs, which were decoded to U+2007 and encode as three bytes.
 */
#include "System/UTF8.h"

#include <bit>
#include <cstdint>

namespace {
constexpr char32_t Tab = 9;
constexpr char32_t FigureSpace = 0x2007;

bool IsContinuation(uint8_t byte)
{
	return (byte & 0xC0u) == 0x80u;
}

// The sequence length that the lead byte announces, or 1 when the following
// bytes do not back it up; each of the next three bytes counts on its own.
int SequenceLength(const uint8_t (&bytes)[4])
{
	if (bytes[0] == 0xFF)
		return 1;
	const int announced = std::countl_one(bytes[0]);
	if (announced == 0 || announced > 4)
		return 1;
	int found = 1;
	for (int i = 1; i < 4; ++i)
		found += IsContinuation(bytes[i]) ? 1 : 0;
	return (found < announced) ? 1 : announced;
}
} // namespace

namespace utf8 {
char32_t GetNextChar(std::string_view text, int& pos, bool advance)
{
	if (pos < 0 || static_cast<size_t>(pos) >= text.size())
		return 0;

	// Slots past the end stay 0, which is no continuation byte, so a sequence cut off by the end
	// falls back to single bytes: a final E2 82 yields 0xE2 first.
	uint8_t bytes[4] = {};
	for (size_t i = 0; i < 4 && pos + i < text.size(); ++i)
		bytes[i] = static_cast<uint8_t>(text[pos + i]);

	const int length = SequenceLength(bytes);
	char32_t code = bytes[0];
	if (length > 1) {
		// The mask drops the length marker. For E2 82 AC it is 0x0F, which leaves 2; appending six
		// bits twice gives 0x20AC.
		code = bytes[0] & (0x7Fu >> length);
		for (int i = 1; i < length; ++i)
			code = (code << 6) | (bytes[i] & 0x3Fu);
	}
	if (advance)
		pos += length;
	return (code == Tab) ? FigureSpace : code;
}

std::string FromUnicode(char32_t codepoint)
{
	std::string out;
	// Zero lands here too and gives a string of one NUL byte, not an empty one.
	if (codepoint < 0x80) {
		out += static_cast<char>(codepoint);
	} else if (codepoint < 0x800) {
		out += static_cast<char>(0xC0 | (codepoint >> 6));
		out += static_cast<char>(0x80 | (codepoint & 0x3F));
	} else if (codepoint < 0x10000) {
		out += static_cast<char>(0xE0 | (codepoint >> 12));
		out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (codepoint & 0x3F));
	} else if (codepoint <= 0x1FFFFF) {
		out += static_cast<char>(0xF0 | (codepoint >> 18));
		out += static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (codepoint & 0x3F));
	}
	return out;
}
} // namespace utf8
