// Public interface of the engine's Lua 5.1 interpreter (single-precision
// numbers, pre-hashed strings). A state and its threads belong to one thread
// at a time; nothing here is synchronised except the allocator's counters.
// Compiled as C++: errors unwind as exceptions through the protected calls.
#pragma once

#include <cstddef>
#include <cstdio>

#define LUA_VERSION "Lua 5.1"
#define LUA_SIGNATURE "\033Lua"

#define LUA_MULTRET (-1)

#define LUA_REGISTRYINDEX (-10000)
#define LUA_ENVIRONINDEX (-10001)
#define LUA_GLOBALSINDEX (-10002)

// status codes
#define LUA_YIELD 1
#define LUA_ERRRUN 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5
#define LUA_ERREXCEPTION (-1)

#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8

#define LUA_MINSTACK 20

// garbage-collection options of lua_gc
#define LUA_GCSTOP 0
#define LUA_GCRESTART 1
#define LUA_GCCOLLECT 2
#define LUA_GCCOUNT 3
#define LUA_GCCOUNTB 4
#define LUA_GCSTEP 5
#define LUA_GCSETPAUSE 6
#define LUA_GCSETSTEPMUL 7

typedef float lua_Number;
typedef int lua_Integer;

struct lua_State;

typedef int (*lua_CFunction)(lua_State* L);
typedef const char* (*lua_Reader)(lua_State* L, void* ud, size_t* sz);
typedef int (*lua_Writer)(lua_State* L, const void* p, size_t sz, void* ud);
typedef void* (*lua_Alloc)(void* ud, void* ptr, size_t osize, size_t nsize);

struct lua_Debug;
typedef void (*lua_Hook)(lua_State* L, lua_Debug* ar);

// file and process hooks of a state; null means the operation is unavailable
typedef FILE* (*lua_Func_fopen)(lua_State* L, const char* filename, const char* mode);
typedef FILE* (*lua_Func_popen)(lua_State* L, const char* command, const char* mode);
typedef int (*lua_Func_pclose)(lua_State* L, FILE* stream);
typedef int (*lua_Func_system)(lua_State* L, const char* command);
typedef int (*lua_Func_remove)(lua_State* L, const char* path);
typedef int (*lua_Func_rename)(lua_State* L, const char* from, const char* to);

/// Creates a state whose every byte goes through `f` (called with `ud`); null when the first blocks cannot be had.
lua_State* lua_newstate(lua_Alloc f, void* ud);
void lua_close(lua_State* L);

/// The string hash of the whole engine; pure, so callers may compute it ahead of time.
unsigned int lua_calchash(const char* s, size_t len);

int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int idx);
int lua_type(lua_State* L, int idx);
const char* lua_tolstring(lua_State* L, int idx, size_t* len);
const void* lua_topointer(lua_State* L, int idx);
void lua_pushnil(lua_State* L);
void lua_pushnumber(lua_State* L, lua_Number n);
void lua_pushlstring(lua_State* L, const char* s, size_t len);
/// Like lua_pushlstring, with `hash` = lua_calchash(s, len) computed by the caller.
void lua_pushhstring(lua_State* L, unsigned int hash, const char* s, size_t len);
void lua_pushstring(lua_State* L, const char* s);
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
const char* lua_pushfstring(lua_State* L, const char* fmt, ...);

int lua_gc(lua_State* L, int what, int data);

/// Loads a text chunk; a precompiled chunk is refused with "bytecode unsupported".
int lua_load(lua_State* L, lua_Reader reader, void* dt, const char* chunkname);
/// Loads a text or precompiled chunk; for the engine's trusted paths only.
int lua_load_privileged(lua_State* L, lua_Reader reader, void* dt, const char* chunkname);
int lua_dump(lua_State* L, lua_Writer writer, void* data);

// hooks compiled with the interpreter; all empty (a state is never shared between threads)
void LuaCreateMutex(lua_State* L);
void LuaDestroyMutex(lua_State* L);
void LuaLinkMutex(lua_State* L, lua_State* L1);
void LuaMutexLock(lua_State* L);
void LuaMutexUnlock(lua_State* L);
void LuaMutexYield(lua_State* L);

#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_tostring(L, i) lua_tolstring(L, (i), nullptr)
