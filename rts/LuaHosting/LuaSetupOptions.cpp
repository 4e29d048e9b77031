/*
 * Copies options from the game setup into Lua: whole maps through PushOptions, one value through
 * PushOption. The four public functions only choose the map.
 */
#include "LuaHosting/LuaSetupOptions.h"

#include "Records/Setup/GameSetup.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

namespace {
int PushOptions(lua_State* L, const CGameSetup::OptionMap* options)
{
	lua_newtable(L);
	// A null map gives an empty table, so a script can index the result either way.
	if (options == nullptr)
		return 1;
	for (const auto& [key, value] : *options) {
		lua_pushlstring(L, key.data(), key.size());
		lua_pushlstring(L, value.data(), value.size());
		lua_rawset(L, -3);
	}
	return 1;
}

/// The option's value; nothing for a missing key. The key ends at its first zero byte.
int PushOption(lua_State* L, const CGameSetup::OptionMap& options)
{
	const char* key = luaL_checkstring(L, 1);
	const auto it = options.find(std::string(key));
	// No result reads as nil in Lua, which sets a missing option apart from an empty one.
	if (it == options.end())
		return 0;
	lua_pushlstring(L, it->second.data(), it->second.size());
	return 1;
}
} // namespace

int LuaSetupOptions::GetMapOptions(lua_State* L)
{
	return PushOptions(L, &CGameSetup::GetMapOptions());
}

int LuaSetupOptions::GetModOptions(lua_State* L)
{
	return PushOptions(L, &CGameSetup::GetModOptions());
}

int LuaSetupOptions::GetMapOption(lua_State* L)
{
	return PushOption(L, CGameSetup::GetMapOptions());
}

int LuaSetupOptions::GetModOption(lua_State* L)
{
	return PushOption(L, CGameSetup::GetModOptions());
}
