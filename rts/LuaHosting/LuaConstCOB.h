// The COB and SFX constant tables of synced game code: the value ids that unit
// scripts read and write, and the flags of piece explosions and special
// effects. Plain named numbers without reverse entries. Stateless.
#pragma once

struct lua_State;

namespace LuaConstCOB {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstCOB

namespace LuaConstSFX {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstSFX
