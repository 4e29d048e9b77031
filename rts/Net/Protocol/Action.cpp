#include "Net/Protocol/Action.h"

#include "System/StringUtil.h"

Action::Action(const std::string& line) : rawline(line)
{
	const std::string_view text = (!line.empty() && line.front() == '/') ? std::string_view(line).substr(1) : line;
	constexpr std::string_view Blanks = " \t";

	const size_t wordEnd = text.find_first_of(Blanks);
	command = StringToLower(std::string(text.substr(0, wordEnd)));
	if (wordEnd == std::string_view::npos)
		return;

	const size_t argStart = text.find_first_not_of(Blanks, wordEnd);
	if (argStart != std::string_view::npos)
		extra = text.substr(argStart);
}
