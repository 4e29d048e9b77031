// The Game constant table: engine limits and the named codes of damage types,
// collision flags, speed-modifier classes and script notifications, followed by
// the game-setup, map and mod-rule values of the systems that exist when the
// table is filled (groups whose source is missing are left out). Filled once per
// state, never refreshed; synced states may read it.
#pragma once

struct lua_State;

namespace LuaConstGame {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstGame
