// The synced registry's executors: cheats and rule switches, placing and
// killing units, resources, taking abandoned allied teams, script reloads, the
// artificial desync and the client side of a replay's fast-forward. They run
// on every client between frames in the order the server relays them, and
// read and write synced state only ("Desync" alone also reads the local
// player, its purpose). Main thread.
#pragma once

class SyncedGameCommands;
class ISyncedActionExecutor;

/// Registers every executor but "Take" in the fixed order; returns "Take", built and not registered.
ISyncedActionExecutor* AddSyncedActionExecutors(SyncedGameCommands& commands);
