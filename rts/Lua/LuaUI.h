// The user interface's Lua handle ("LuaUI", order 2000, user mode, unsynced).
// This form holds what the other handles reach of it: the global pointer, the
// layout fallback of chat-style actions and the user-interface Lua messages
// (through the call-ins every handle has); the unsynced Lua API builds the
// environment. At most one exists; main thread only.
#pragma once

#include "Lua/LuaHandle.h"

#include <string>

class CLuaUI : public CLuaHandle {
public:
	/// Calls the global "ConfigureLayout" with the text; true when it ran without error.
	bool ConfigureLayout(const std::string& command);

protected:
	/// Stores this handle in `luaUI`; the destructor clears it again.
	CLuaUI();
	~CLuaUI() override;
};

/// Null while no user interface is loaded.
extern CLuaUI* luaUI;
