// The game's and the map's options as Lua reads them: tables of every option, and
// one option's value, answered from the game setup alone. The synced read
// functions offer them to the game's scripts (LuaSyncedRead), and the rules,
// side and map parsers to theirs, so they sit with the hosting core below both.
// Plain Lua C functions on the thread that runs the parser or the game's Lua code.
#pragma once

struct lua_State;

class LuaSetupOptions {
public:
	/// Pushes one new table of every map option (key to value, both strings); 1 result.
	static int GetMapOptions(lua_State* L);
	/// Pushes one new table of every game option (key to value, both strings); 1 result.
	static int GetModOptions(lua_State* L);
	/// The value of the map option named by the string argument; nothing when it is not set.
	static int GetMapOption(lua_State* L);
	/// The value of the game option named by the string argument; nothing when it is not set.
	static int GetModOption(lua_State* L);
};
