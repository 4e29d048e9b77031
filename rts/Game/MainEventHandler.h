// What the windowed program does with the window's events: quitting, the
// window shown, hidden, moved, resized or closed, focus, keys and text for the
// active controller. Main thread only. Unsynced.
#pragma once

#include <SDL2/SDL_events.h>

namespace MainEventHandler {
/// Always false: handlers after this one see the event as well.
bool Handle(const SDL_Event& event);
} // namespace MainEventHandler
