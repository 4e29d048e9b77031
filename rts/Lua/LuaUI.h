// The user interface's Lua handle ("LuaUI", order 2000, user mode, unsynced).
// This form holds what the other handles and the players reach of it: the
// global pointer, the layout fallback of chat-style actions, the user-interface
// Lua messages (through the call-ins every handle has) and the team update
// after a team or spectator change, which has nothing to recompute while no
// user interface environment is built; the unsynced Lua API builds that. At
// most one exists; main thread only. Unsynced.
#pragma once

#include "Lua/LuaHandle.h"

#include <string>

class CLuaUI : public CLuaHandle {
public:
	/// Recomputes the teams the user interface may read and control.
	static void UpdateTeams() {}

	/// The handle's "GotChatMsg", and "ConfigureLayout" when that did not take the text.
	bool GotChatMsg(const std::string& msg, int playerID) override;
	/// Calls the global "ConfigureLayout" with the text; true when it ran without error.
	bool ConfigureLayout(const std::string& command);

protected:
	/// Stores this handle in `luaUI`; the destructor clears it again.
	CLuaUI();
	~CLuaUI() override;
};

/// Null while no user interface is loaded.
extern CLuaUI* luaUI;
