// Openers of the standard libraries built into the interpreter. Each pushes
// its library table(s); same threading as the state it is given.
#pragma once

#include "lib/lua/include/lua.h"

#define LUA_COLIBNAME "coroutine"
#define LUA_TABNAME "table"
#define LUA_IOLIBNAME "io"
#define LUA_OSLIBNAME "os"
#define LUA_STRLIBNAME "string"
#define LUA_MATHLIBNAME "math"
#define LUA_DBLIBNAME "debug"

/// Registers the base functions into the globals and the coroutine table; leaves both pushed, returns 2.
int luaopen_base(lua_State* L);
int luaopen_table(lua_State* L);
int luaopen_io(lua_State* L);
int luaopen_os(lua_State* L);
int luaopen_string(lua_State* L);
int luaopen_math(lua_State* L);
int luaopen_debug(lua_State* L);
