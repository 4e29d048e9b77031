// What the in-game panels ask of the game, the camera, the map drawings and
// the player table (Interface/UI/PanelHooks.h), handed to each panel the view makes;
// installs the input receivers' bridge to the documents and puts the default
// back; keeps the action-switched panels in step with their switches. Main
// thread. Unsynced.
#pragma once

struct SPanelHooks;
struct SPresentationState;

namespace PanelGameHooks {
SPanelHooks Panels();
void Install();
void Reset();
/// Opens and closes the panels the actions switch (the message console, the game
/// information window and the profiler overlay) and passes on the end-game window's
/// mode; a window that closed itself clears its switch.
void FollowPresentation(SPresentationState& state);
} // namespace PanelGameHooks
