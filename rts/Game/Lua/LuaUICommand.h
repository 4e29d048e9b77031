// `Tarnel.GetUICommands`: the action commands (key bindings and console
// commands) of both command registries as Lua sees them. It reads the game's
// registries, so it sits with the program shell. Main thread only.
#pragma once

struct lua_State;

class LuaUICommand {
public:
	/// Registers "GetUICommands" into the table on top of the stack.
	static bool PushEntries(lua_State* L);
	/// One table: the synced commands, then the unsynced ones, each group by lower-case
	/// name, stored from key 0 (so the length operator counts one less than the entries).
	static int GetUICommands(lua_State* L);
};
