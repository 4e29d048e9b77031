// Installs what the in-game panels ask of the game, the camera, the map
// drawings and the player table (Game/UI/PanelHooks.h), and puts the defaults
// back; keeps the action-switched panels in step with their switches. Main
// thread. Unsynced.
#pragma once

struct SPresentationState;

namespace PanelGameHooks {
void Install();
void Reset();
/// Opens and closes the panels the actions switch (the message console, the game
/// information window and the profiler overlay) and passes on the end-game window's
/// mode; a window that closed itself clears its switch.
void FollowPresentation(SPresentationState& state);
} // namespace PanelGameHooks
