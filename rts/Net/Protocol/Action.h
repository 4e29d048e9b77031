// One parsed text command ("give 5 unit" typed after the "/", a key binding's
// action, a line of a key file): the lower-cased command word and its argument
// text, which NETMSG_CCOMMAND carries, plus the raw line, the key chain it is
// bound to and its binding order, which stay local. A value type; each copy
// belongs to one thread. Unsynced until received as a synced action.
#pragma once

#include "Records/Keys/KeySet.h"

#include <string>

class Action {
public:
	Action() = default;
	/// The first word becomes the command, the rest (from its first non-blank,
	/// cut before "//" and trimmed) the argument text. A leading "/" is the
	/// caller's to drop: here it is part of the command word.
	explicit Action(const std::string& line);

	/// Binding order, given by the key bindings; meaningless for other actions.
	int bindingIndex = 0;
	std::string command;
	std::string extra;
	/// `command` directly followed by `extra`: the identity of an action on one key set.
	std::string line;
	std::string rawline;
	std::string boundWith;
	CKeyChain keyChain;
};
