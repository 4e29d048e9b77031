// The simulation's side of the game's message loop in its least form: one
// frame advances the frame counter inside the synced marker, opens the frame
// in the sync checker's history and tells the event clients; the end of the
// game, chat lines and synced actions are only recorded. The game's frame
// step replaces these.
#include "Game/Game.h"

#include "Game/GameStandIns.h"
#include "Game/NetCommands.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/SyncedCode.h"
#include "Lua/EventHandler.h"
#include "Net/Protocol/ChatMessage.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/Sync/SyncChecker.h"

void CGame::SimFrame()
{
	const ScopedSyncedCode synced;
	++gs->frameNum;
	CSyncChecker::NewGameFrame();
	eventHandler.GameFrame(gs->frameNum);
}

void CGame::GameEnd(const std::vector<unsigned char>& winningAllyTeams, bool timeout)
{
	(void)timeout;
	if (gameOver.exchange(true, std::memory_order_acq_rel))
		return;
	eventHandler.GameOver(winningAllyTeams);
	GameStandIns::Call("CEndGameBox::Create");
}

void CGame::HandleChatMsg(const ChatMessage& msg)
{
	const CPlayer* sender = NetCommands::ValidPlayer(msg.fromPlayer);
	const std::string name = (sender != nullptr) ? NetCommands::Escaped(sender->name) : "server";
	LOG_L(L_NOTICE, "<%s> %s", name.c_str(), NetCommands::Escaped(msg.msg).c_str());
}

void CGame::ActionReceived(const Action& action, int playerNum)
{
	(void)action, (void)playerNum;
	GameStandIns::Call("SyncedGameCommands::ActionReceived");
}
