// What the simulation's hooks reach above it while a game exists: COB scripts
// call the rules' Lua functions, unit scripts and weapons play through the
// sound system's channels and ask who the local player is, weapons under
// direct control ask whether their player fires, and explosions learn whether
// the map's water and ground are void; LuaUI hears of each weapon's explosion
// and its call-ins ask for the game's frame timings. Installed when the game object is made,
// reset to the hooks' defaults when it goes. Main thread. The direct-control
// and void answers read synced state only; the rest is heard, never counted.
#pragma once

namespace GameHooks {
void Install();
void Reset();
} // namespace GameHooks
