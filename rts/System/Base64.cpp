/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters. The decode
 * table is computed at compile time from the same alphabet the encoder indexes, so both directions
 * agree on each value.
 */
#include "System/Base64.h"

#include <array>

const std::string base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {
// 6-bit value of each byte, -1 for bytes outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
	std::array<int8_t, 256> table{};
	for (int8_t& v : table)
		v = -1;
	constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	for (int i = 0; i < 64; ++i)
		table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
	return table;
}
constexpr std::array<int8_t, 256> DecodeTable = MakeDecodeTable();
} // namespace

std::string base64_encode(const unsigned char* bytes, uint32_t length)
{
	std::string out;
	// Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The widening comes
	// first so that the addition cannot wrap.
	out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);

	uint32_t i = 0;
	for (; i + 3 <= length; i += 3) {
		const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
		out += base64_chars[b0 >> 2];
		out += base64_chars[((b0 & 3) << 4) | (b1 >> 4)];
		out += base64_chars[((b1 & 15) << 2) | (b2 >> 6)];
		out += base64_chars[b2 & 63];
	}

	const uint32_t remaining = length - i;
	if (remaining == 0)
		return out;

	// One or two bytes are left, and the missing bits count as zero: the single byte 77 gives
	// values 19 and 16, so "TQ==".
	const unsigned b0 = bytes[i];
	const unsigned b1 = (remaining == 2) ? bytes[i + 1] : 0;
	out += base64_chars[b0 >> 2];
	out += base64_chars[((b0 & 3) << 4) | (b1 >> 4)];
	if (remaining == 2)
		out += base64_chars[(b1 & 15) << 2];
	out.append(3 - remaining, '=');
	return out;
}

std::string base64_decode(const std::string& text)
{
	std::string out;
	// The extra 2 covers the bytes a partial last group can add.
	out.reserve(text.size() / 4 * 3 + 2);

	unsigned group[4];
	unsigned count = 0;
	for (const char c : text) {
		const int value = DecodeTable[static_cast<unsigned char>(c)];
		if (value < 0)
			break;
		group[count++] = static_cast<unsigned>(value);
		if (count < 4)
			continue;
		out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
		out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
		out += static_cast<char>(((group[2] & 3) << 6) | group[3]);
		count = 0;
	}

	// A final group of k characters carries k - 1 whole bytes.
	if (count >= 2)
		out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
	// For "TWE=" the loop stops at "=" with values 19, 22 and 4, which give bytes 77 and 97; the
	// two lowest bits of the third value are dropped.
	if (count == 3)
		out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
	return out;
}
