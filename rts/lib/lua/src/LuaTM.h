// Tag-method (metamethod) names and lookup, with the per-table cache of
// absent methods. Thread of the state only.
#pragma once

#include "lib/lua/src/LuaObject.h"

enum TMS {
	TM_INDEX,
	TM_NEWINDEX,
	TM_GC,
	TM_MODE,
	TM_EQ,
	TM_ADD,
	TM_SUB,
	TM_MUL,
	TM_DIV,
	TM_MOD,
	TM_POW,
	TM_UNM,
	TM_LEN,
	TM_LT,
	TM_LE,
	TM_CONCAT,
	TM_CALL,
	TM_COUNT
};

#define gfasttm(g, et, e)                                                                                              \
	((et) == nullptr ? nullptr : ((et)->flags & (1u << (e))) ? nullptr : luaT_gettm(et, e, (g)->tmname[e]))
#define fasttm(l, et, e) gfasttm(G(l), et, e)

extern const char* const luaT_typenames[];
extern const char* const luaT_eventname[];

const TValue* luaT_gettm(Table* events, TMS event, TString* ename);
const TValue* luaT_gettmbyobj(lua_State* L, const TValue* o, TMS event);
void luaT_init(lua_State* L);
/// Type name of a tag, "no value" for LUA_TNONE.
const char* luaT_typename(int tag);
