#include "Game/Actions/UnsyncedActionExecutors.h"

#include "Game/ChatActionExecutors.h"

using namespace UnsyncedActions;

IUnsyncedActionExecutor* AddUnsyncedActionExecutors(UnsyncedGameCommands& commands)
{
	AddChatActionExecutors(commands, EChatGroup::Say);
	AddPlayerActionExecutors(commands, EPlayerGroup::Participants);
	AddChatActionExecutors(commands, EChatGroup::Chat);
	AddPlayerActionExecutors(commands, EPlayerGroup::Pause);
	AddPlayerActionExecutors(commands, EPlayerGroup::Network);
	AddPlayerActionExecutors(commands, EPlayerGroup::Speed);
	AddPlayerActionExecutors(commands, EPlayerGroup::Leaving);
	AddPlayerActionExecutors(commands, EPlayerGroup::Lua);
	AddChatActionExecutors(commands, EChatGroup::Text);
	AddPlayerActionExecutors(commands, EPlayerGroup::Cheats);
	AddChatActionExecutors(commands, EChatGroup::Send);
	AddPlayerActionExecutors(commands, EPlayerGroup::Dumps);
	IUnsyncedActionExecutor* take = AddRedirectActionExecutors(commands);
	AddChatActionExecutors(commands, EChatGroup::Listing);
	return take;
}
