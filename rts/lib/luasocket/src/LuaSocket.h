// Entry point of the socket library's C half: luaopen_socket_core builds the
// `socket` table (classes, TCP and UDP objects, select, dns, timeouts, the
// newtry/protect errors). The access rules (LuaSocketRestrictions.h) must
// exist whenever its functions run. Used on the thread of the Lua state given.
#pragma once

struct lua_State;

/// Registers the global `socket` table and leaves it on the stack; returns 1.
/// Raises "unable to initialize library" when the broken-pipe signal cannot be ignored.
int luaopen_socket_core(lua_State* L);
