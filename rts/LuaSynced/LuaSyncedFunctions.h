// The Lua functions the split handles add to their states beyond the common
// environment: the deterministic `pairs`, `next` and `math.random` of synced
// code, the watch lists and action fallbacks of its `Script` table,
// SendToUnsynced, and CallAsTeam (both halves). Lua C functions; they run on
// the thread of the calling state. A friend of the synced half, whose lists
// they change.
#pragma once

struct lua_State;

struct SyncedLuaFunctions {
	static int SyncedPairs(lua_State* L);
	static int SyncedNext(lua_State* L);
	static int SyncedRandom(lua_State* L);
	static int SyncedRandomSeed(lua_State* L);
	static int SendToUnsynced(lua_State* L);
	static int CallAsTeam(lua_State* L);

	/// Adds the action-fallback and watch functions to the `Script` table on top of the stack.
	static void PushScriptEntries(lua_State* L);

	static int AddActionFallback(lua_State* L);
	static int RemoveActionFallback(lua_State* L);
	static int GetWatchUnit(lua_State* L);
	static int SetWatchUnit(lua_State* L);
	static int GetWatchFeature(lua_State* L);
	static int SetWatchFeature(lua_State* L);
	static int GetWatchExplosion(lua_State* L);
	static int SetWatchExplosion(lua_State* L);
	static int GetWatchProjectile(lua_State* L);
	static int SetWatchProjectile(lua_State* L);
	static int GetWatchAllowTarget(lua_State* L);
	static int SetWatchAllowTarget(lua_State* L);
	static int GetWatchWeapon(lua_State* L);
	static int SetWatchWeapon(lua_State* L);
};
