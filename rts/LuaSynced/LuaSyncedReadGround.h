// The read functions of the map and of space: heights, normals, terrain types
// and blocking, grass, tides and wind, positions seen by an ally team, move and
// build tests, heading and facing conversions, and rays traced against the
// ground and against units and features. Installed with the rest of the read
// table; plain Lua C functions on the thread that runs the game's Lua code;
// they change nothing.
#pragma once

struct lua_State;

namespace LuaSyncedReadGround {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
/// Registers the four ray traces (LuaSyncedReadRays.cpp).
void PushRayEntries(lua_State* L);
} // namespace LuaSyncedReadGround
