// Test helper: replaces the varying time part "[t=HH:MM:SS.uuuuuu]" of log
// lines with "[T]" so that the rest can be compared exactly. Pure functions.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

/// Whether `text` is exactly a time part such as "[t=00:01:02.000345]" (hours may have more digits).
inline bool IsTimePart(std::string_view text)
{
	if (text.size() < 19 || text.substr(0, 3) != "[t=" || text.back() != ']')
		return false;
	const std::string_view body = text.substr(3, text.size() - 4);
	const std::string_view tail = body.substr(body.size() - 13); // ":MM:SS.uuuuuu"
	const std::string_view hours = body.substr(0, body.size() - 13);
	const std::string_view pattern = ":00:00.000000";
	for (size_t i = 0; i < tail.size(); ++i) {
		const bool digit = std::isdigit(static_cast<unsigned char>(tail[i])) != 0;
		if ((pattern[i] == '0') != digit || (!digit && tail[i] != pattern[i]))
			return false;
	}
	for (const char c : hours) {
		if (std::isdigit(static_cast<unsigned char>(c)) == 0)
			return false;
	}
	return hours.size() >= 2;
}

/// Every time part of `text` becomes "[T]"; anything that only looks like one stays.
inline std::string MaskTime(std::string_view text)
{
	std::string out;
	size_t pos = 0;
	while (pos < text.size()) {
		const size_t start = text.find("[t=", pos);
		const size_t end = (start == std::string_view::npos) ? start : text.find(']', start);
		if (end == std::string_view::npos) {
			out.append(text.substr(pos));
			break;
		}
		out.append(text.substr(pos, start - pos));
		const std::string_view part = text.substr(start, end - start + 1);
		out.append(IsTimePart(part) ? std::string_view("[T]") : part);
		pos = end + 1;
	}
	return out;
}
