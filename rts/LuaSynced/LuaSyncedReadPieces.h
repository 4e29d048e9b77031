// The read functions of model pieces: a unit's piece list and map, a piece's
// description, position, direction, emit point, matrix and collision volume,
// the piece last hit, the script's piece numbers, and models by name (which
// may load the model). Installed with the rest of the read table; plain Lua C
// functions on the thread that runs the game's Lua code.
#pragma once

struct lua_State;

namespace LuaSyncedReadPieces {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadPieces
