// Window-manager requests for the main window: compositing, the icon and the
// resize handle. On this platform the window manager offers nothing the engine
// uses, so the requests are accepted and change nothing. Main thread. Unsynced.
#pragma once

struct SDL_Window;
class CBitmap;

namespace WindowManagerHelper {
/// Asks the window manager to stop compositing the window; nothing on this platform.
void BlockCompositing(SDL_Window* window);
/// Sets the window icon from the bitmap; null removes it. The bitmap code owns the icon.
void SetIconSurface(SDL_Window* window, CBitmap* bitmap);
/// Nothing on this platform: the window is created resizable and stays so.
void SetWindowResizable(SDL_Window* window, bool resizable);
} // namespace WindowManagerHelper
