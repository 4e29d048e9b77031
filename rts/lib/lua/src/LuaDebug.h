// Run-time error raising and the verifier of loaded bytecode. Thread of the
// state only.
#pragma once

#include "lib/lua/src/LuaState.h"

#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)
#define getline(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)

[[noreturn]] void luaG_typeerror(lua_State* L, const TValue* o, const char* opname);
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State* L);
/// Whether loaded code is safe to run: registers, constants, jumps and operands in range.
int luaG_checkcode(const Proto* pt);
int luaG_checkopenop(Instruction i);
