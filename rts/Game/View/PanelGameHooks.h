// Installs what the in-game panels ask of the game, the camera, the map
// drawings and the player table (Game/UI/PanelHooks.h), and puts the defaults
// back. Main thread. Unsynced.
#pragma once

namespace PanelGameHooks {
void Install();
void Reset();
} // namespace PanelGameHooks
