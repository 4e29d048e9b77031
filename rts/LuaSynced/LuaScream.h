// Script.CreateScream for unsynced Lua states: an object that runs a function
// (or logs a text) when the garbage collector frees it, the finaliser Lua 5.1
// gives only to userdata. Stateless; runs on the thread of the calling state.
#pragma once

struct lua_State;

namespace LuaScream {
/// Creates (or reuses) the "Scream" metatable and adds CreateScream to the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaScream
