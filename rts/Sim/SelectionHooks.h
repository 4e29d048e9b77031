// What command AIs tell the local selection: a unit's command list changed, so
// the list of commands the selection offers may need rebuilding. The selection
// belongs to the interface, above the simulation; the player library, which
// keeps the players' selections, installs this while the program starts
// (PlayerHandler.cpp). Until then nothing is flagged. Main thread only.
#pragma once

#include "System/InstalledHooks.h"

class CUnit;

struct SSelectionHooks {
	/// Null stands for any unit.
	void (*possibleCommandChange)(const CUnit* unit) = [](const CUnit*) {};
};
