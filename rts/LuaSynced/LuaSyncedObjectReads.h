// The position, rotation and blocking reads that the unit and the feature
// reads of the synced API share, and the radar error the reader sees on a
// unit's positions. Each takes an object its caller parsed and tested. Plain
// functions on the thread that runs the game's Lua code; they change nothing.
#pragma once

struct lua_State;
struct float3;
class CSolidObject;
class CUnit;

namespace LuaSyncedObjectReads {
/// The offset the reader sees on the unit's positions (LuaSyncedUnitArg::RadarError).
float3 RadarError(lua_State* L, const CUnit* unit);
/// `pos`, then `midPos` and `aimPos` when arguments 2 and 3 ask for them, each offset by
/// error (the radar error of a unit, none for features); returns 3, 6 or 9.
int GetSolidObjectPosition(lua_State* L, const CSolidObject* object, const float3& error);
/// The three Euler angles of the object's transform; returns 3.
int GetSolidObjectRotation(lua_State* L, const CSolidObject* object);
/// Blocking, the three collision bits, crushable, enemy pushing and height changes; returns 7.
int GetSolidObjectBlocking(lua_State* L, const CSolidObject* object);
} // namespace LuaSyncedObjectReads
