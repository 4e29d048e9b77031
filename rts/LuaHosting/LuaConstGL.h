// The GL constant table of unsynced Lua code: the values of the OpenGL
// enumerants that the Lua rendering functions accept, keyed by their names
// without the GL_ prefix. The values are written here, so the table needs no
// GL headers or libraries. Stateless.
#pragma once

struct lua_State;

namespace LuaConstGL {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstGL
