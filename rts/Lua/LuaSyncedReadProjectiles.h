// The read functions of projectiles: the synced projectiles a reader sees,
// all or in an area, and what one of them is and does. Installed with the rest
// of the read table; plain Lua C functions on the thread that runs the game's
// Lua code; they change nothing.
#pragma once

struct lua_State;

namespace LuaSyncedReadProjectiles {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadProjectiles
