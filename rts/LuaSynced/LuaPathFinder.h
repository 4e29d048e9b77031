// Lua's way to the path finder: path objects (Lua userdata holding a path id,
// deleted in the path manager when collected) and the extra node cost arrays
// game code hands the path finder, in numbered slots of one program-wide list
// per kind of caller (synced, unsynced). Every call goes to `pathManager` with
// the caller's synced flag. Lua C functions on the thread that runs the game's
// Lua code; the path manager reads an active array in place.
#pragma once

struct lua_State;
namespace creg {
class ISerializer;
}

namespace LuaPathFinder {
/// Registers the path metatable and the functions into the table on top of the stack, and
/// empties the overlay list of this state's kind (switching its active array off first).
bool PushEntries(lua_State* L);
/// Pushes the waypoints of the path as an array of {x, y, z} and the 1-based starts of its
/// sections; returns 2, or 0 (nothing pushed) for the id 0.
int PushPathNodes(lua_State* L, unsigned int pathID);
/// Writes or reads the synced callers' arrays and which of them the path finder uses (a
/// saved game; run after the finder's own state). Throws content_error for a list that
/// does not fit this map.
void SerializeSyncedOverlays(creg::ISerializer* s);
} // namespace LuaPathFinder
