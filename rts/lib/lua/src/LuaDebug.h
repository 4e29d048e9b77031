// Run-time error raising and the verifier of loaded bytecode. Thread of the
// state only.
#pragma once

#include "lib/lua/src/LuaState.h"

#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)
#define getline(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)

[[noreturn]] void luaG_typeerror(lua_State* L, const TValue* o, const char* opname);
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State* L);
[[noreturn]] void luaG_concaterror(lua_State* L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State* L, const TValue* p1, const TValue* p2);
[[noreturn]] void luaG_ordererror(lua_State* L, const TValue* p1, const TValue* p2);
/// Line of the instruction a frame is executing: -1 for C frames, 0 without line information.
int luaG_currentline(lua_State* L, CallInfo* ci);
/// The verifier's walk up to lastpc; answers the last instruction that set register reg, 0 for unsound code.
Instruction luaG_symbexec(const Proto* pt, int lastpc, int reg);
/// Whether loaded code is safe to run: registers, constants, jumps and operands in range.
int luaG_checkcode(const Proto* pt);
int luaG_checkopenop(Instruction i);
