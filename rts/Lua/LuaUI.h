// The Lua user interface, as far as the players reach it: after a team or
// spectator change it recomputes which teams it may read and control. No Lua
// user interface runs yet, so there is nothing to recompute. Main thread only.
// Unsynced.
#pragma once

class CLuaUI {
public:
	static void UpdateTeams() {}
};
