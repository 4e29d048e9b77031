/*
 * Keeps the one game-over state synced Lua code shares, and reaches the server, local player and
 * setup globals behind null checks.
 */
#include "Lua/LuaSyncedGameState.h"

#include "Game/Setup/GameSetup.h"
#include "Game/Setup/GlobalUnsynced.h"
#include "Lua/EventHandler.h"
#include "Net/Server/GameServer.h"

namespace LuaSyncedGameState {
SState& Get()
{
	static SState state;
	return state;
}

void GameEnd(const std::vector<unsigned char>& winners)
{
	SState& state = Get();
	if (state.gameEnd != nullptr) {
		state.gameEnd(winners);
		return;
	}
	if (state.gameOver)
		return;
	// Set before the event goes out, so a handler that ends the game again returns above.
	state.gameOver = true;
	eventHandler.GameOver(winners);
}

void ServerSetGamePausable(bool pausable)
{
	if (gameServer != nullptr)
		gameServer->SetGamePausable(pausable);
}

int LocalPlayer()
{
	return (gu != nullptr) ? gu->myPlayerNum : -1;
}

bool HostDemo()
{
	return gameSetup != nullptr && gameSetup->hostDemo;
}
} // namespace LuaSyncedGameState
