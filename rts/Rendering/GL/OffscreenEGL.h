// The GL context of the engine: an EGL display, a pixel-buffer surface that GL
// renders into off-screen, and a desktop GL context, created by version and
// profile. Finished frames are read back from the surface and shown by the
// frame presenter (FramePresenter.h). Mesa's surfaceless platform serves when
// no display server runs. Process-wide state; every call belongs to the thread
// that holds the context (MakeCurrent moves it). Unsynced.
#pragma once

#include "System/type2.h"

namespace OffscreenEGL {
/// Display, configuration, a surface of `size` (at least 1x1) and a context of
/// at least `minVersion`, compatibility profile first, made current. False after
/// one error line, with everything made so far released.
bool CreateContext(const int2& minVersion, const int2& size);
/// Releases and destroys context and surface; terminates the display when asked.
void DestroyContext(bool terminate);
/// Replaces the surface by one of `size`; the old one stays when that fails.
bool ResizeSurface(const int2& size);
/// release false: context and surface current on this thread; true: nothing current.
/// Without a display it does nothing and returns false.
bool MakeCurrent(bool release);
/// The surface's size; 0x0 without one.
int2 GetSurfaceSize();
bool HasContext();
/// The address of a GL entry point, null when unknown.
void* GetProcAddress(const char* name);
} // namespace OffscreenEGL
