// The read functions of where a unit is and how sight and radar see it:
// positions with the reader's radar error, velocity, orientation, size,
// blocking, collision volume, separations, a definition's model dimensions,
// the radar error parameters and the sight state. Installed with the rest of
// the read table; plain Lua C functions on the thread that runs the game's
// Lua code; they change nothing (a definition's model may be loaded).
#pragma once

struct lua_State;

namespace LuaSyncedReadUnitPosition {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadUnitPosition
