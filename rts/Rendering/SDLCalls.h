// The SDL window-system calls of the renderer (and the clipboard and text input
// the Lua functions reach), as one table of pointers that
// start at SDL's own functions. Tests swap entries for fakes (displays, window
// attempts, grab and title state) the way they swap GL entries. Process-wide;
// read on the main thread, swapped only by tests between their cases. Unsynced.
#pragma once

#include <SDL2/SDL.h>

// Each entry takes its type from the SDL function through decltype, so a fake with another
// signature does not compile. The defaults make the table usable without a setup step. A swapped
// entry stays in force for the whole process until it is put back.
struct SSDLCalls {
	// SDL counts subsystem starts, so each successful InitSubSystem needs its own QuitSubSystem;
	// Quit shuts everything down whatever the counts are.
	decltype(&SDL_InitSubSystem) InitSubSystem = &SDL_InitSubSystem;
	decltype(&SDL_QuitSubSystem) QuitSubSystem = &SDL_QuitSubSystem;
	decltype(&SDL_Quit) Quit = &SDL_Quit;
	decltype(&SDL_GetError) GetError = &SDL_GetError;
	decltype(&SDL_SetHint) SetHint = &SDL_SetHint;
	decltype(&SDL_GetVersion) GetVersion = &SDL_GetVersion;
	decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = &SDL_GetCurrentVideoDriver;
	decltype(&SDL_DisableScreenSaver) DisableScreenSaver = &SDL_DisableScreenSaver;
	decltype(&SDL_EnableScreenSaver) EnableScreenSaver = &SDL_EnableScreenSaver;

	// Framebuffer attributes shape the context made later, so they must be set before CreateWindow
	// to take effect.
	decltype(&SDL_GL_SetAttribute) GL_SetAttribute = &SDL_GL_SetAttribute;
	decltype(&SDL_GL_GetAttribute) GL_GetAttribute = &SDL_GL_GetAttribute;
	// The swap interval applies to the current GL context, so one has to be current before this
	// call.
	decltype(&SDL_GL_SetSwapInterval) GL_SetSwapInterval = &SDL_GL_SetSwapInterval;
	decltype(&SDL_GL_GetSwapInterval) GL_GetSwapInterval = &SDL_GL_GetSwapInterval;

	// Displays and their modes are addressed by index from 0, and the counts can be negative on
	// failure, so check them before looping.
	decltype(&SDL_GetNumVideoDisplays) GetNumVideoDisplays = &SDL_GetNumVideoDisplays;
	decltype(&SDL_GetDisplayName) GetDisplayName = &SDL_GetDisplayName;
	decltype(&SDL_GetDisplayBounds) GetDisplayBounds = &SDL_GetDisplayBounds;
	decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = &SDL_GetDisplayUsableBounds;
	decltype(&SDL_GetNumDisplayModes) GetNumDisplayModes = &SDL_GetNumDisplayModes;
	decltype(&SDL_GetDisplayMode) GetDisplayMode = &SDL_GetDisplayMode;
	decltype(&SDL_GetDesktopDisplayMode) GetDesktopDisplayMode = &SDL_GetDesktopDisplayMode;
	decltype(&SDL_GetCurrentDisplayMode) GetCurrentDisplayMode = &SDL_GetCurrentDisplayMode;

	decltype(&SDL_CreateWindow) CreateWindow = &SDL_CreateWindow;
	decltype(&SDL_DestroyWindow) DestroyWindow = &SDL_DestroyWindow;
	decltype(&SDL_GetWindowDisplayIndex) GetWindowDisplayIndex = &SDL_GetWindowDisplayIndex;
	decltype(&SDL_GetWindowDisplayMode) GetWindowDisplayMode = &SDL_GetWindowDisplayMode;
	decltype(&SDL_GetWindowPixelFormat) GetWindowPixelFormat = &SDL_GetWindowPixelFormat;
	decltype(&SDL_GetWindowBordersSize) GetWindowBordersSize = &SDL_GetWindowBordersSize;
	decltype(&SDL_GetWindowFlags) GetWindowFlags = &SDL_GetWindowFlags;
	decltype(&SDL_GetWindowPosition) GetWindowPosition = &SDL_GetWindowPosition;
	decltype(&SDL_SetWindowPosition) SetWindowPosition = &SDL_SetWindowPosition;
	// Measured in screen coordinates, whereas GetWindowSizeInPixels gives the drawable size; the
	// two differ on high-DPI displays, so they are not interchangeable for viewports.
	decltype(&SDL_GetWindowSize) GetWindowSize = &SDL_GetWindowSize;
	decltype(&SDL_SetWindowSize) SetWindowSize = &SDL_SetWindowSize;
	decltype(&SDL_GetWindowSizeInPixels) GetWindowSizeInPixels = &SDL_GetWindowSizeInPixels;
	decltype(&SDL_SetWindowMinimumSize) SetWindowMinimumSize = &SDL_SetWindowMinimumSize;
	decltype(&SDL_SetWindowFullscreen) SetWindowFullscreen = &SDL_SetWindowFullscreen;
	decltype(&SDL_SetWindowBordered) SetWindowBordered = &SDL_SetWindowBordered;
	decltype(&SDL_RestoreWindow) RestoreWindow = &SDL_RestoreWindow;
	decltype(&SDL_MaximizeWindow) MaximizeWindow = &SDL_MaximizeWindow;
	decltype(&SDL_MinimizeWindow) MinimizeWindow = &SDL_MinimizeWindow;
	decltype(&SDL_SetWindowTitle) SetWindowTitle = &SDL_SetWindowTitle;
	decltype(&SDL_GetWindowTitle) GetWindowTitle = &SDL_GetWindowTitle;
	decltype(&SDL_SetWindowGrab) SetWindowGrab = &SDL_SetWindowGrab;
	decltype(&SDL_GetWindowGrab) GetWindowGrab = &SDL_GetWindowGrab;

	// SDL's software surface is not meant to be mixed with GL rendering on the same window. The
	// pointer belongs to SDL and becomes invalid when the window is resized.
	decltype(&SDL_GetWindowSurface) GetWindowSurface = &SDL_GetWindowSurface;
	decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface = &SDL_UpdateWindowSurface;

	decltype(&SDL_SetClipboardText) SetClipboardText = &SDL_SetClipboardText;
	// The returned string belongs to the caller and goes back through Free, unlike the one from
	// GetWindowTitle, which SDL keeps. A fake for one of this pair needs a matching fake for the
	// other. ReadSDLClipboard calls SDL directly, so swapping this entry does not affect it.
	decltype(&SDL_GetClipboardText) GetClipboardText = &SDL_GetClipboardText;
	decltype(&SDL_free) Free = &SDL_free;
	decltype(&SDL_SetTextInputRect) SetTextInputRect = &SDL_SetTextInputRect;
	decltype(&SDL_StartTextInput) StartTextInput = &SDL_StartTextInput;
	decltype(&SDL_StopTextInput) StopTextInput = &SDL_StopTextInput;
};

/// The table the renderer calls through.
extern SSDLCalls sdlCalls;
