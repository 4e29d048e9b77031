// The game's side of actions, chat and its end.
#include "Game/Game.h"

#include "Game/GameStandIns.h"
#include "Game/NetCommands.h"
#include "Game/Players/PlayerHandler.h"
#include "Lua/EventHandler.h"
#include "Net/Protocol/ChatMessage.h"
#include "System/Log/ILog.h"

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
