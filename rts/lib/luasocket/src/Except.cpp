// newtry and protect: a failure becomes an error value that is a table, and
// a protected function turns such an error back into nil and its message.
#include "lib/lua/include/lauxlib.h"
#include "lib/luasocket/src/SocketModules.h"

namespace {
int DoNothing(lua_State*)
{
	return 0;
}

/// The `try` function: returns its arguments when the first is true, else runs
/// the finalizer (errors ignored) and raises {second argument}.
int Finalize(lua_State* L)
{
	if (lua_toboolean(L, 1))
		return lua_gettop(L);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_pcall(L, 0, 0, 0);
	lua_settop(L, 2);
	lua_newtable(L);
	lua_pushvalue(L, 2);
	lua_rawseti(L, -2, 1);
	return lua_error(L);
}

int NewTry(lua_State* L)
{
	lua_settop(L, 1);
	if (lua_isnil(L, 1))
		lua_pushcfunction(L, DoNothing);
	lua_pushcclosure(L, Finalize, 1);
	return 1;
}

int Protected(lua_State* L)
{
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	if (lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0) == 0)
		return lua_gettop(L);
	if (!lua_istable(L, -1))
		return lua_error(L);
	lua_pushnil(L);
	lua_rawgeti(L, -2, 1);
	return 2;
}

int Protect(lua_State* L)
{
	lua_settop(L, 1);
	lua_pushcclosure(L, Protected, 1);
	return 1;
}

const luaL_Reg exceptFuncs[] = {
    {"newtry", NewTry},
    {"protect", Protect},
    {nullptr, nullptr},
};
} // namespace

void except_open(lua_State* L)
{
	luaL_register(L, nullptr, exceptFuncs);
}
