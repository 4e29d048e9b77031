// The local player's selection as the simulation sees it: whether the list of
// commands the selected units offer must be rebuilt. The selection panels
// read and clear the flag. One instance. Main thread only.
#pragma once

#include "Sim/Units/Unit.h"

class CSelectedUnitsHandler {
public:
	/// Marks the available commands as changed when the unit is null or selected.
	void PossibleCommandChange(const CUnit* sender)
	{
		if (sender == nullptr || sender->isSelected)
			possibleCommandsChanged = true;
	}

	bool possibleCommandsChanged = true;
};

inline CSelectedUnitsHandler selectedUnitsHandler;
