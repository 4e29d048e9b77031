#include "Game/GameCommands.h"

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
