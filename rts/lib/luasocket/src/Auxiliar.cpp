/*
 * Builds socket classes as Lua metatables and tests userdata against them. auxiliar_newclass must
 * run first for a class name, because grouping, attaching and checking all fetch the metatable
 * from the registry by that name. The get functions return null on a mismatch, and the check
 * functions turn that null into a Lua error. Raw access is used on the metatables, so no
 * metamethods run.
 */
#include "lib/luasocket/src/Auxiliar.h"

#include "lib/lua/include/lauxlib.h"

#include <cstdio>

void auxiliar_newclass(lua_State* L, const char* classname, const luaL_Reg* func)
{
	luaL_newmetatable(L, classname);
	lua_pushstring(L, "__index");
	lua_newtable(L);
	lua_pushstring(L, "class");
	lua_pushstring(L, classname);
	lua_rawset(L, -3);
	// stack: metatable, "__index", index table
	for (; func->name != nullptr; func++) {
		lua_pushstring(L, func->name);
		lua_pushcfunction(L, func->func);
		// With name and function pushed, -3 is the index table and -5 the metatable, so "__gc"
		// lands in the metatable and "send" in the index table.
		lua_rawset(L, (func->name[0] == '_') ? -5 : -3);
	}
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

void auxiliar_add2group(lua_State* L, const char* classname, const char* groupname)
{
	luaL_getmetatable(L, classname);
	lua_pushstring(L, groupname);
	lua_pushboolean(L, 1);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

void auxiliar_setclass(lua_State* L, const char* classname, int objidx)
{
	luaL_getmetatable(L, classname);
	// The metatable just pushed moves relative indices down by one: -1 becomes -2.
	if (objidx < 0)
		objidx--;
	lua_setmetatable(L, objidx);
}

void* auxiliar_checkclass(lua_State* L, const char* classname, int objidx)
{
	void* data = auxiliar_getclassudata(L, classname, objidx);
	if (data == nullptr)
		luaL_typerror(L, objidx, classname);
	return data;
}

void* auxiliar_checkgroup(lua_State* L, const char* groupname, int objidx)
{
	void* data = auxiliar_getgroupudata(L, groupname, objidx);
	if (data == nullptr) {
		char msg[48];
		// At most 35 characters of the name, 9 of " expected" and the terminator make 45 bytes,
		// within msg.
		std::snprintf(msg, sizeof(msg), "%.35s expected", groupname);
		luaL_argerror(L, objidx, msg);
	}
	return data;
}

void* auxiliar_getclassudata(lua_State* L, const char* classname, int objidx)
{
	void* data = lua_touserdata(L, objidx);
	// lua_getmetatable comes last because it pushes nothing when it fails, so this early return
	// leaves the stack balanced.
	if (data == nullptr || lua_islightuserdata(L, objidx) || !lua_getmetatable(L, objidx))
		return nullptr;
	luaL_getmetatable(L, classname);
	const bool same = lua_rawequal(L, -1, -2) != 0;
	lua_pop(L, 2);
	return same ? data : nullptr;
}

void* auxiliar_getgroupudata(lua_State* L, const char* groupname, int objidx)
{
	void* data = lua_touserdata(L, objidx);
	if (data == nullptr || lua_islightuserdata(L, objidx) || !lua_getmetatable(L, objidx))
		return nullptr;
	lua_pushstring(L, groupname);
	lua_rawget(L, -2);
	const bool member = !lua_isnil(L, -1);
	lua_pop(L, 2);
	return member ? data : nullptr;
}

bool auxiliar_checkboolean(lua_State* L, int objidx)
{
	if (!lua_isboolean(L, objidx))
		luaL_typerror(L, objidx, lua_typename(L, LUA_TBOOLEAN));
	return lua_toboolean(L, objidx) != 0;
}

int auxiliar_tostring(lua_State* L)
{
	if (lua_getmetatable(L, 1)) {
		lua_getfield(L, -1, "__index");
		if (lua_istable(L, -1)) {
			lua_getfield(L, -1, "class");
			if (lua_isstring(L, -1)) {
				lua_pushfstring(L, "%s: %p", lua_tostring(L, -1), lua_touserdata(L, 1));
				return 1;
			}
		}
	}
	return luaL_error(L, "invalid object passed to the socket __tostring");
}
