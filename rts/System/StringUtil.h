// Small text helpers used across the engine: trimming, stripping, prefix and
// suffix tests, replacement and the permissive reading of switches.
// Stateless free functions; any thread may call them. Not synced state, but
// deterministic, so synced code may use them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Removes trailing, then leading characters that occur in chars.
void StringTrimInPlace(std::string& text, std::string_view chars);
std::string StringTrim(std::string text, std::string_view chars);
/// A copy without any character of chars, wherever it stands.
std::string StringStrip(std::string_view text, std::string_view chars);

/// Case-sensitive; a null prefix gives false, an empty one true.
bool StringStartsWith(std::string_view text, const char* prefix);
bool StringEndsWith(std::string_view text, const char* suffix);

/// Replaces occurrences of from left to right without overlap; replaced text
/// is never searched again. An empty from returns the text unchanged.
std::string StringReplace(std::string_view text, std::string_view from, std::string_view to);

/// ASCII letters A-Z mapped to a-z; every other byte unchanged (the C locale's mapping).
std::string StringToLower(std::string text);

/// False for an empty text and for "0", "f", "n", "no", "off" and "false"
/// (blanks around them and letter case ignored); true for anything else.
bool StringToBool(std::string_view text);

/// An empty text toggles value; otherwise value = StringToBool(text), negated
/// when inverse is set. Switch commands use it so a bare command flips.
void InverseOrSetBool(bool& value, std::string_view text, bool inverse);

/// Text from a peer (a player name, a chat line, a reason) made safe for one log
/// line: control bytes (escape sequences among them), C1 controls, line
/// separators, direction overrides and bytes that are not valid UTF-8 appear
/// as \xNN or \u{NNNN}, a backslash as two; valid UTF-8 is kept. Past maxBytes
/// of output the rest is cut and "..." appended.
std::string EscapeForLog(std::string_view text, size_t maxBytes = 256);
/// Whether the text holds a control character: a byte below 0x20 (tab and line feed
/// too), DEL, or in UTF-8 a C1 control, a line or paragraph separator or a direction mark.
bool HasControlCharacters(std::string_view text);
