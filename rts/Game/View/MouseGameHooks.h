// Puts the game behind the mouse handler's and the minimap's questions: the
// camera and its controller, the game's state, the documents, the window
// system's cursor, the drawers the minimap's picture takes and the command
// menu. The windowed program installs them while its game view builds the
// interface. Main thread. Unsynced.
#pragma once

namespace MouseGameHooks {
void Install();
} // namespace MouseGameHooks
