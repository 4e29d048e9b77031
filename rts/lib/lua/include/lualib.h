// Openers of the standard libraries built into the interpreter. Each pushes
// its library table(s); same threading as the state it is given.
#pragma once

#include "lib/lua/include/lua.h"

#define LUA_COLIBNAME "coroutine"

/// Registers the base functions into the globals and the coroutine table; leaves both pushed, returns 2.
int luaopen_base(lua_State* L);
