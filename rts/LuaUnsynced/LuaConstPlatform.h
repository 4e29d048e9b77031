// The Platform constant table of unsynced Lua states: the graphics driver, SDL,
// the operating system and the hardware. Its values differ between machines,
// so synced states never receive it. Filled once when a state is set up; runs
// on the thread of the state (the main thread for handles).
#pragma once

struct lua_State;

namespace LuaConstPlatform {
/// Adds the GPU, GL and SDL entries to the table on top of the stack.
using GraphicsFiller = void (*)(lua_State* L);

/// Installed by the windowed program, whose renderer collected those facts at
/// start-up; the headless program installs none and so reports itself headless.
void SetGraphicsFiller(GraphicsFiller filler);

/// Fills the table on top of the stack.
bool PushEntries(lua_State* L);
} // namespace LuaConstPlatform
