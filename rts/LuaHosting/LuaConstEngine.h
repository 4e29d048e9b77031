// The Engine constant table: version texts, build facts, the FeatureSupport
// table that tells games which engine behaviours they can rely on, and the text
// colour codes. Filled once when a state is set up, never refreshed. Runs on
// the thread of the state.
#pragma once

struct lua_State;

namespace LuaConstEngine {
/// Fills the table on top of the stack; wordSize is 0 in a synced state.
bool PushEntries(lua_State* L);
/// Pushes a new table with the one-byte strings that switch text colours ("Color",
/// "ColorAndOutline", "Reset"), following the font handler's old-indicator switch.
void PushTextColorCodes(lua_State* L);
} // namespace LuaConstEngine
