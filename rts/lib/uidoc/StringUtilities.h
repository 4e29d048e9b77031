// Text helpers of the document library: splitting, trimming, UTF-8 decoding
// and repair, and the escaping of markup text. Pure functions; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

namespace Rml {
namespace StringUtilities {
/// Splits at `delimiter`, trimming whitespace around each item. Empty items are kept
/// unless `ignore_repeated_delimiters`; an empty string gives no items.
void ExpandString(StringList& string_list, const String& string, char delimiter = ',',
				  bool ignore_repeated_delimiters = false);
/// Joins with `delimiter` between the items.
String JoinString(const StringList& string_list, char delimiter = ',');
String StripWhitespace(const String& string);
String ToLower(String string);
bool IsWhitespace(char c);
bool StartsWith(const String& string, const String& start);

/// The replacement character that stands for bytes that are not valid UTF-8.
inline constexpr Character ReplacementCharacter = 0xFFFD;
/// Decodes one character at `pos` and advances it; invalid bytes give the replacement
/// character and advance by one.
Character DecodeUtf8(const String& string, size_t& pos);
void AppendUtf8(String& out, Character c);
/// The text with every invalid UTF-8 sequence replaced by U+FFFD.
String SanitizeUtf8(const String& string);
/// Number of characters (not bytes).
size_t LengthUtf8(const String& string);
/// Byte offset of the character with index `index` (clamped to the end).
size_t Utf8ByteOffset(const String& string, size_t index);

/// A 64-bit hash of the bytes (FNV-1a); names are compared by it before their text.
inline uint64_t HashString(const String& string)
{
	uint64_t h = 1469598103934665603ull;
	for (unsigned char c : string)
		h = (h ^ c) * 1099511628211ull;
	return h;
}
/// The hash of a name of one kind (type, id, class, attribute), kept apart from the others.
inline uint64_t MixHash(uint64_t hash, uint64_t kind)
{
	return (hash ^ (kind * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
}

/// Escapes &, < and > (and " when `quotes`) for writing markup.
String EncodeRml(const String& string, bool quotes = false);
} // namespace StringUtilities
} // namespace Rml
