// The line grammar shared by the menu's layout text and the command-colour
// text: "//" starts a comment, blank lines are skipped, each line is a key
// (its first word, lower-cased) and a value (the rest, trimmed). Pure
// functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace ConfigText {
/// Calls fn(key, value) for every line with both a key and a value, in order.
template <typename Fn> void ForEachSetting(std::string_view text, Fn&& fn);

/// The key and value of one line, empty key when the line has no value.
struct SLine {
	std::string key;
	std::string value;
};
SLine SplitLine(std::string_view line);

/// Leading decimal integer (0 when none), the C `atoi` reading with overflow clamped.
int ReadInt(std::string_view value);
/// Leading finite floating-point number, or false with `out` untouched.
bool ReadFloat(std::string_view value, float& out);
/// Leading integer in C notation (decimal, 0x hexadecimal, leading-0 octal), low 32 bits.
bool ReadCInt(std::string_view value, int& out);
} // namespace ConfigText

template <typename Fn> void ConfigText::ForEachSetting(std::string_view text, Fn&& fn)
{
	size_t pos = 0;
	while (pos < text.size()) {
		size_t end = text.find('\n', pos);
		if (end == std::string_view::npos)
			end = text.size();
		const SLine line = SplitLine(text.substr(pos, end - pos));
		pos = end + 1;
		if (!line.key.empty())
			fn(line.key, line.value);
	}
}
