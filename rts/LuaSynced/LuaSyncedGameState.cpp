#include "LuaSynced/LuaSyncedGameState.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Server/GameServer.h"
#include "System/Log/LogBudget.h"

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
		// The end step's own lines are the engine's, not the calling script's: a script
		// that flooded the log just before must not cost the game its game-over notice.
		const CLogBudgetScope engineLines(nullptr);
		state.gameEnd(winners);
		return;
	}
	if (state.gameOver)
		return;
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
