// The `MoveCtrl` sub-table of the synced control table: switching a unit
// between its own move type and the scripted one that synced Lua drives frame
// by frame, the scripted move type's members, tuning the members of the normal
// move types by key, the move definition and progress state. Installed with the
// control table into synced environments only; plain Lua C functions on the
// thread that runs the game's Lua code.
#pragma once

struct lua_State;

class LuaSyncedMoveCtrl {
public:
	/// Adds the `MoveCtrl` table to the table on top of the stack; true.
	static bool PushMoveCtrl(lua_State* L);

	static int IsEnabled(lua_State* L);
	static int Enable(lua_State* L);
	static int Disable(lua_State* L);
	static int SetTag(lua_State* L);
	static int GetTag(lua_State* L);
	static int SetProgressState(lua_State* L);
	static int SetExtrapolate(lua_State* L);
	static int SetPhysics(lua_State* L);
	static int SetPosition(lua_State* L);
	static int SetVelocity(lua_State* L);
	static int SetRelativeVelocity(lua_State* L);
	static int SetRotation(lua_State* L);
	static int SetRotationVelocity(lua_State* L);
	static int SetRotationOffset(lua_State* L);
	static int SetHeading(lua_State* L);
	static int SetTrackSlope(lua_State* L);
	static int SetTrackGround(lua_State* L);
	static int SetTrackLimits(lua_State* L);
	static int SetGroundOffset(lua_State* L);
	static int SetGravity(lua_State* L);
	static int SetDrag(lua_State* L);
	static int SetWindFactor(lua_State* L);
	static int SetLimits(lua_State* L);
	static int SetNoBlocking(lua_State* L);
	static int SetShotStop(lua_State* L);
	static int SetSlopeStop(lua_State* L);
	static int SetCollideStop(lua_State* L);
	static int SetLimitsStop(lua_State* L);
	static int SetAirMoveTypeData(lua_State* L);
	static int SetGroundMoveTypeData(lua_State* L);
	static int SetGunshipMoveTypeData(lua_State* L);
	static int SetMoveDef(lua_State* L);
};
