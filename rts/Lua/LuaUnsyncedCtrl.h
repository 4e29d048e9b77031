// The unsynced control functions of `Tarnel`, as far as they exist: Echo and
// Log, which only write this machine's log, so the synced environments may
// hold them too (a synced script that calls them changes nothing that another
// machine could differ in). The user interface's controls join them when its
// environment is built. Plain Lua C functions on the thread of the calling
// state; registered into the unsynced control slots while the program starts.
#pragma once

struct lua_State;

class LuaUnsyncedCtrl {
public:
	/// Registers the functions into the table on top of the stack.
	static bool PushEntries(lua_State* L);
};
