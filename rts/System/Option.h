// One option that a game, map, the engine or an AI offers to lobbies (a bool,
// number, string, list of choices or a section heading) and the text form of
// its default. Plain copyable records owned by whoever holds them; any thread.
// Unsynced. The readers of option files, which run Lua, are in LuaHosting/OptionParser.h.
#pragma once

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

/// Stored as an int: 0 none, 1 bool, 2 list, 3 number, 4 string, 5 section.
enum class OptionType : int {
	None = 0,
	Bool = 1,
	List = 2,
	Number = 3,
	String = 4,
	Section = 5,
};

/// One choice of a list option.
struct OptionListItem {
	std::string key;
	std::string name;
	std::string desc;
};

/// Members a type does not set keep these initial values.
struct Option {
	/// Lower case, unique per options set.
	std::string key;
	/// Lower case.
	std::string scope;
	std::string name;
	std::string desc;
	/// Names the section option this one is grouped under.
	std::string section;
	std::string style;
	/// The type word as read, lower-cased.
	std::string typeStr;
	OptionType type = OptionType::None;

	bool boolDef = false;

	float numberDef = 0.0f;
	float numberMin = 0.0f;
	float numberMax = FLT_MAX;
	float numberStep = 1.0f;

	std::string stringDef;
	int stringMaxLen = INT_MAX;

	/// The key of the default choice; it may name no choice.
	std::string listDef;
	/// In file order.
	std::vector<OptionListItem> list;
};

/// The default as text: "true"/"false", the list default, the number with six decimals
/// (whole, however long), the string default; empty for none and section options.
std::string option_getDefString(const Option& option);
