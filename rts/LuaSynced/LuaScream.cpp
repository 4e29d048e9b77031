#include "LuaSynced/LuaScream.h"

#include "LuaHosting/LuaUtils.h"
#include "System/Log/ILog.h"

#include <string>
#include <utility>

namespace {
constexpr const char* ScreamMeta = "Scream";

/// The userdata holds the registry reference of the value it guards.
int* CheckScream(lua_State* L)
{
	return static_cast<int*>(luaL_checkudata(L, 1, ScreamMeta));
}

// The registry cannot hold nil under a reference of its own (nil gets the one reference
// shared by every nil), so a guarded nil is stored as this marker.
char nilMarker;

/// Pushes the value at index, nil as the marker.
void PushStored(lua_State* L, int index)
{
	if (lua_isnil(L, index))
		lua_pushlightuserdata(L, &nilMarker);
	else
		lua_pushvalue(L, index);
}

void PushGuarded(lua_State* L, int ref)
{
	lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
	if (lua_touserdata(L, -1) == &nilMarker) {
		lua_pop(L, 1);
		lua_pushnil(L);
	}
}

int MetaGC(lua_State* L)
{
	int* slot = CheckScream(L);
	// Lua code can reach __gc through getmetatable; a second run must not free the reference twice
	if (*slot == LUA_NOREF)
		return 0;
	const int ref = std::exchange(*slot, LUA_NOREF);
	PushGuarded(L, ref);
	if (lua_isfunction(L, -1)) {
		const int status = lua_pcall(L, 0, 0, 0);
		if (status != 0) {
			LOG_L(L_ERROR, "Scream: error(%i) = %s", status, luaL_tosstring(L, -1).c_str());
			lua_pop(L, 1);
		}
	} else if (lua_isstring(L, -1) != 0) {
		LOG_L(L_NOTICE, "SCREAM: %s", lua_tostring(L, -1));
		lua_pop(L, 1);
	} else {
		lua_pop(L, 1);
	}
	luaL_unref(L, LUA_REGISTRYINDEX, ref);
	return 0;
}

int MetaIndex(lua_State* L)
{
	const int ref = *CheckScream(L);
	const std::string key = luaL_checkstring(L, 2);
	if (key != "func" || ref == LUA_NOREF)
		return 0;
	PushGuarded(L, ref);
	return 1;
}

int MetaNewIndex(lua_State* L)
{
	const int ref = *CheckScream(L);
	if (std::string(luaL_checkstring(L, 2)) != "func" || ref == LUA_NOREF)
		return 0;
	lua_settop(L, 3);
	PushStored(L, 3);
	lua_rawseti(L, LUA_REGISTRYINDEX, ref);
	return 0;
}

int CreateScream(lua_State* L)
{
	lua_settop(L, 1);
	int* ref = static_cast<int*>(lua_newuserdata(L, sizeof(int)));
	PushStored(L, 1);
	*ref = luaL_ref(L, LUA_REGISTRYINDEX);
	luaL_getmetatable(L, ScreamMeta);
	lua_setmetatable(L, -2);
	return 1;
}

void CreateMetatable(lua_State* L)
{
	luaL_newmetatable(L, ScreamMeta);
	LuaPushNamedCFunc(L, "__gc", MetaGC);
	LuaPushNamedCFunc(L, "__index", MetaIndex);
	LuaPushNamedCFunc(L, "__newindex", MetaNewIndex);
	lua_pop(L, 1);
}
} // namespace

namespace LuaScream {
bool PushEntries(lua_State* L)
{
	CreateMetatable(L);
	lua_pushliteral(L, "CreateScream");
	lua_pushcfunction(L, CreateScream);
	lua_rawset(L, -3);
	return true;
}
} // namespace LuaScream
