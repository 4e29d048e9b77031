// The read functions of a unit's weapons: reload and salvo state and keyed
// properties, damages, muzzle and aim vectors, the current target, and the
// weapon's own target, range, line-of-fire and fire-readiness tests. Only
// readers of the unit's ally team (or with full read) get answers. Installed
// with the rest of the read table; plain Lua C functions on the thread that
// runs the game's Lua code; they change nothing.
#pragma once

struct lua_State;

namespace LuaSyncedReadUnitWeapons {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedReadUnitWeapons
