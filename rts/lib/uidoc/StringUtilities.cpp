/*
 * Works on text as raw bytes, with DecodeUtf8 as the single judge of what counts as a character.
 * Sanitizing, counting and offsets all step through it, so they agree on how malformed input is
 * divided. The splitting, trimming and escaping helpers look only for ASCII bytes, which never
 * occur inside a multi-byte UTF-8 sequence.
 */
#include "lib/uidoc/StringUtilities.h"

#include <algorithm>

namespace Rml {
namespace StringUtilities {
bool IsWhitespace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

String StripWhitespace(const String& string)
{
	size_t b = 0, e = string.size();
	while (b < e && IsWhitespace(string[b]))
		++b;
	while (e > b && IsWhitespace(string[e - 1]))
		--e;
	// For text that is all whitespace, `b` has reached `e` and the result is empty.
	return string.substr(b, e - b);
}

void ExpandString(StringList& string_list, const String& string, char delimiter, bool ignore_repeated_delimiters)
{
	string_list.clear();
	if (string.empty())
		return;
	// With a whitespace delimiter the items stay as they are, so splitting at '\n' keeps
	// indentation.
	const bool trim = !IsWhitespace(delimiter);
	size_t start = 0;
	while (true) {
		const size_t end = string.find(delimiter, start);
		String item = string.substr(start, end == String::npos ? String::npos : end - start);
		if (trim)
			item = StripWhitespace(item);
		// The item after the last delimiter counts too: "a," gives "a" and "", or just "a" when
		// empty items are ignored.
		if (!item.empty() || !ignore_repeated_delimiters)
			string_list.push_back(std::move(item));
		if (end == String::npos)
			break;
		start = end + 1;
	}
}

String JoinString(const StringList& string_list, char delimiter)
{
	String out;
	for (size_t i = 0; i < string_list.size(); ++i) {
		if (i)
			out += delimiter;
		out += string_list[i];
	}
	return out;
}

String ToLower(String string)
{
	// Changes only ASCII letters, whatever the locale, so multi-byte characters stay intact.
	for (char& c : string)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return string;
}

bool StartsWith(const String& string, const String& start)
{
	return string.size() >= start.size() && string.compare(0, start.size(), start) == 0;
}

// Needs `pos` inside the string. The lead byte gives the number of continuation bytes and the
// first payload bits; each further byte adds six. C3 A9 starts with 3 and becomes (3 << 6) | 0x29
// = 0xE9.
Character DecodeUtf8(const String& s, size_t& pos)
{
	const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
	const unsigned char b0 = byteAt(pos);
	int extra;
	Character c;
	Character minimum;
	if (b0 < 0x80) {
		++pos;
		return b0;
	} else if ((b0 & 0xE0) == 0xC0) {
		extra = 1, c = b0 & 0x1F, minimum = 0x80;
	} else if ((b0 & 0xF0) == 0xE0) {
		extra = 2, c = b0 & 0x0F, minimum = 0x800;
	} else if ((b0 & 0xF8) == 0xF0) {
		extra = 3, c = b0 & 0x07, minimum = 0x10000;
	} else {
		++pos;
		return ReplacementCharacter;
	}
	if (pos + static_cast<size_t>(extra) >= s.size()) {
		++pos;
		return ReplacementCharacter;
	}
	for (int i = 1; i <= extra; ++i) {
		const unsigned char b = byteAt(pos + i);
		if ((b & 0xC0) != 0x80) {
			// Advancing by one lets decoding resume at the next byte: E2 82 41 yields two
			// replacement characters, then 'A' survives.
			++pos;
			return ReplacementCharacter;
		}
		c = (c << 6) | (b & 0x3F);
	}
	// Overlong forms, surrogates and values past the last code point are not characters.
	if (c < minimum || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
		++pos;
		return ReplacementCharacter;
	}
	pos += extra + 1;
	return c;
}

void AppendUtf8(String& out, Character c)
{
	if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
		c = ReplacementCharacter;
	if (c < 0x80) {
		out += static_cast<char>(c);
	} else if (c < 0x800) {
		out += static_cast<char>(0xC0 | (c >> 6));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else if (c < 0x10000) {
		// For example, U+20AC becomes E2 82 AC.
		out += static_cast<char>(0xE0 | (c >> 12));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	} else {
		out += static_cast<char>(0xF0 | (c >> 18));
		out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (c & 0x3F));
	}
}

String SanitizeUtf8(const String& string)
{
	// The common case, plain ASCII or already valid, keeps its bytes.
	bool valid = true;
	for (size_t pos = 0; pos < string.size() && valid;) {
		const size_t before = pos;
		const Character c = DecodeUtf8(string, pos);
		// A genuine U+FFFD in the text decodes to the same value but advances three bytes, so the
		// step length tells it from a decoding failure.
		if (c == ReplacementCharacter && pos == before + 1 && static_cast<unsigned char>(string[before]) >= 0x80)
			valid = false;
	}
	if (valid)
		return string;
	String out;
	out.reserve(string.size() + 8);
	for (size_t pos = 0; pos < string.size();)
		AppendUtf8(out, DecodeUtf8(string, pos));
	return out;
}

size_t LengthUtf8(const String& string)
{
	size_t n = 0;
	for (size_t pos = 0; pos < string.size(); ++n)
		DecodeUtf8(string, pos);
	return n;
}

// Counts as LengthUtf8 does, an invalid byte being one character. In "aéb", index 2 gives offset
// 3, because é takes two bytes.
size_t Utf8ByteOffset(const String& string, size_t index)
{
	size_t pos = 0;
	for (size_t i = 0; i < index && pos < string.size(); ++i)
		DecodeUtf8(string, pos);
	return pos;
}

String EncodeRml(const String& string, bool quotes)
{
	String out;
	out.reserve(string.size());
	for (char c : string) {
		switch (c) {
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"':
			if (quotes) {
				out += "&quot;";
				break;
			}
			[[fallthrough]];
		default: out += c;
		}
	}
	return out;
}
} // namespace StringUtilities
} // namespace Rml
