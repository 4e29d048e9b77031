// What the windowed program does with the window's events: quitting, the
// window shown, hidden, moved, resized or closed, focus, keys and text for the
// active controller. Hidden and shown full-screen windows lose and regain the
// GL context's resources through two hooks the renderer fills. Main thread
// only. Unsynced.
#pragma once

#include <SDL2/SDL_events.h>

#include <functional>

namespace MainEventHandler {
/// Called when a full-screen window is hidden or minimised, and when it is
/// shown, maximised or restored again; empty until the renderer installs them.
struct ContextHooks {
	std::function<void()> lost;
	std::function<void()> reinit;
};
ContextHooks& Hooks();

/// Always false: handlers after this one see the event as well.
bool Handle(const SDL_Event& event);
} // namespace MainEventHandler
