// The selections as the simulation and the players see them: whether the list of
// commands the selected units offer must be rebuilt (the selection panels read
// and clear the flag), the local selection, and every player's network
// selection (the unit ids it last sent), one list per player number, with the
// orders that reach units through it. One instance. Main thread only; the
// network selections and orders are synced.
#pragma once

#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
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
	/// The player's network selection becomes these ids, which the caller has checked.
	void NetSelect(const std::vector<int>& unitIDs, int playerNum)
	{
		if (playerNum < 0)
			return;
		if (static_cast<size_t>(playerNum) >= netSelected.size())
			netSelected.resize(playerNum + 1);
		netSelected[playerNum] = unitIDs;
	}
	/// The player's order to every unit of its network selection that still exists, in
	/// selection order.
	void NetOrder(const Command& c, int playerNum)
	{
		const std::vector<int>* selection = NetSelection(playerNum);
		if (selection == nullptr || unitHandler == nullptr)
			return;
		// An order may change the selection (a unit dies at once): walk a copy.
		const std::vector<int> ids = *selection;
		for (const int id : ids)
			GiveOrder(unitHandler->GetUnit(id), c, playerNum);
	}
	/// An order to one unit when it exists and plays for `team` (the caller resolves "any
	/// team the player controls" to the unit's team).
	void AINetOrder(int unitID, int team, int playerNum, const Command& c)
	{
		CUnit* unit = (unitHandler != nullptr) ? unitHandler->GetUnit(unitID) : nullptr;
		if (unit != nullptr && unit->team == team)
			GiveOrder(unit, c, playerNum);
	}

	bool possibleCommandsChanged = true;
	/// Unit ids of the local selection.
	std::vector<int> selectedUnits;
	std::vector<std::vector<int>> netSelected;

private:
	static void GiveOrder(CUnit* unit, const Command& c, int playerNum)
	{
		if (unit != nullptr && !unit->isDead && unit->commandAI != nullptr)
			unit->commandAI->GiveCommand(c, playerNum, true, false);
	}
};

inline CSelectedUnitsHandler selectedUnitsHandler;
