// table.new for every Lua environment of the engine: an empty table with room
// reserved for its array and hash parts. Stateless.
#pragma once

struct lua_State;

namespace LuaTableExtra {
/// Adds "new" to the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaTableExtra
