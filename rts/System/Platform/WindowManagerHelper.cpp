#include "System/Platform/WindowManagerHelper.h"

namespace WindowManagerHelper {
void BlockCompositing(SDL_Window* /*window*/) {}

// Icons come from bitmaps, which have no reader yet; without one there is
// nothing to set, and removing an icon the window never had changes nothing.
void SetIconSurface(SDL_Window* /*window*/, CBitmap* /*bitmap*/) {}

void SetWindowResizable(SDL_Window* /*window*/, bool /*resizable*/) {}
} // namespace WindowManagerHelper
