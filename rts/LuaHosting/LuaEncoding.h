// The Encoding table offered to every Lua environment: Base64 in the standard
// and the URL-safe alphabet, and validity tests. Stateless; runs on the thread
// of the calling state.
#pragma once

struct lua_State;

namespace LuaEncoding {
/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaEncoding
