/*
 * Keeps one id list per player number and passes orders on to units. A player's order goes through
 * selectedUnitsAI together with the players table that decides control; an AI's order skips the
 * selection and needs only a matching team.
 */
#include "Sim/Units/CommandAI/NetSelections.h"

#include "Records/GlobalConstants.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/SelectedUnitsHandlerAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

std::vector<int>* CNetSelections::NetSelection(int playerNum)
{
	if (playerNum < 0 || static_cast<size_t>(playerNum) >= netSelected.size())
		return nullptr;
	// Points into netSelected, so growing that vector leaves the pointer dangling; do not hold it
	// across NetSelect or AddNetSelection.
	return &netSelected[playerNum];
}

void CNetSelections::ClearNetSelect(int playerNum)
{
	if (std::vector<int>* selection = NetSelection(playerNum); selection != nullptr)
		selection->clear();
}

void CNetSelections::NetSelect(const std::vector<int>& unitIDs, int playerNum)
{
	if (playerNum < 0 || playerNum >= MAX_PLAYERS)
		return;
	// With three lists, player number 5 grows the vector to six, and numbers 3 and 4 get empty
	// selections.
	if (static_cast<size_t>(playerNum) >= netSelected.size())
		netSelected.resize(playerNum + 1);
	netSelected[playerNum] = unitIDs;
}

bool CNetSelections::NetOrder(const Command& c, int playerNum)
{
	const std::vector<int>* selection = NetSelection(playerNum);
	if (selection == nullptr || selection->empty() || unitHandler == nullptr)
		return false;
	// An order may change the selection (a unit dies at once): spread over a copy.
	const std::vector<int> ids = *selection;
	// GiveCommandNet takes a mutable command and may append parameters to it, hence the copy.
	Command spread = c;
	selectedUnitsAI.GiveCommandNet(spread, playerNum, ids, *players);
	return selectedUnitsAI.WaitToAcknowledge();
}

void CNetSelections::AINetOrder(int unitID, int team, int playerNum, const Command& c)
{
	CUnit* unit = (unitHandler != nullptr) ? unitHandler->GetUnit(unitID) : nullptr;
	if (unit != nullptr && unit->team == team)
		GiveOrder(unit, c, playerNum);
}

void CNetSelections::GiveOrder(CUnit* unit, const Command& c, int playerNum)
{
	if (unit != nullptr && !unit->isDead && unit->commandAI != nullptr)
		unit->commandAI->GiveCommand(c, playerNum, true, false);
}
