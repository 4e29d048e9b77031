// Unit scripts written in Lua, run by a synced Lua handle. This form holds only
// the detach call a handle makes when it dies; no Lua unit script exists yet,
// so there is nothing to detach. Main thread only; synced.
#pragma once

class CLuaHandle;

class CLuaUnitScript {
public:
	/// Detaches every Lua unit script that belongs to the dying handle.
	static void HandleFreed(CLuaHandle* /*handle*/) {}
};
