// Every player's network selection (the unit ids it last announced, one list
// per player number) and the orders that reach units through it: a player's
// order goes to each unit of its selection that still exists, in the
// announced order, and an AI's order to one unit of its team. Every client
// runs the same messages through it in the same order. One instance,
// `netSelections`. Main thread only. Synced.
#pragma once

#include <vector>

class CUnit;
class Command;

class CNetSelections {
public:
	/// The player's network selection; null for a number without one.
	std::vector<int>* NetSelection(int playerNum);
	void ClearNetSelect(int playerNum);
	/// One more (empty) network selection, for the next player number.
	void AddNetSelection() { netSelected.emplace_back(); }
	/// The player's network selection becomes these ids, which the caller has checked.
	void NetSelect(const std::vector<int>& unitIDs, int playerNum);
	/// The player's order to every unit of its network selection that still exists, in
	/// selection order.
	void NetOrder(const Command& c, int playerNum);
	/// An order to one unit when it exists and plays for `team` (the caller resolves "any
	/// team the player controls" to the unit's team).
	void AINetOrder(int unitID, int team, int playerNum, const Command& c);
	/// No player has a network selection.
	void Clear() { netSelected.clear(); }

	std::vector<std::vector<int>> netSelected;

private:
	static void GiveOrder(CUnit* unit, const Command& c, int playerNum);
};

inline CNetSelections netSelections;
