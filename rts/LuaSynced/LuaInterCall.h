// Proxies through which Lua code calls the other script handles:
// Script.LuaRules, Script.LuaGaia and Script.LuaUI. Indexing a proxy with a
// name gives a function that calls the global of that name in the target
// handle, with arguments and results copied between the states; calling the
// proxy asks whether the target exists or defines a call-in. Synced code
// reaches the synced halves, unsynced code the unsynced halves. Runs on the
// thread of the calling state (the main thread).
#pragma once

struct lua_State;

namespace LuaInterCall {
/// Each stores its proxies into the table on top of the stack (the `Script` table); true.
/// "LuaGaia" and "LuaRules".
bool PushEntriesSynced(lua_State* L);
/// "LuaGaia", "LuaRules" and "LuaUI".
bool PushEntriesUnsynced(lua_State* L);
/// "LuaUI".
bool PushEntriesLuaUI(lua_State* L);
} // namespace LuaInterCall
