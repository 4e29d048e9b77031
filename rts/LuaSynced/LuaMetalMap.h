// The metal map functions of the synced Lua API: its size and the metal and
// extraction of a cell for every environment that reads, and setting a cell's
// metal for synced control. Cell coordinates are clamped onto the map. Plain
// Lua C functions on the thread that runs the game's Lua code.
#pragma once

struct lua_State;

namespace LuaMetalMap {
/// Adds SetMetalAmount to the control table on top of the stack; true.
bool PushCtrlEntries(lua_State* L);
/// Adds GetMetalMapSize, GetMetalAmount and GetMetalExtraction to the read table on top of
/// the stack; true.
bool PushReadEntries(lua_State* L);
} // namespace LuaMetalMap
