/*
 * Creates, hands out and destroys the two command registries, and runs single commands through
 * them. The order of use is CreateInstance, then AddDefaultActionExecutors, then ActionPressed,
 * ActionReleased or ExecuteReceived, which look an executor up by the action's command and check
 * the cheat requirement before running it. Both classes share the Create and Destroy templates;
 * each has its own pointer and memory block.
 */
#include "Game/GameCommands.h"

#include "Game/Actions/SyncedActionExecutors.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <cstring>
#include <new>

namespace {
// Each instance lives in a block of its own, not on the heap: its arena is part of it.
alignas(UnsyncedGameCommands) unsigned char ugcSingletonMem[sizeof(UnsyncedGameCommands)];
alignas(SyncedGameCommands) unsigned char sgcSingletonMem[sizeof(SyncedGameCommands)];
UnsyncedGameCommands* unsyncedSingleton = nullptr;
SyncedGameCommands* syncedSingleton = nullptr;

template <class Registry> Registry* Create(Registry*& singleton, unsigned char* memory)
{
	// A second call constructs nothing and returns the existing registry, with the executors it
	// kept through a reload.
	if (singleton == nullptr)
		singleton = ::new (memory) Registry();
	return singleton;
}

template <class Registry> void Destroy(Registry*& singleton, unsigned char* memory, bool reload)
{
	if (reload || singleton == nullptr)
		return;
	Registry* instance = singleton;
	// Cleared before the destructor runs, so GetInstance already returns nullptr to anything
	// called during destruction.
	singleton = nullptr;
	instance->~Registry();
	// Allowed only now that the object's lifetime has ended; the next Create constructs over
	// zeroed bytes.
	std::memset(memory, 0, sizeof(Registry));
}

} // namespace

UnsyncedGameCommands* UnsyncedGameCommands::CreateInstance()
{
	return Create(unsyncedSingleton, ugcSingletonMem);
}

void UnsyncedGameCommands::DestroyInstance(bool reload)
{
	Destroy(unsyncedSingleton, ugcSingletonMem, reload);
}

UnsyncedGameCommands* UnsyncedGameCommands::GetInstance()
{
	return unsyncedSingleton;
}

SyncedGameCommands* SyncedGameCommands::CreateInstance()
{
	return Create(syncedSingleton, sgcSingletonMem);
}

void SyncedGameCommands::DestroyInstance(bool reload)
{
	Destroy(syncedSingleton, sgcSingletonMem, reload);
}

SyncedGameCommands* SyncedGameCommands::GetInstance()
{
	return syncedSingleton;
}

void UnsyncedGameCommands::AddDefaultActionExecutors()
{
	// A filled registry returns before SetTakeRegistered as well, so after a reload a changed
	// modInfo.allowTake takes effect only through a direct call of that method.
	if (NumActionExecutors() != 0)
		return;
	takeExecutor = AddUnsyncedActionExecutors(*this);
	SetTakeRegistered(modInfo.allowTake);
}

void UnsyncedGameCommands::SetTakeRegistered(bool allowTake)
{
	SetExecutorRegistered(takeExecutor, allowTake);
}

bool UnsyncedGameCommands::ActionPressed(const Action& action, bool isRepeat) const
{
	const IUnsyncedActionExecutor* executor = GetActionExecutor(action.command);
	if (executor == nullptr)
		return false;
	if (executor->IsCheatRequired() && !gs->cheatEnabled) {
		LOG_L(L_WARNING, "Chat command /%s (%s) cannot be executed (cheats required)!", executor->GetCommand().c_str(),
		      "unsynced");
		return false;
	}
	return executor->Execute(UnsyncedAction(action, isRepeat));
}

bool UnsyncedGameCommands::ActionReleased(const Action& action) const
{
	const IUnsyncedActionExecutor* executor = GetActionExecutor(action.command);
	if (executor == nullptr)
		return false;
	if (executor->IsCheatRequired() && !gs->cheatEnabled) {
		LOG_L(L_WARNING, "Chat command /%s (%s) cannot be executed (release) (cheats required)!",
		      executor->GetCommand().c_str(), "unsynced");
		return false;
	}
	// A release is never a repeat, hence the fixed false.
	return executor->ExecuteRelease(UnsyncedAction(action, false));
}

void SyncedGameCommands::AddDefaultActionExecutors()
{
	if (NumActionExecutors() != 0)
		return;
	takeExecutor = AddSyncedActionExecutors(*this);
	SetTakeRegistered(modInfo.allowTake);
}

void SyncedGameCommands::SetTakeRegistered(bool allowTake)
{
	SetExecutorRegistered(takeExecutor, allowTake);
}

bool SyncedGameCommands::ExecuteReceived(const Action& action, int playerID) const
{
	const ISyncedActionExecutor* executor = GetActionExecutor(action.command);
	if (executor == nullptr)
		return false;
	if (executor->IsCheatRequired() && !gs->cheatEnabled) {
		LOG_L(L_WARNING, "Chat command /%s (%s) cannot be executed (cheats required)!", executor->GetCommand().c_str(),
		      "synced");
		// Unlike the unsynced side, a refusal counts as handled: false from this method means only
		// that no executor was found.
		return true;
	}
	executor->Execute(SyncedAction(action, playerID));
	return true;
}
