// Window-manager requests for the main window: the icon, compositing, the
// window state and resizability. Only the icon does real work on this platform.
// The helper keeps the last icon's bitmap and surface for the process; the
// windowed program alone links it. Any thread may set the icon (other threads'
// requests run at the main thread's next window update). Unsynced.
#pragma once

#include <cstdint>

struct SDL_Window;
class CBitmap;

namespace WindowManagerHelper {
/// Sets the icon of the application's window from a 3- or 4-channel bitmap that is
/// 32 x 32 pixels, or of any size with force; other bitmaps log a warning and change nothing.
void SetIcon(CBitmap* icon, bool force);
/// Sets the window icon from a copy of the bitmap; null removes it and empties the copy.
/// True when the icon is set or queued for the main thread.
bool SetIconSurface(SDL_Window* window, CBitmap* icon);
/// Asks the window manager to stop compositing the window; nothing on this platform.
void BlockCompositing(SDL_Window* window);
/// The window's SDL flags.
std::uint32_t GetWindowState(SDL_Window* window);
/// Nothing on this platform: the window is created resizable and stays so.
void SetWindowResizable(SDL_Window* window, bool resizable);
} // namespace WindowManagerHelper
