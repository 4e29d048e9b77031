/*
 * Splits a text line into a lower-cased command word and its trimmed argument text, keeping the
 * raw input.
 */
#include "Net/Protocol/Action.h"

#include "System/StringUtil.h"

#include <string_view>

Action::Action(const std::string& input) : rawline(input)
{
	constexpr std::string_view Blanks = " \t";
	const std::string_view text = input;

	const size_t wordStart = text.find_first_not_of(Blanks);
	// Blank input leaves everything but rawline empty.
	if (wordStart == std::string_view::npos)
		return;
	const size_t wordEnd = text.find_first_of(Blanks, wordStart);
	command = StringToLower(std::string(text.substr(wordStart, wordEnd - wordStart)));

	if (wordEnd != std::string_view::npos) {
		const size_t argStart = text.find_first_not_of(Blanks, wordEnd);
		if (argStart != std::string_view::npos) {
			std::string_view rest = text.substr(argStart);
			// Without "//" find gives npos and the whole rest stays. "Give 5 unit // x" yields
			// "give" and "5 unit".
			rest = rest.substr(0, rest.find("//"));
			// Only ASCII white space: bytes of 128 and above are text.
			const size_t last = rest.find_last_not_of(" \t\n\v\f\r");
			extra = std::string(rest.substr(0, (last == std::string_view::npos) ? 0 : last + 1));
		}
	}
	line = command + extra;
}
