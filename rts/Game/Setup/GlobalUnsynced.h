// Unsynced process-wide state of the application that more than one subsystem
// reads: the quit flag through which any thread (a failing worker, the
// interrupt handling) asks the main loop to end, and the game clock the replay
// records are stamped with, and who the local player is. One static instance reached through `gu`; any
// thread may read or set the flag, the times belong to the main thread.
// Unsynced.
#pragma once

#include <atomic>

class CGlobalUnsynced {
public:
	/// Set to end the main loop; the loop checks it once per iteration.
	std::atomic<bool> globalQuit{false};

	/// Seconds of game time so far.
	float gameTime = 0.0f;
	/// Game time at which the game started, in seconds.
	float startTime = 0.0f;

	/// The local player's number.
	int myPlayerNum = 0;
	/// The local player's ally team.
	int myAllyTeam = 0;
	/// The local player spectates and sees everything.
	bool spectatingFullView = false;
};

extern CGlobalUnsynced* gu;
