// The two command registries: the unsynced commands a client runs on its own
// (or packages and sends to the server), and the synced ones every client runs
// in step when the server relays them. Each is a singleton built in a static
// block of its own on the main thread; both survive a reload of the game.
// Main thread only.
#pragma once

#include "Game/IGameCommands.h"

class UnsyncedGameCommands : public IGameCommands<IUnsyncedActionExecutor> {
public:
	/// The existing instance, or a new empty one.
	static UnsyncedGameCommands* CreateInstance();
	/// A reload keeps the instance and its executors for the next game.
	static void DestroyInstance(bool reload = false);
	/// nullptr while no instance exists.
	static UnsyncedGameCommands* GetInstance();

	/// Registers the built-in executors once per instance, in their fixed order.
	void AddDefaultActionExecutors() override;
	/// Whether "Take" is offered follows the current game's rules, also on a kept registry.
	void SetTakeRegistered(bool allowTake);

	/// Runs the executor of the action; false without one, or when a cheat-only one is
	/// refused (the road then goes on).
	bool ActionPressed(const Action& action, bool isRepeat) const;
	/// The release of the executor of the action; false without one.
	bool ActionReleased(const Action& action) const;

private:
	IUnsyncedActionExecutor* takeExecutor = nullptr;
};

class SyncedGameCommands : public IGameCommands<ISyncedActionExecutor> {
public:
	static SyncedGameCommands* CreateInstance();
	static void DestroyInstance(bool reload = false);
	static SyncedGameCommands* GetInstance();

	void AddDefaultActionExecutors() override;
	void SetTakeRegistered(bool allowTake);

	/// Runs the synced executor of a received command for the issuing player (255: the
	/// server): false when there is none; a cheat-only one is refused while cheats are off.
	bool ExecuteReceived(const Action& action, int playerID) const;

private:
	ISyncedActionExecutor* takeExecutor = nullptr;
};
