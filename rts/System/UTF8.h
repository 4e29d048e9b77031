// A lenient UTF-8 decoder that falls back to single bytes, and an encoder.
// Text drawing and input editing walk strings with these. Stateless; any
// thread may call them.
#pragma once

#include <string>
#include <string_view>

namespace utf8 {
/// The code point starting at byte pos, 0 at or past the end (pos unchanged).
/// A byte that starts no complete sequence comes back as itself (one byte);
/// a tab comes back as U+2007. When advance is set, pos moves past the sequence.
char32_t GetNextChar(std::string_view text, int& pos, bool advance);

/// The UTF-8 bytes of codepoint; empty above U+1FFFFF.
std::string FromUnicode(char32_t codepoint);
} // namespace utf8
