// Debug input emulation for unsynced Lua: seven functions in the `debug` table
// that press and release keys and mouse buttons, move the mouse and turn the
// wheel as if the user had, and the engine's release of everything emulated
// (when the window loses focus, and silently when the interface is torn down).
// Main thread only. Unsynced.
#pragma once

struct lua_State;

/// The mouse input's side of an emulated motion, installed by the mouse input
/// (the headless program has none): records (x, y) as the cursor's position and
/// gives the one before; false while there is no mouse input.
struct SDebugMouseInputHooks {
	bool (*setPos)(int x, int y, int& outLastX, int& outLastY) = nullptr;
};

namespace LuaDebugExtra {
/// Fills the table on top of the stack (the `debug` table).
bool PushEntries(lua_State* L);

/// Releases every emulated key and button; with sendEvents the active controller and
/// the mouse handler hear the releases of what the user is not holding.
void ClearEmulatedInput(bool sendEvents);
} // namespace LuaDebugExtra
