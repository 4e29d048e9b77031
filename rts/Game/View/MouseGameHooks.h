// Puts the game behind the mouse handler's and the minimap's questions: the
// camera and its controller, the game's state, the documents, the window
// system's cursor and the drawers the minimap's picture takes. The windowed
// program's view hands them to the mouse handler when it loads the interface
// and to the minimap when it builds it. Main thread. Unsynced.
#pragma once

#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"

namespace MouseGameHooks {
SMouseHooks Mouse();
SMiniMapDrawHooks MiniMap();
} // namespace MouseGameHooks
