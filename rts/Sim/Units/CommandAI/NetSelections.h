// Every player's network selection (the unit ids it last announced, one list
// per player number) and the orders that reach units through it: a player's
// order is spread over the units of its selection that it controls, in the
// announced order (SelectedUnitsHandlerAI.h), and an AI's order goes to one
// unit of its team. Every client runs the same messages through it in the same
// order. One instance, `netSelections`. Main thread only. Synced.
#pragma once

#include <vector>

class CUnit;
class Command;

/// Which teams a player orders. The player table, above the simulation, keeps one network
/// selection per player and hands itself to them as it is filled (PlayerHandler.cpp); this
/// base is nobody's table: there are no players, and nobody's order reaches a unit.
class INetOrderPlayers {
public:
	/// Nobody's table.
	static const INetOrderPlayers& Nobody()
	{
		static const INetOrderPlayers nobody;
		return nobody;
	}

	virtual ~INetOrderPlayers() = default;
	virtual int NumPlayers() const { return 0; }
	/// The team the player plays; -1 for no player.
	virtual int TeamOf(int playerNum) const
	{
		(void)playerNum;
		return -1;
	}
	virtual bool ControlsTeam(int playerNum, int team) const
	{
		(void)playerNum;
		(void)team;
		return false;
	}
};

class CNetSelections {
public:
	/// The player's network selection; null for a number without one.
	std::vector<int>* NetSelection(int playerNum);
	void ClearNetSelect(int playerNum);
	/// One more (empty) network selection, for the next player number.
	void AddNetSelection() { netSelected.emplace_back(); }
	/// The player's network selection becomes these ids, which the caller has checked;
	/// nothing for a number no player can have.
	void NetSelect(const std::vector<int>& unitIDs, int playerNum);
	/// The player's order spread over the units of its network selection it controls.
	/// True when the order was a WAIT that the player's own client acknowledges to its wait
	/// manager (outside the synced code: only that client knows the wait).
	bool NetOrder(const Command& c, int playerNum);
	/// An order to one unit when it exists and plays for `team` (the caller resolves "any
	/// team the player controls" to the unit's team).
	void AINetOrder(int unitID, int team, int playerNum, const Command& c);
	/// No player has a network selection.
	void Clear() { netSelected.clear(); }

	/// The table the players' orders are checked against from now on (not owned: it outlives
	/// its use here); null puts nobody's table back.
	void SetPlayers(const INetOrderPlayers* table) { players = (table != nullptr) ? table : &INetOrderPlayers::Nobody(); }
	const INetOrderPlayers& Players() const { return *players; }

	std::vector<std::vector<int>> netSelected;

private:
	static void GiveOrder(CUnit* unit, const Command& c, int playerNum);

	const INetOrderPlayers* players = &INetOrderPlayers::Nobody();
};

inline CNetSelections netSelections;
