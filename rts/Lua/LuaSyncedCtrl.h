// The control functions of the synced Lua API: the entries of `Tarnel` that
// change the simulation (creating, destroying and transferring units and their
// wrecks so far), with the control-side argument parser they share. Installed
// only into synced environments; they run on the thread that runs the game's
// Lua code, inside a synced call-in or frame, and may re-enter Lua through the
// call-ins of the simulation calls they make, bounded by the depth counters of
// LuaSyncedCtrlState.
#pragma once

struct lua_State;
class CUnit;

class LuaSyncedCtrl {
public:
	/// Resets the re-entrancy state when nothing runs, registers the control functions into
	/// the table on top of the stack, then the move control, unit script and metal map slots.
	static bool PushEntries(lua_State* L);

	/// The unit whose id is the integer argument, when it lives and the caller controls it.
	/// A non-number raises the interpreter's integer argument error.
	static CUnit* ParseUnit(lua_State* L, const char* caller, int index);
	/// The caller may change the units, orders and resources of the team.
	static bool CanControlTeam(lua_State* L, int team);

	static int CreateUnit(lua_State* L);
	static int DestroyUnit(lua_State* L);
	static int TransferUnit(lua_State* L);
	static int CreateUnitWreck(lua_State* L);
};
