// The player table: one CPlayer per player number (0 to 250), at addresses that
// never move while a game runs, and beside each the player's network selection,
// whose orders reach the teams the table says the player commands (it hands
// itself to the selections when it is reset and when a player joins). One instance,
// `playerHandler`. Main thread only; the players' team fields are synced.
#pragma once

#include "Game/Players/Player.h"
#include "Records/GlobalConstants.h"
#include "System/creg/Creg.h"

#include <string>
#include <vector>

class CGameSetup;

class CPlayerHandler {
	CR_DECLARE_STRUCT(CPlayerHandler)

	/// Player numbers run from 0 to MaxPlayers - 1.
	static constexpr int MaxPlayers = MAX_PLAYERS;

	/// Empties the table, keeping room for every player number.
	void ResetState();
	/// One inactive player per start-script player; entries past them stay as they are.
	void LoadFromSetup(const CGameSetup* setup);
	/// Stores a copy under its number, adding "unknown" spectators for the numbers in
	/// between. A number outside 0 to 250 is refused with content_error: the table never
	/// outgrows its reserved records, to which units and controllers hold addresses.
	void AddPlayer(const CPlayer& player);
	/// Subscribes the table to the orders the interface gives (a thread the bus serves).
	static void HearOrders();

	/// The number of the first player with exactly this name; -1 for none.
	int Player(const std::string& name) const;
	/// Null outside the table.
	CPlayer* Player(int playerNum);
	const CPlayer* Player(int playerNum) const;
	int NumPlayers() const { return static_cast<int>(players.size()); }
	bool IsValidPlayer(int playerNum) const { return playerNum >= 0 && playerNum < NumPlayers(); }

	/// Marks the player gone; the record stays.
	void PlayerLeft(int playerNum, unsigned char reason);
	int NumActivePlayersInTeam(int team) const;
	std::vector<int> ActivePlayersInTeam(int team) const;
	void GameFrame(int frameNum);

	std::vector<CPlayer> players;

private:
	void RepointControllers();
};

extern CPlayerHandler playerHandler;
