// Tag-method names and lookup.
#include "lib/lua/src/LuaTM.h"

#include "lib/lua/src/LuaState.h"
#include "lib/lua/src/LuaString.h"
#include "lib/lua/src/LuaTable.h"

// Finds metamethods in metatables by names created once per state. luaT_init has to run before
// fasttm or luaT_gettmbyobj, which search with the strings it stores in tmname by event number.
// Type names are likewise indexed by tag.
const char* const luaT_typenames[] = {"nil",      "boolean",  "userdata", "number", "string", "table",
                                      "function", "userdata", "thread",   "proto",  "upval"};

const char* const luaT_eventname[] = {"__index", "__newindex", "__gc",  "__mode",   "__eq",  "__add",
                                      "__sub",   "__mul",      "__div", "__mod",    "__pow", "__unm",
                                      "__len",   "__lt",       "__le",  "__concat", "__call"};

const char* luaT_typename(int tag)
{
	return (tag == LUA_TNONE) ? "no value" : luaT_typenames[tag];
}

void luaT_init(lua_State* L)
{
	for (int i = 0; i < TM_N; i++) {
		G(L)->tmname[i] = luaS_new(L, luaT_eventname[i]);
		luaS_fix(G(L)->tmname[i]);
	}
}

const TValue* luaT_gettm(Table* events, TMS event, TString* ename)
{
	const TValue* tm = luaH_getstr(events, ename);
	if (ttisnil(tm)) {
		// TM_EQ is 4, so its absence sets 16, and gfasttm skips the search until a write such as
		// luaH_set zeroes flags. Events above 7 have no bit in the byte.
		events->flags |= cast_byte(1u << event); // remember the absence for the fast path
		return nullptr;
	}
	return tm;
}

const TValue* luaT_gettmbyobj(lua_State* L, const TValue* o, TMS event)
{
	Table* mt;
	switch (ttype(o)) {
	case LUA_TTABLE:
		mt = hvalue(o)->metatable;
		break;
	case LUA_TUSERDATA:
		mt = uvalue(o)->metatable;
		break;
	default:
		mt = G(L)->mt[ttype(o)];
	}
	// A miss yields the nil object, not null as in luaT_gettm, so callers test with ttisnil.
	return (mt ? luaH_getstr(mt, G(L)->tmname[event]) : luaO_nilobject);
}
