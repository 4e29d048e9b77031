#include "System/Option.h"

#include <cstdio>

std::string option_getDefString(const Option& option)
{
	switch (option.type) {
	case OptionType::Bool:
		return option.boolDef ? "true" : "false";
	case OptionType::List:
		return option.listDef;
	case OptionType::Number: {
		// Every float fits: 39 integer digits at most, the point, six decimals and a sign.
		char buffer[64];
		std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(option.numberDef));
		return buffer;
	}
	case OptionType::String:
		return option.stringDef;
	case OptionType::None:
	case OptionType::Section:
		break;
	}
	return {};
}
