// What the handles below drawing reach of the user interface's handle (LuaUI.h),
// which sits above drawing: the handle itself, for the calls between handles,
// and recomputing the teams it may read and control after the god mode changed.
// LuaUI.cpp installs these while the program starts; until then, and in programs
// without it, there is no user interface. Main thread only.
#pragma once

#include "System/InstalledHooks.h"

class CLuaHandle;

struct SLuaUIHooks {
	/// Null while no user interface is loaded.
	CLuaHandle* (*handle)() = []() -> CLuaHandle* { return nullptr; };
	void (*updateTeams)() = [] {};
};

struct lua_State;
/// The documents' Lua side, which the interface hands LuaUI when it builds the handle:
/// LuaUI's state gets the documents' table, and lets go of its documents before it closes.
struct SLuaUIDocs {
	/// False when the documents cannot take the state.
	bool (*bindState)(lua_State*) = [](lua_State*) { return false; };
	void (*releaseState)(lua_State*) = [](lua_State*) {};
};
