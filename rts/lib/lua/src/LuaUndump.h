// The engine's binary chunk format: 12-byte header (4-byte float numbers)
// and function blocks. Writer and reader run on the thread of their state.
#pragma once

#include "lib/lua/src/LuaObject.h"
#include "lib/lua/src/LuaZio.h"

constexpr int LUAC_HEADERSIZE = 12;
constexpr int LUAC_VERSION = 0x51;
constexpr int LUAC_FORMAT = 0;

/// Reads a binary chunk; every fault raises "<name>: <why> in precompiled chunk" (status 3).
Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff, const char* name);
/// Writes `f`; returns the first non-zero writer result, 0 when all was written.
int luaU_dump(lua_State* L, const Proto* f, lua_Writer w, void* data, int strip);
void luaU_header(char* h);
