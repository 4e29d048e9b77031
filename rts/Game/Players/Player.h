// One participant of the game as teams see it: number, name, team and whether it
// spectates. This form holds what teams read and change; the game shell adds
// the rest. Owned by the player handler; main thread only; synced state.
#pragma once

#include <string>

class CPlayer {
public:
	/// Moves the player onto the team as a playing member.
	void JoinTeam(int newTeam)
	{
		team = newTeam;
		spectator = false;
	}
	void StartSpectating() { spectator = true; }
	/// Recomputes the teams the player controls: its own team while it plays.
	void SetControlledTeams() { controlledTeam = spectator ? -1 : team; }

	int playerNum = 0;
	std::string name;
	int team = 0;
	bool spectator = false;
	/// The team the player controls; -1 for none.
	int controlledTeam = -1;
};
