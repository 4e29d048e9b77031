// Stands in for the player table the network selections check orders against: `count`
// players, each playing the team `teamOf` names and ordering the teams `controls` allows.
#pragma once

#include "Sim/Units/CommandAI/NetSelections.h"

struct SNetOrderPlayersDouble : INetOrderPlayers {
	int count = 0;
	int (*teamOf)(int playerNum) = [](int) { return -1; };
	bool (*controls)(int playerNum, int team) = [](int, int) { return false; };

	int NumPlayers() const override { return count; }
	int TeamOf(int playerNum) const override { return teamOf(playerNum); }
	bool ControlsTeam(int playerNum, int team) const override { return controls(playerNum, team); }
};
