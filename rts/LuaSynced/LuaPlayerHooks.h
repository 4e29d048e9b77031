// The players as the synced API reads them: the player table belongs to the
// program shell, above the Lua APIs, so it installs these accessors once at
// start-up (PlayerHandler.cpp); until then there are no players. Main thread,
// or the game-load thread while nothing else runs Lua.
#pragma once

#include "LuaHosting/LuaRulesParams.h"

class CUnit;
class PlayerBase;

struct SLuaPlayerHooks {
	int (*count)() = [] { return 0; };
	/// The record of that number, or null for a free slot.
	PlayerBase* (*player)(int playerNum) = [](int) -> PlayerBase* { return nullptr; };
	LuaRulesParams::Params* (*params)(int playerNum) = [](int) -> LuaRulesParams::Params* { return nullptr; };
	bool (*active)(int playerNum) = [](int) { return false; };
	/// Milliseconds.
	int (*ping)(int playerNum) = [](int) { return 0; };
	/// The unit under the player's direct control, or null.
	const CUnit* (*controlledUnit)(int playerNum) = [](int) -> const CUnit* { return nullptr; };
	/// Rebuilds every player's controlled teams from the god mode.
	void (*updateControlledTeams)() = [] {};
};

inline SLuaPlayerHooks luaPlayerHooks;
