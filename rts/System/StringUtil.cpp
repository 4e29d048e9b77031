/*
 * Edits and tests text byte by byte, and escapes or detects characters that could disturb a log
 * line. Letter case and blanks are handled for ASCII alone, without the locale. EscapeForLog and
 * HasControlCharacters share DecodeUtf8 and IsFormatControl, so they agree on which code points
 * beyond ASCII are controls; a decoded length of 0 tells both that the bytes at that position are
 * malformed.
 */
#include "System/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <utility>

namespace {
bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char LowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The code point of the well-formed UTF-8 sequence at pos and its length in
/// bytes; length 0 for a malformed, overlong, surrogate or out-of-range one.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text, size_t pos)
{
	// Plain char may be signed, so without the cast bytes from 0x80 up could compare as negative.
	const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
	const unsigned char lead = byte(0);
	size_t length = 0;
	char32_t cp = 0;
	char32_t minimum = 0;
	// C0 and C1 could only start overlong forms, and F5 and above would exceed 0x10FFFF, so these
	// leads keep length 0.
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		cp = lead & 0x1F;
		minimum = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		cp = lead & 0x0F;
		minimum = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		cp = lead & 0x07;
		minimum = 0x10000;
	}
	// Must precede the loop below, which reads length bytes without checking the end of the text.
	if (length == 0 || pos + length > text.size())
		return {0, 0};
	for (size_t i = 1; i < length; ++i) {
		if ((byte(i) & 0xC0) != 0x80)
			return {0, 0};
		cp = (cp << 6) | (byte(i) & 0x3F);
	}
	// The minimum catches overlong forms that the lead byte lets through: E0 80 80 decodes to 0,
	// below 0x800.
	if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
		return {0, 0};
	return {cp, length};
}

/// Code points that steer a terminal or reorder a line rather than show a glyph.
bool IsFormatControl(char32_t cp)
{
	return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
	       (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0xFEFF;
}
} // namespace

void StringTrimInPlace(std::string& text, std::string_view chars)
{
	if (chars.empty())
		return;
	const size_t last = text.find_last_not_of(chars);
	if (last == std::string::npos) {
		text.clear();
		return;
	}
	// The tail goes first, so the erase at the front has fewer bytes to move. A kept character
	// exists here, so the second search succeeds.
	text.erase(last + 1);
	text.erase(0, text.find_first_not_of(chars));
}

std::string StringTrim(std::string text, std::string_view chars)
{
	StringTrimInPlace(text, chars);
	return text;
}

std::string StringStrip(std::string_view text, std::string_view chars)
{
	std::string out;
	out.reserve(text.size());
	for (const char c : text) {
		if (chars.find(c) == std::string_view::npos)
			out.push_back(c);
	}
	return out;
}

bool StringStartsWith(std::string_view text, const char* prefix)
{
	return prefix != nullptr && text.starts_with(prefix);
}

bool StringEndsWith(std::string_view text, const char* suffix)
{
	return suffix != nullptr && text.ends_with(suffix);
}

std::string StringReplace(std::string_view text, std::string_view from, std::string_view to)
{
	// An empty search text would match everywhere and never advance.
	if (from.empty())
		return std::string(text);

	std::string out;
	out.reserve(text.size());
	size_t pos = 0;
	for (size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
		out.append(text.substr(pos, hit - pos));
		out.append(to);
		// Continuing behind the match keeps matches from overlapping: replacing "aa" by "b" in
		// "aaa" gives "ba".
		pos = hit + from.size();
	}
	out.append(text.substr(pos));
	return out;
}

std::string StringToLower(std::string text)
{
	for (char& c : text) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return text;
}

bool StringToBool(std::string_view text)
{
	while (!text.empty() && IsBlank(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && IsBlank(text.back()))
		text.remove_suffix(1);

	std::string lower(text);
	std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);

	constexpr std::string_view falseWords[] = {"", "0", "f", "n", "no", "off", "false"};
	return std::find(std::begin(falseWords), std::end(falseWords), lower) == std::end(falseWords);
}

void InverseOrSetBool(bool& value, std::string_view text, bool inverse)
{
	if (text.empty()) {
		value = !value;
		return;
	}
	// Text made only of blanks is not empty, so it sets the value instead of toggling it.
	value = StringToBool(text);
	if (inverse)
		value = !value;
}

std::string EscapeForLog(std::string_view text, size_t maxBytes)
{
	std::string out;
	out.reserve(std::min(text.size(), maxBytes) + 8);
	size_t pos = 0;
	while (pos < text.size()) {
		// The limit is tested between characters, so no escape or UTF-8 sequence is cut in half.
		// The result can therefore exceed maxBytes by up to 7 bytes plus the dots.
		if (out.size() >= maxBytes) {
			out += "...";
			break;
		}
		const unsigned char c = static_cast<unsigned char>(text[pos]);
		// Doubling the backslash keeps a typed \x1b distinguishable from an escaped control byte.
		if (c == '\\') {
			out += "\\\\";
			++pos;
			continue;
		}
		if (c >= 0x20 && c < 0x7F) {
			out += static_cast<char>(c);
			++pos;
			continue;
		}
		const auto [cp, length] = (c < 0x80) ? std::pair<char32_t, size_t>{0, 0} : DecodeUtf8(text, pos);
		if (length == 0) {
			// Only one byte is consumed, so decoding resumes right behind it: the bytes E2 28 A1
			// come out as \xe2(\xa1.
			out += fmt::format("\\x{:02x}", c);
			++pos;
		} else if (IsFormatControl(cp)) {
			out += fmt::format("\\u{{{:04X}}}", static_cast<uint32_t>(cp));
			pos += length;
		} else {
			out.append(text.substr(pos, length));
			pos += length;
		}
	}
	return out;
}

bool HasControlCharacters(std::string_view text)
{
	for (size_t pos = 0; pos < text.size();) {
		const auto c = static_cast<unsigned char>(text[pos]);
		if (c < 0x20 || c == 0x7F)
			return true;
		if (c < 0x80) {
			++pos;
			continue;
		}
		const auto [cp, length] = DecodeUtf8(text, pos);
		if (length > 0 && IsFormatControl(cp))
			return true;
		// A malformed byte counts as length 1, so the loop advances and still sees a control byte
		// that interrupts a sequence, such as 0A after E2.
		pos += std::max<size_t>(length, 1);
	}
	return false;
}
