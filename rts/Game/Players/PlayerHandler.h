// The game's players by number. This form is a plain list that the game setup
// (or a test) fills; the game shell adds joining and leaving. One instance,
// `playerHandler`. Main thread only; synced state.
#pragma once

#include "Game/Players/Player.h"

#include <vector>

class CPlayerHandler {
public:
	/// Null for a number outside the list.
	CPlayer* Player(int playerNum)
	{
		if (playerNum < 0 || static_cast<size_t>(playerNum) >= players.size())
			return nullptr;
		return &players[playerNum];
	}
	int ActivePlayers() const { return static_cast<int>(players.size()); }

	std::vector<CPlayer> players;
};

inline CPlayerHandler playerHandler;
