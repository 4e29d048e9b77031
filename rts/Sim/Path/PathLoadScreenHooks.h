// Where both path finders' load texts go (creating and writing caches, the node
// layers' threads): the load screen, which the program shell installs while it
// starts. Without one (the simulation's own tests, no load screen up) the
// finders log the text. Any thread: the load screen takes texts from the load
// thread and the main thread alike.
#pragma once

#include "System/InstalledHooks.h"

#include <string>

struct SPathLoadScreenHooks {
	/// Shows the text (in the place of the last one with replaceLast); false when no load screen is up.
	bool (*show)(const std::string& text, bool replaceLast) = [](const std::string&, bool) { return false; };
};
