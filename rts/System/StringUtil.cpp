#include "System/StringUtil.h"

#include <algorithm>

namespace {
bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char LowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
	value = StringToBool(text);
	if (inverse)
		value = !value;
}
