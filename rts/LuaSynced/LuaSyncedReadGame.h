// The read functions of the synced API about the game as a whole and its
// teams and ally teams: modes and switches, the frame clock, sides, start
// boxes, team lists, alliances, the radar error, team details, AIs,
// resources, unit limits and statistics with their history. Installed into
// synced and unsynced environments alike; what a caller may not see it does
// not get. Plain Lua C functions on the thread that runs the game's Lua code.
#pragma once

struct lua_State;

namespace LuaSyncedReadGame {
/// Registers the functions into the table on top of the stack; true.
bool PushEntries(lua_State* L);
} // namespace LuaSyncedReadGame
