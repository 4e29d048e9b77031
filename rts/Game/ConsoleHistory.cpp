/*
 * Keeps the entered lines and steps a position through them. PrevLine and NextLine split the
 * destination prefix from the edited text, store unsaved text through AddLineRaw, move the
 * position and put the prefix back before the recalled line. A position equal to the number of
 * lines means a new line is being typed.
 */
#include "Game/ConsoleHistory.h"

#include <utility>

CConsoleHistory gameConsoleHistory;

namespace {
/// (prefix, message): the destination's two bytes, or nothing, and the rest.
std::pair<std::string, std::string> SplitPrefix(const std::string& text)
{
	if (!HasChatDestinationPrefix(text))
		return {std::string(), text};
	return {text.substr(0, 2), text.substr(2)};
}
} // namespace

bool HasChatDestinationPrefix(const std::string& text)
{
	if (text.size() < 2 || text[1] != ':')
		return false;
	const char c = text[0];
	return c == 'a' || c == 'A' || c == 's' || c == 'S';
}

void CConsoleHistory::Init()
{
	lines.clear();
	lines.emplace_back();
	position = lines.size();
}

bool CConsoleHistory::AddLineRaw(const std::string& line)
{
	if (line.empty())
		return false;
	// Only a repeat of the newest line is refused; an older equal line may stand twice.
	if (!lines.empty() && lines.back() == line)
		return false;
	if (lines.size() >= MaxLines)
		lines.pop_front();
	lines.push_back(line);
	return true;
}

bool CConsoleHistory::AddLine(const std::string& line)
{
	if (line.empty())
		return false;
	const std::string message = SplitPrefix(line).second;
	if (message.empty())
		return false;
	return AddLineRaw(message);
}

std::string CConsoleHistory::PrevLine(const std::string& current)
{
	const auto [prefix, message] = SplitPrefix(current);
	if (lines.empty())
		return prefix;

	if (position == 0) {
		if (lines.front() != message && !message.empty())
			AddLineRaw(message);
		position = 0;
		return prefix;
	}
	// Typed or edited text is kept at the end rather than lost.
	if (position >= lines.size() || lines[position] != message) {
		if (!message.empty())
			AddLineRaw(message);
		if (position == 0)
			return prefix;
	}
	// With lines "" and "gg", position 2 and "a:hi" typed, "hi" is stored third and the step to 1
	// returns "a:gg".
	--position;
	return prefix + lines[position];
}

std::string CConsoleHistory::NextLine(const std::string& current)
{
	const auto [prefix, message] = SplitPrefix(current);
	if (position >= lines.size()) {
		if (!message.empty())
			AddLineRaw(message);
		position = lines.size();
		return prefix;
	}
	if (lines[position] != message && !message.empty()) {
		// Taken before the append, which changes the size.
		const bool wasLast = position + 1 == lines.size();
		if (AddLineRaw(message) && wasLast) {
			position = lines.size();
			return prefix;
		}
	}
	++position;
	if (position >= lines.size())
		return prefix;
	return prefix + lines[position];
}
