// One parsed action line ("/give 5 unit" or a key binding's action): the lower-
// cased command word and its argument text, which NETMSG_CCOMMAND carries, plus
// the raw line and the binding it came from, which stay local. A value type;
// each copy belongs to one thread. Unsynced until received as a synced action.
#pragma once

#include <string>

class Action {
public:
	Action() = default;
	/// A leading "/" is dropped; the first word becomes the command, the rest
	/// (after the blanks that follow the word) the argument text.
	explicit Action(const std::string& line);

	std::string command;
	std::string extra;
	std::string rawline;
	std::string boundWith;
};
