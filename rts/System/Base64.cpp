#include "System/Base64.h"

#include <array>

namespace {
constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// 6-bit values by character; -1 for characters outside the alphabet.
constexpr std::array<int8_t, 256> DecodeTable = [] {
	std::array<int8_t, 256> table{};
	table.fill(-1);
	for (size_t i = 0; i < Alphabet.size(); ++i)
		table[static_cast<unsigned char>(Alphabet[i])] = static_cast<int8_t>(i);
	return table;
}();
} // namespace

std::string base64_encode(const unsigned char* bytes, uint32_t length)
{
	std::string text;
	text.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
	uint32_t i = 0;
	for (; i + 3 <= length; i += 3) {
		const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
		for (int shift = 18; shift >= 0; shift -= 6)
			text += Alphabet[(group >> shift) & 63];
	}
	const uint32_t rest = length - i;
	if (rest == 0)
		return text;
	uint32_t group = uint32_t(bytes[i]) << 16;
	if (rest == 2)
		group |= uint32_t(bytes[i + 1]) << 8;
	for (uint32_t k = 0; k <= rest; ++k)
		text += Alphabet[(group >> (18 - 6 * k)) & 63];
	text.append(3 - rest, '=');
	return text;
}

std::string base64_decode(std::string_view text)
{
	std::string bytes;
	bytes.reserve(text.size() / 4 * 3 + 2);
	uint32_t group = 0;
	int count = 0;
	for (const char c : text) {
		const int value = DecodeTable[static_cast<unsigned char>(c)];
		if (value < 0)
			break;
		group = (group << 6) | static_cast<uint32_t>(value);
		if (++count == 4) {
			bytes += static_cast<char>((group >> 16) & 0xFF);
			bytes += static_cast<char>((group >> 8) & 0xFF);
			bytes += static_cast<char>(group & 0xFF);
			group = 0;
			count = 0;
		}
	}
	// a final group of k characters gives k - 1 bytes
	group <<= 6 * (4 - count);
	for (int k = 0; k + 1 < count; ++k)
		bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
	return bytes;
}
