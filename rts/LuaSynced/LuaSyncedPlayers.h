// The player functions of the synced API: player lists and details, the unit a
// player controls directly and the alliance of two players for the read table;
// team assignment, the ready state and the god mode for the control table.
// Players are reached through LuaPlayerHooks. Plain Lua C functions on the
// thread that runs the game's Lua code.
#pragma once

struct lua_State;

namespace LuaSyncedPlayers {
bool PushCtrlEntries(lua_State* L);
bool PushReadEntries(lua_State* L);

/// The player number of the argument when the player exists and, for synced callers or
/// with filterAlways, is not a watcher who joined a hosted replay; else -1. A non-number
/// raises the integer argument error.
int ParsePlayer(lua_State* L, int index, bool filterAlways);

int GetPlayerList(lua_State* L);
int GetPlayerInfo(lua_State* L);
/// The id of the unit the player controls directly, for readers whose ally team the unit's
/// ally team counts as an ally (any reader but -1 without one); else nothing.
int GetPlayerControlledUnit(lua_State* L);
int ArePlayersAllied(lua_State* L);
int AssignPlayerToTeam(lua_State* L);
int SetPlayerReadyState(lua_State* L);
int SetGodMode(lua_State* L);
} // namespace LuaSyncedPlayers
