// The read functions of projectiles: the synced projectiles a reader sees,
// all or in an area, what one of them is and does, and effect generator ids. Installed with the rest
// of the read table; plain Lua C functions on the thread that runs the game's
// Lua code; they change nothing.
#pragma once

#include <cstdint>

struct lua_State;

namespace LuaSyncedReadProjectiles {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
/// The id of the effect generator of prefix + tag, all bits set for none. Synced callers
/// load it on first use; unsynced ones only find a loaded one, so what differs between
/// machines never renumbers the generators synced code sees.
std::uint32_t GeneratorID(lua_State* L, const char* tag, const char* prefix);
/// A generator id given as a Lua number or name (looked up as a custom generator).
std::uint32_t GeneratorArg(lua_State* L, int index);
} // namespace LuaSyncedReadProjectiles
