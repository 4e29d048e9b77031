/*
 * Holds one EGL display, pbuffer surface and GL context, and reaches EGL through the eglCalls
 * table. CreateContext takes its steps in the order they depend on each other, from display to
 * current context, and a failed step undoes the earlier ones through DestroyContext. ResizeSurface
 * swaps the surface under a living context, and MakeCurrent hands the context from thread to
 * thread. Changes of holder are reported to GL::SetContextThread, on which GL::IsContextThread
 * rests. The handles are plain statics without a lock.
 */
#include "Rendering/GL/OffscreenEGL.h"

#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/OffscreenEGLCalls.h"
#include "System/Log/ILog.h"

#include <cstdlib>
#include <cstring>

namespace OffscreenEGL {
SEGLCalls eglCalls;

namespace {
	EGLDisplay eglDisplay = EGL_NO_DISPLAY;
	EGLConfig eglConfig = nullptr;
	EGLSurface eglSurface = EGL_NO_SURFACE;
	EGLContext eglContext = EGL_NO_CONTEXT;

	// Newest first: CreateContextForProfile takes the first version that works and stops at the
	// first one below the minimum, so the order must stay descending.
	constexpr int2 glCtxs[] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}, {3, 1}, {3, 0}};

	// Pairs of attribute and value, closed by EGL_NONE; the sizes are minimums. The renderable
	// type is spelled out because EGL would otherwise look for OpenGL ES configs.
	constexpr EGLint configAttribs[] = {
	    EGL_RED_SIZE,
	    8,
	    EGL_GREEN_SIZE,
	    8,
	    EGL_BLUE_SIZE,
	    8,
	    EGL_ALPHA_SIZE,
	    8,
	    EGL_DEPTH_SIZE,
	    24,
	    EGL_STENCIL_SIZE,
	    8,
	    EGL_RENDERABLE_TYPE,
	    EGL_OPENGL_BIT,
	    EGL_SURFACE_TYPE,
	    EGL_PBUFFER_BIT,
	    EGL_NONE,
	};

	bool HasClientExtension(const char* name)
	{
		const char* list = eglCalls.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
		if (list == nullptr)
			return false;
		const std::size_t len = std::strlen(name);
		for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
			// Only a whole word counts: a search for EGL_EXT_platform must not match inside
			// EGL_EXT_platform_base. The test against the list's start comes first, as p[-1] would
			// otherwise lie before the string.
			if ((p == list || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0'))
				return true;
		}
		return false;
	}

	// A display server gets the default display; without one (CI, a headless
	// machine) Mesa's surfaceless platform still renders into pixel buffers.
	EGLDisplay OpenDisplay()
	{
		const bool haveServer = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
		if (!haveServer && HasClientExtension("EGL_MESA_platform_surfaceless"))
			return eglCalls.GetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
		return eglCalls.GetDisplay(EGL_DEFAULT_DISPLAY);
	}

	EGLSurface CreatePbuffer(const int2& size)
	{
		// EGL accepts 0x0 but GL then has no pixel to draw into; a minimised
		// window still gets a surface.
		const EGLint attribs[] = {EGL_WIDTH, size.x > 1 ? size.x : 1, EGL_HEIGHT, size.y > 1 ? size.y : 1, EGL_NONE};
		EGLSurface surface = eglCalls.CreatePbufferSurface(eglDisplay, eglConfig, attribs);
		if (surface == EGL_NO_SURFACE) {
			LOG_L(L_ERROR, "[OffscreenEGL::%s] error (0x%x) creating a %dx%d pbuffer surface", "CreatePbuffer",
			      static_cast<unsigned>(eglCalls.GetError()), size.x, size.y);
		}
		return surface;
	}

	EGLContext CreateContextForProfile(EGLint profileBit, const int2& minVersion)
	{
		for (const int2& v : glCtxs) {
			if (v.x < minVersion.x || (v.x == minVersion.x && v.y < minVersion.y))
				return EGL_NO_CONTEXT;
			const EGLint attribs[] = {
			    EGL_CONTEXT_MAJOR_VERSION,
			    v.x,
			    EGL_CONTEXT_MINOR_VERSION,
			    v.y,
			    EGL_CONTEXT_OPENGL_PROFILE_MASK,
			    profileBit,
			    EGL_NONE,
			};
			EGLContext context = eglCalls.CreateContext(eglDisplay, eglConfig, EGL_NO_CONTEXT, attribs);
			if (context == EGL_NO_CONTEXT)
				continue;
			const bool core = profileBit == EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
			LOG_L(L_NOTICE, "[OffscreenEGL::%s] created GL%d.%d %s-context", "CreateContextForProfile", v.x, v.y,
			      core ? "core" : "compatibility");
			return context;
		}
		return EGL_NO_CONTEXT;
	}

	bool Fail(const char* format)
	{
		// Reads the error before cleaning up, since further EGL calls replace it. The format needs
		// a %s and then an unsigned hex field.
		LOG_L(L_ERROR, format, "InitContext", static_cast<unsigned>(eglCalls.GetError()));
		DestroyContext(true);
		return false;
	}
} // namespace

bool CreateContext(const int2& minVersion, const int2& size)
{
	eglDisplay = OpenDisplay();
	if (eglDisplay == EGL_NO_DISPLAY) {
		LOG_L(L_ERROR, "[OffscreenEGL::%s] no EGL display, is Mesa installed?", "InitContext");
		DestroyContext(true);
		return false;
	}
	EGLint major = 0;
	EGLint minor = 0;
	if (eglCalls.Initialize(eglDisplay, &major, &minor) == EGL_FALSE)
		return Fail("[OffscreenEGL::%s] error (0x%x) initializing EGL");

	const char* vendor = eglCalls.QueryString(eglDisplay, EGL_VENDOR);
	LOG_L(L_NOTICE, "[OffscreenEGL::%s] EGL %d.%d (vendor \"%s\")", "InitContext", major, minor,
	      vendor != nullptr ? vendor : "");

	// EGL starts out bound to OpenGL ES, and context creation follows the bound API.
	if (eglCalls.BindAPI(EGL_OPENGL_API) == EGL_FALSE)
		return Fail("[OffscreenEGL::%s] error (0x%x) binding the OpenGL API");

	EGLint numConfigs = 0;
	// A search without a match still succeeds, with a count of 0, hence the second test.
	if (eglCalls.ChooseConfig(eglDisplay, configAttribs, &eglConfig, 1, &numConfigs) == EGL_FALSE || numConfigs < 1)
		return Fail("[OffscreenEGL::%s] error (0x%x) choosing an EGL config");

	if ((eglSurface = CreatePbuffer(size)) == EGL_NO_SURFACE) {
		DestroyContext(true);
		return false;
	}

	// Compatibility first whatever ForceCoreContext says: the engine's fixed-function
	// paths need it, and a core context is only the fallback of drivers without it.
	eglContext = CreateContextForProfile(EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, minVersion);
	// Profile outweighs version: with compatibility up to 3.1 and core up to 4.6, a minimum of 3.0
	// yields compatibility 3.1.
	if (eglContext == EGL_NO_CONTEXT)
		eglContext = CreateContextForProfile(EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, minVersion);
	if (eglContext == EGL_NO_CONTEXT) {
		LOG_L(L_ERROR,
		      "[OffscreenEGL::%s] no context at GL%d.%d or later, set MESA_GL_VERSION_OVERRIDE if Mesa reports a "
		      "lower version",
		      "InitContext", minVersion.x, minVersion.y);
		DestroyContext(true);
		return false;
	}
	if (eglCalls.MakeCurrent(eglDisplay, eglSurface, eglSurface, eglContext) == EGL_FALSE)
		return Fail("[OffscreenEGL::%s] error (0x%x) making the context current");
	GL::SetContextThread(true);
	return true;
}

void DestroyContext(bool terminate)
{
	if (eglDisplay == EGL_NO_DISPLAY)
		return;
	// Released first, because EGL only marks a context or surface for deletion while it is
	// current.
	eglCalls.MakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
	GL::SetContextThread(false);
	if (eglContext != EGL_NO_CONTEXT)
		eglCalls.DestroyContext(eglDisplay, eglContext);
	if (eglSurface != EGL_NO_SURFACE)
		eglCalls.DestroySurface(eglDisplay, eglSurface);
	if (terminate)
		eglCalls.Terminate(eglDisplay);
	eglDisplay = EGL_NO_DISPLAY;
	eglContext = EGL_NO_CONTEXT;
	eglSurface = EGL_NO_SURFACE;
}

bool ResizeSurface(const int2& size)
{
	if (eglContext == EGL_NO_CONTEXT)
		return false;
	// The new surface is built and made current before the old one goes, so a failure leaves the
	// old one in use. Must run on the thread that holds the context.
	EGLSurface surface = CreatePbuffer(size);
	if (surface == EGL_NO_SURFACE)
		return false;
	if (eglCalls.MakeCurrent(eglDisplay, surface, surface, eglContext) == EGL_FALSE) {
		LOG_L(L_ERROR, "[OffscreenEGL::%s] error (0x%x) making the %dx%d surface current", "ResizeSurface",
		      static_cast<unsigned>(eglCalls.GetError()), size.x, size.y);
		eglCalls.DestroySurface(eglDisplay, surface);
		return false;
	}
	eglCalls.DestroySurface(eglDisplay, eglSurface);
	eglSurface = surface;
	// Asked back from EGL, as the size can differ from the request: 0x600 becomes 1x600.
	const int2 now = GetSurfaceSize();
	LOG_L(L_NOTICE, "[OffscreenEGL::%s] framebuffer is now %dx%d", "ResizeSurface", now.x, now.y);
	return true;
}

bool MakeCurrent(bool release)
{
	if (eglDisplay == EGL_NO_DISPLAY)
		return false;
	// A context can be current on only one thread at a time: the holder calls with true before
	// another thread calls with false.
	const bool done = release ? eglCalls.MakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE
	                          : eglCalls.MakeCurrent(eglDisplay, eglSurface, eglSurface, eglContext) == EGL_TRUE;
	if (done)
		GL::SetContextThread(!release);
	return done;
}

int2 GetSurfaceSize()
{
	// A zero size makes GLPresent::SwapBuffers skip the frame.
	if (eglSurface == EGL_NO_SURFACE)
		return {0, 0};
	EGLint w = 0;
	EGLint h = 0;
	eglCalls.QuerySurface(eglDisplay, eglSurface, EGL_WIDTH, &w);
	eglCalls.QuerySurface(eglDisplay, eglSurface, EGL_HEIGHT, &h);
	return {w, h};
}

bool HasContext()
{
	// True also while the context is current on another thread or on none.
	return eglContext != EGL_NO_CONTEXT;
}

void* GetProcAddress(const char* name)
{
	// Has the shape of GL::ProcResolver, so it can be passed to GL::LoadFunctions.
	return reinterpret_cast<void*>(eglCalls.GetProcAddress(name));
}
} // namespace OffscreenEGL
