// The bytecode interpreter and the value operations it shares with the C
// API: indexing through tag methods, ordering, equality, concatenation and
// number/string coercion. Thread of the state only.
#pragma once

#include "lib/lua/src/LuaState.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))
#define tonumber(o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(o, n)) != nullptr))
#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State* L, const TValue* l, const TValue* r);
int luaV_equalval(lua_State* L, const TValue* t1, const TValue* t2);
const TValue* luaV_tonumber(const TValue* obj, TValue* n);
int luaV_tostring(lua_State* L, StkId obj);
void luaV_gettable(lua_State* L, const TValue* t, TValue* key, StkId val);
void luaV_settable(lua_State* L, const TValue* t, TValue* key, StkId val);
/// Runs Lua frames from the current one until the frame entered `nexeccalls` levels up returns.
void luaV_execute(lua_State* L, int nexeccalls);
void luaV_concat(lua_State* L, int total, int last);
