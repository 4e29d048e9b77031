// Unsynced state of this client: who the local player is, its team and ally
// team, how it spectates, whether it steers a unit directly, timing figures
// for display, and the quit and reload flags through which any thread asks the
// main loop to end or restart. One static instance reached through `gu`; any
// thread may read or set the two flags, everything else belongs to the main
// thread. The player-table steps are defined with the players (Game/Players).
// Unsynced.
#pragma once

#include "System/creg/Creg.h"

#include <atomic>
#include <cstdint>

class CGameSetup;
class CPlayer;

class CGlobalUnsynced {
	CR_DECLARE_STRUCT(CGlobalUnsynced)

	/// Restores the defaults, reseeds guRNG and empties the player table.
	void ResetState();
	/// Fills the player table from the setup's players; changes nothing here.
	void LoadFromSetup(const CGameSetup* setup);
	/// Makes playerNum the local player and derives the team fields. Throws content_error
	/// when the player's team or its ally team does not exist; the fields set before the
	/// failing check keep their new values.
	void SetMyPlayer(int playerNum);
	/// The local player's record; no range check.
	CPlayer* GetMyPlayer();

	/// The seed ResetState gives guRNG for the calendar time t (seconds) and the engine
	/// time e (nanoseconds): t mod ((e + 1) * 9007), the divisor wrapping in 64 bits; t when
	/// the divisor is 0.
	static int64_t RNGSeed(int64_t t, int64_t e);

	/// Read by the game server's thread (its frame clock and speed control), written by the main thread.
	std::atomic<float> simFPS{0.0f};
	/// Milliseconds; as simFPS.
	std::atomic<float> avgSimFrameTime{0.001f};
	float avgDrawFrameTime = 0.001f;
	float avgFrameTime = 0.001f;
	/// Game time scaled by the game speed, in seconds.
	float modGameTime = 0.0f;
	/// Seconds of game time so far.
	float gameTime = 0.0f;
	/// Game time at which the game started, in seconds.
	float startTime = 0.0f;

	int myPlayerNum = 0;
	int myTeam = 1;
	int myAllyTeam = 1;
	/// The last team the local player played in; kept while it spectates.
	int myPlayingTeam = -1;
	int myPlayingAllyTeam = -1;

	bool spectating = false;
	/// The spectator sees everything, not only one ally team's view.
	bool spectatingFullView = false;
	/// The spectator may select the units of every team.
	bool spectatingFullSelect = false;
	/// The local player steers a unit directly.
	bool fpsMode = false;

	/// Set (release) to end the main loop; the loop checks it (acquire) once per iteration.
	std::atomic<bool> globalQuit{false};
	/// Set while the game is torn down for a reload with a new start script.
	std::atomic<bool> globalReload{false};
};

extern CGlobalUnsynced* gu;
