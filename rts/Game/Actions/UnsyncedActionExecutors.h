// The unsynced registry's default executors, by group, and the order in which
// the registry is filled with them. Each group lives in a file of its own;
// what they act on belongs to other subsystems, reached directly or through
// IActionTargets. Main thread only. Unsynced.
#pragma once

#include "Game/GameCommands.h"

#include <utility>

namespace UnsyncedActions {
/// Builds the executor in the registry's arena and registers it.
template <class Executor, typename... Args> void Add(UnsyncedGameCommands& commands, Args&&... args)
{
	commands.AddActionExecutor(commands.AllocActionExecutor<Executor>(std::forward<Args>(args)...));
}

/// The runs of the game control and player actions, each registered where the registry's order puts it.
enum class EPlayerGroup { Participants, Pause, Network, Speed, Leaving, Lua, Cheats, Dumps };
void AddPlayerActionExecutors(UnsyncedGameCommands& commands, EPlayerGroup group);
/// "ATM", "Resync", "LuaRules" and "LuaGaia" registered; "Take" built and returned unregistered.
IUnsyncedActionExecutor* AddRedirectActionExecutors(UnsyncedGameCommands& commands);
} // namespace UnsyncedActions

/// Fills the registry in its fixed order; returns "Take", built and not registered.
IUnsyncedActionExecutor* AddUnsyncedActionExecutors(UnsyncedGameCommands& commands);
