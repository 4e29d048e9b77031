/*
 * Forwards Lua calls to the global `metalMap` and registers the functions in two groups, so that a
 * table of read functions does not bring the setter with it. Each Lua function returns how many
 * results it pushed.
 */
#include "LuaSynced/LuaMetalMap.h"

#include "LuaSynced/LuaSyncedArgs.h"
#include "Map/MetalMap.h"

namespace {
int GetMetalMapSize(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(metalMap.GetSizeX()));
	lua_pushnumber(L, static_cast<float>(metalMap.GetSizeZ()));
	return 2;
}

int GetMetalAmount(lua_State* L)
{
	lua_pushnumber(L, metalMap.GetMetalAmount(luaL_checkint(L, 1), luaL_checkint(L, 2)));
	return 1;
}

int SetMetalAmount(lua_State* L)
{
	// Reading the coordinates first makes a bad x raise its error before a bad z, and both before
	// the amount; the map changes only once all three have passed.
	const int x = luaL_checkint(L, 1);
	const int z = luaL_checkint(L, 2);
	metalMap.SetMetalAmount(x, z, LuaSyncedArgs::CheckFloat(L, 3));
	return 0;
}

int GetMetalExtraction(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(metalMap.GetMetalExtraction(luaL_checkint(L, 1), luaL_checkint(L, 2))));
	return 1;
}
} // namespace

namespace LuaMetalMap {
bool PushCtrlEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {{"SetMetalAmount", SetMetalAmount}};
	LuaSyncedArgs::RegisterFunctions(L, entries);
	return true;
}

bool PushReadEntries(lua_State* L)
{
	const LuaSyncedArgs::SFunction entries[] = {
	    {"GetMetalMapSize", GetMetalMapSize},
	    {"GetMetalAmount", GetMetalAmount},
	    {"GetMetalExtraction", GetMetalExtraction},
	};
	LuaSyncedArgs::RegisterFunctions(L, entries);
	return true;
}
} // namespace LuaMetalMap
