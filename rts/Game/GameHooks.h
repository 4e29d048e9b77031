// What the simulation's hooks reach above it while a game exists: COB scripts
// call the rules' Lua functions, unit scripts and weapons play through the
// sound system's channels and ask who the local player is, weapons under
// direct control ask whether their player fires, and explosions learn whether
// the map's water and ground are void; LuaUI hears of each weapon's explosion;
// the Lua handles' builders hand them what they read of the game; the unsynced
// Lua API orders through the local selection and changes it. Installed when the
// game object is made, reset to the hooks' defaults when it goes. Main thread. The direct-control
// and void answers read synced state only; the rest is heard, never counted.
#pragma once

struct SLuaGameView;

namespace GameHooks {
void Install();
void Reset();
/// What the Lua handles the shell builds read of the game: whether one runs, its frame
/// timing, the actions its input receiver matched last and its draw mode; no minimap,
/// which only the windowed view has.
SLuaGameView LuaGameView();
} // namespace GameHooks
