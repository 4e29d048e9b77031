// Read functions of the synced Lua API that only consult the game setup: the
// start script's map and game options. Plain Lua C functions, registered by
// the environments that offer them; they run on the thread of their state.
#pragma once

struct lua_State;

class LuaSyncedRead {
public:
	/// Pushes one new table of every map option (key to value, both strings); 1 result.
	static int GetMapOptions(lua_State* L);
	/// Pushes one new table of every game option (key to value, both strings); 1 result.
	static int GetModOptions(lua_State* L);
};
