// The read functions that describe one unit as the interface shows it: its
// order states, a table of its movement state by kind of move type, and the
// tooltip text the reader is shown (decoys as what they imitate, units of
// player-named definitions by their owner's name). Installed with the rest of
// the read table; plain Lua C functions on the thread that runs the game's Lua
// code; they change nothing.
#pragma once

struct lua_State;

namespace LuaSyncedReadUnitStates {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadUnitStates
