// What the synced API needs of the running match beyond the synced globals:
// whether a match runs, whether it is over, its end step and the hosting game
// server's pause rule. The game sets
// the flags and installs its end step while it runs; until it does, a match
// counts as running, and the end step here only marks it over and tells the
// event clients, once. Synced state; the thread that runs the game's Lua code.
#pragma once

#include <vector>

namespace LuaSyncedGameState {
/// Tells the game server this process hosts, if any, whether players may pause.
void ServerSetGamePausable(bool pausable);

struct SState {
	bool running = true;
	bool gameOver = false;
	/// The game's end step; null uses the one here.
	void (*gameEnd)(const std::vector<unsigned char>& winners) = nullptr;
	/// Only the hosting process has a server to tell: not synced, nothing else may depend on it.
	void (*setGamePausable)(bool pausable) = ServerSetGamePausable;
};

SState& Get();
inline bool GameRunning()
{
	return Get().running;
}
/// Never while no match runs.
inline bool IsGameOver()
{
	return Get().running && Get().gameOver;
}
/// Ends the match with these winning ally teams, unless it is over already.
void GameEnd(const std::vector<unsigned char>& winners);
/// The local player's number (unsynced: readers on different machines differ).
int LocalPlayer();
/// The game replays a demo as host, with watchers who joined it.
bool HostDemo();
} // namespace LuaSyncedGameState
