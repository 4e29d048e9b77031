// The EGL calls of OffscreenEGL as a table of pointers starting at EGL's own
// functions, so tests can record or refuse context attempts. Process-wide;
// swapped only by tests between their cases. Unsynced.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace OffscreenEGL {
struct SEGLCalls {
	decltype(&eglGetDisplay) GetDisplay = &eglGetDisplay;
	decltype(&eglGetPlatformDisplay) GetPlatformDisplay = &eglGetPlatformDisplay;
	decltype(&eglQueryString) QueryString = &eglQueryString;
	decltype(&eglInitialize) Initialize = &eglInitialize;
	decltype(&eglTerminate) Terminate = &eglTerminate;
	decltype(&eglBindAPI) BindAPI = &eglBindAPI;
	decltype(&eglChooseConfig) ChooseConfig = &eglChooseConfig;
	decltype(&eglCreatePbufferSurface) CreatePbufferSurface = &eglCreatePbufferSurface;
	decltype(&eglDestroySurface) DestroySurface = &eglDestroySurface;
	decltype(&eglQuerySurface) QuerySurface = &eglQuerySurface;
	decltype(&eglCreateContext) CreateContext = &eglCreateContext;
	decltype(&eglDestroyContext) DestroyContext = &eglDestroyContext;
	decltype(&eglMakeCurrent) MakeCurrent = &eglMakeCurrent;
	decltype(&eglGetError) GetError = &eglGetError;
	decltype(&eglGetProcAddress) GetProcAddress = &eglGetProcAddress;
};

extern SEGLCalls eglCalls;
} // namespace OffscreenEGL
