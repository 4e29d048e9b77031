// Frame number, game speed and pause state shared by the simulation, reached
// through `gs`. This form holds the fields the Lua hosting reads; the
// simulation world adds the rest. Synced: written by the game loop on the main
// thread, read there and on the game-load thread while a game loads.
#pragma once

class CGlobalSynced {
public:
	/// The current simulation frame; -1 before the first frame.
	int frameNum = -1;
	float speedFactor = 1.0f;
	bool paused = false;

	/// The game has a gaia team (copied from the game setup).
	bool useLuaGaia = true;
};

inline CGlobalSynced globalSyncedInstance;
inline CGlobalSynced* gs = &globalSyncedInstance;
