// The auxiliary library over the C interface: argument checks with the
// standard messages, named metatables, references, string buffers, library
// registration and loaders. Same threading as the state it is given.
#pragma once

#include "lib/lua/include/lua.h"

#include <cmath>

#define LUA_ERRFILE (LUA_ERRERR + 1)
#define LUA_NOREF (-2)
#define LUA_REFNIL (-1)
#define LUAL_BUFFERSIZE 1024

struct luaL_Reg {
	const char* name;
	lua_CFunction func;
};

void luaI_openlib(lua_State* L, const char* libname, const luaL_Reg* l, int nup);
void luaL_register(lua_State* L, const char* libname, const luaL_Reg* l);
int luaL_getmetafield(lua_State* L, int obj, const char* e);
int luaL_callmeta(lua_State* L, int obj, const char* e);
[[noreturn]] int luaL_typerror(lua_State* L, int narg, const char* tname);
[[noreturn]] int luaL_argerror(lua_State* L, int numarg, const char* extramsg);
const char* luaL_checklstring(lua_State* L, int numArg, size_t* l);
const char* luaL_optlstring(lua_State* L, int numArg, const char* def, size_t* l);
lua_Number luaL_checknumber_full(lua_State* L, int numArg);
/// Refuses infinities and NaN with a bad-argument error. A finite number in place is read
/// inline; everything else (conversions and the errors) takes luaL_checknumber_full.
inline lua_Number luaL_checknumber(lua_State* L, int numArg)
{
	if (numArg > 0) {
		const char* o = lua_inline::Slot(L, numArg);
		if (o != nullptr && lua_inline::Tag(o) == LUA_TNUMBER) {
			const lua_Number d = lua_inline::Low<lua_Number>(o);
			if (std::isfinite(d))
				return d;
		}
	}
	return luaL_checknumber_full(L, numArg);
}
/// Accepts any number, infinities and NaN included.
lua_Number luaL_checknumber_noassert(lua_State* L, int numArg);
lua_Number luaL_optnumber(lua_State* L, int nArg, lua_Number def);
lua_Integer luaL_checkinteger(lua_State* L, int numArg);
lua_Integer luaL_optinteger(lua_State* L, int nArg, lua_Integer def);
void luaL_checkstack(lua_State* L, int sz, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);
int luaL_newmetatable(lua_State* L, const char* tname);
void* luaL_checkudata(lua_State* L, int ud, const char* tname);
void luaL_where(lua_State* L, int lvl);
[[noreturn]] int luaL_error(lua_State* L, const char* fmt, ...);
int luaL_checkoption(lua_State* L, int narg, const char* def, const char* const lst[]);
int luaL_ref(lua_State* L, int t);
void luaL_unref(lua_State* L, int t, int ref);
/// Loads a text chunk from a file ("@name"), or standard input for a null name; precompiled chunks are refused.
int luaL_loadfile(lua_State* L, const char* filename);
int luaL_loadbuffer(lua_State* L, const char* buff, size_t sz, const char* name);
/// Precompiled chunks are accepted only with `privileged` true.
int luaL_loadbuffer_privileged(lua_State* L, const char* buff, size_t sz, const char* name, bool privileged);
int luaL_loadstring(lua_State* L, const char* s);
lua_State* luaL_newstate();
const char* luaL_gsub(lua_State* L, const char* s, const char* p, const char* r);
const char* luaL_findtable(lua_State* L, int idx, const char* fname, int szhint);

#define luaL_argcheck(L, cond, numarg, extramsg) ((void)((cond) || luaL_argerror(L, (numarg), (extramsg))))
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), nullptr))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), nullptr))
#define luaL_checkint(L, n) ((int)luaL_checkinteger(L, (n)))
#define luaL_optint(L, n, d) ((int)luaL_optinteger(L, (n), (d)))
#define luaL_checklong(L, n) ((long)luaL_checkinteger(L, (n)))
#define luaL_optlong(L, n, d) ((long)luaL_optinteger(L, (n), (d)))
#define luaL_typename(L, i) lua_typename(L, lua_type(L, (i)))
#define luaL_dofile(L, fn) (luaL_loadfile(L, fn) || lua_pcall(L, 0, LUA_MULTRET, 0))
#define luaL_dostring(L, s) (luaL_loadstring(L, s) || lua_pcall(L, 0, LUA_MULTRET, 0))
#define luaL_getmetatable(L, n) (lua_getfield(L, LUA_REGISTRYINDEX, (n)))
#define luaL_opt(L, f, n, d) (lua_isnoneornil(L, (n)) ? (d) : f(L, (n)))

struct luaL_Buffer {
	char* p;
	int lvl;
	lua_State* L;
	char buffer[LUAL_BUFFERSIZE];
};

#define luaL_addchar(B, c)                                                                                             \
	((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), (*(B)->p++ = (char)(c)))
#define luaL_addsize(B, n) ((B)->p += (n))

void luaL_buffinit(lua_State* L, luaL_Buffer* B);
char* luaL_prepbuffer(luaL_Buffer* B);
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
void luaL_addstring(luaL_Buffer* B, const char* s);
void luaL_addvalue(luaL_Buffer* B);
void luaL_pushresult(luaL_Buffer* B);
