#include "Game/GameCommands.h"

#include "Game/ChatActionExecutors.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <memory>

namespace {
std::unique_ptr<UnsyncedGameCommands> unsyncedCommands;
std::unique_ptr<SyncedGameCommands> syncedCommands;
} // namespace

void UnsyncedGameCommands::CreateInstance()
{
	if (unsyncedCommands == nullptr)
		unsyncedCommands = std::make_unique<UnsyncedGameCommands>();
}

void UnsyncedGameCommands::DestroyInstance()
{
	unsyncedCommands.reset();
}

UnsyncedGameCommands* UnsyncedGameCommands::GetInstance()
{
	return unsyncedCommands.get();
}

void SyncedGameCommands::CreateInstance()
{
	if (syncedCommands == nullptr)
		syncedCommands = std::make_unique<SyncedGameCommands>();
}

void SyncedGameCommands::DestroyInstance()
{
	syncedCommands.reset();
}

SyncedGameCommands* SyncedGameCommands::GetInstance()
{
	return syncedCommands.get();
}

void UnsyncedGameCommands::AddDefaultActionExecutors()
{
	AddChatActionExecutors(*this);
}

bool UnsyncedGameCommands::ActionPressed(const Action& action, bool isRepeat) const
{
	const IUnsyncedActionExecutor* executor = GetActionExecutor(action.command);
	if (executor == nullptr)
		return false;
	if (executor->IsCheatRequired() && !gs->cheatEnabled) {
		LOG_L(L_WARNING, "Chat command /%s (%s) cannot be executed (cheats required)!", executor->GetCommand().c_str(),
		      "unsynced");
		return true;
	}
	return executor->ExecuteAction(UnsyncedAction(action, isRepeat));
}

bool UnsyncedGameCommands::ActionReleased(const Action& action) const
{
	const IUnsyncedActionExecutor* executor = GetActionExecutor(action.command);
	return executor != nullptr && executor->ExecuteRelease(UnsyncedAction(action, false));
}
