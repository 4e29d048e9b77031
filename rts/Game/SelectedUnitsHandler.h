// The selections as the simulation and the players see them: whether the list of
// commands the selected units offer must be rebuilt (the selection panels read
// and clear the flag), the local selection, and every player's network
// selection (the unit ids it last sent), one list per player number. One
// instance. Main thread only.
#pragma once

#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

#include <vector>

class CSelectedUnitsHandler {
public:
	/// Marks the available commands as changed when the unit is null or selected.
	void PossibleCommandChange(const CUnit* sender)
	{
		if (sender == nullptr || sender->isSelected)
			possibleCommandsChanged = true;
	}

	void ClearSelected()
	{
		for (const int id : selectedUnits) {
			if (CUnit* unit = (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr; unit != nullptr)
				unit->isSelected = false;
		}
		selectedUnits.clear();
		possibleCommandsChanged = true;
	}
	/// The player's network selection; null for a number without one.
	std::vector<int>* NetSelection(int playerNum)
	{
		if (playerNum < 0 || static_cast<size_t>(playerNum) >= netSelected.size())
			return nullptr;
		return &netSelected[playerNum];
	}
	void ClearNetSelect(int playerNum)
	{
		if (std::vector<int>* selection = NetSelection(playerNum); selection != nullptr)
			selection->clear();
	}
	/// One more (empty) network selection, for the next player number.
	void AddNetSelection() { netSelected.emplace_back(); }

	bool possibleCommandsChanged = true;
	/// Unit ids of the local selection.
	std::vector<int> selectedUnits;
	std::vector<std::vector<int>> netSelected;
};

inline CSelectedUnitsHandler selectedUnitsHandler;
