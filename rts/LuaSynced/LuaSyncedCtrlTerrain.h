// The terrain functions of the synced control table: the synced and original
// height maps and the smoothed mesh (rectangles and batches of single-corner
// edits that cost one area recalculation), terrain types, tides and wind, the
// building mask and grass. Installed only into synced environments; plain Lua
// C functions on the thread that runs the game's Lua code. The batch flags and
// rectangle live in LuaSyncedCtrlState.
#pragma once

struct lua_State;

namespace LuaSyncedCtrlTerrain {
/// Registers the functions into the table on top of the stack.
void PushEntries(lua_State* L);
} // namespace LuaSyncedCtrlTerrain
