// The two command registries the console and the command listings read: the
// unsynced commands a client runs on its own, and the synced ones every client
// runs in step. Each is a singleton created once on the main thread and read
// there; the synced registry only names its commands (their execution runs
// with the simulation). Unsynced.
#pragma once

#include "Game/IGameCommands.h"

class UnsyncedGameCommands : public IGameCommands<IUnsyncedActionExecutor> {
public:
	/// Creates the registry once; later calls keep the existing one.
	static void CreateInstance();
	static void DestroyInstance();
	/// nullptr before CreateInstance.
	static UnsyncedGameCommands* GetInstance();

	/// The chat and console actions.
	void AddDefaultActionExecutors() override;

	/// Runs the executor of the action; a cheat-only one is refused (and counts as handled)
	/// while cheats are off. False when no executor has the action's command.
	bool ActionPressed(const Action& action, bool isRepeat) const;
	/// The release of the executor of the action; false without one.
	bool ActionReleased(const Action& action) const;
};

class SyncedGameCommands : public IGameCommands<ISyncedActionExecutor> {
public:
	static void CreateInstance();
	static void DestroyInstance();
	static SyncedGameCommands* GetInstance();
};
