// The control functions of the synced Lua API: the entries of `Tarnel` that
// change the simulation (creating, destroying and transferring units and their
// wrecks so far), with the control-side argument parser they share. Installed
// only into synced environments; they run on the thread that runs the game's
// Lua code, inside a synced call-in or frame, and may re-enter Lua through the
// call-ins of the simulation calls they make, bounded by the depth counters of
// LuaSyncedCtrlState.
#pragma once

struct lua_State;
class CCommandQueue;
class CFeature;
class CProjectile;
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
	/// The feature whose id is the integer argument, when it exists and the caller controls it:
	/// full control, else the feature's ally team is the control team's, and a feature of no
	/// ally team answers to the Gaia team only. A non-number raises the integer argument error.
	static CFeature* ParseFeature(lua_State* L, const char* caller, int index);
	/// The live synced projectile of the integer argument, when the caller controls it: full
	/// control, else the projectile's ally team is the control team's.
	static CProjectile* ParseProjectile(lua_State* L, const char* caller, int index);

	static int CreateUnit(lua_State* L);
	static int DestroyUnit(lua_State* L);
	static int TransferUnit(lua_State* L);
	static int CreateUnitWreck(lua_State* L);

	// Orders and command menus.
	static int GiveOrderToUnit(lua_State* L);
	static int GiveOrderToUnitMap(lua_State* L);
	static int GiveOrderToUnitArray(lua_State* L);
	static int GiveOrderArrayToUnit(lua_State* L);
	static int GiveOrderArrayToUnitMap(lua_State* L);
	static int GiveOrderArrayToUnitArray(lua_State* L);
	static int UnitFinishCommand(lua_State* L);
	static int InsertUnitCmdDesc(lua_State* L);
	static int EditUnitCmdDesc(lua_State* L);
	static int RemoveUnitCmdDesc(lua_State* L);
	static int SetUnitTooltip(lua_State* L);

	/// Pushes an array of at most maxCount commands of the queue, front first, each a table
	/// of id, params, options and tag.
	static void PushCommandQueue(lua_State* L, const CCommandQueue& queue, unsigned maxCount);
	/// For the read functions of build queues: the allied unit of argument 1's queue as runs
	/// of build orders ({[defID] = count}, ...) and their number; with canBuild only orders of
	/// definitions the unit can build. Two results, or none for an unseen unit.
	static int PushBuildQueue(lua_State* L, bool canBuild, const char* caller);
};
