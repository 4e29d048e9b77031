/*
 * Swaps the engine's SDL and EGL call tables for in-memory fakes while a test runs, catches error
 * boxes, and offers a real offscreen GL context. Each scoped object saves the global table or
 * hooks, installs its own and restores the saved ones when destroyed. The fakes are plain
 * functions, as the tables hold function pointers, and reach the state of the live object through
 * a file-wide pointer. Tests set the answers in that state beforehand and read from it afterwards
 * what was asked. Since there is one pointer per table, at most one fake of each kind may be live
 * at a time.
 */
#include "RenderingTestEnv.h"

#include "Rendering/GL/OffscreenEGL.h"
#include "System/Threading/Threading.h"

#include <cstring>

namespace {
// Both point into the scoped object that is live and are null otherwise, so a fake that uses them
// may run only during that object's life.
SFakeWindowSystem* fakeSDL = nullptr;
SFakeEGL* fakeEGL = nullptr;
// A zeroed block stands in for the window: SDL never sees it (every call goes
// through the fake), and were it to, its magic field would not match.
alignas(16) std::array<std::uint8_t, 4096> fakeWindowBlock{};

int FakeInitSubSystem(Uint32)
{
	return 0;
}
void FakeQuitSubSystem(Uint32) {}
void FakeQuit() {}
const char* FakeGetError()
{
	return "fake refusal";
}
SDL_bool FakeSetHint(const char* name, const char* value)
{
	// Kept in call order as "name=value", so a test can check a hint and its value with one
	// search.
	fakeSDL->hints.push_back(std::string(name) + "=" + value);
	return SDL_TRUE;
}
void FakeGetVersion(SDL_version* v)
{
	*v = {2, 26, 5};
}
const char* FakeGetCurrentVideoDriver()
{
	return "fake";
}
void FakeScreenSaver() {}

int FakeGLSetAttribute(SDL_GLattr attr, int value)
{
	fakeSDL->attributes[attr] = value;
	return 0;
}
// Reports the value last set, so the window system seems to have granted whatever was asked.
int FakeGLGetAttribute(SDL_GLattr attr, int* value)
{
	*value = fakeSDL->attributes[attr];
	return 0;
}
// Accepts 0 and one other value. With swapIntervalAccepted at 6, both 6 and 0 succeed, while -6
// returns -1.
int FakeSetSwapInterval(int interval)
{
	// Refused intervals leave the interval as it was, as SDL does.
	if (interval != 0 && interval != fakeSDL->swapIntervalAccepted)
		return -1;
	fakeSDL->swapInterval = interval;
	return 0;
}
int FakeGetSwapInterval()
{
	return fakeSDL->swapInterval;
}

int FakeGetNumVideoDisplays()
{
	return static_cast<int>(fakeSDL->displays.size());
}
const char* FakeGetDisplayName(int)
{
	return "fake display";
}
int FakeGetDisplayBounds(int i, SDL_Rect* r)
{
	// An unknown display is refused without touching the caller's rectangle.
	if (i < 0 || i >= static_cast<int>(fakeSDL->displays.size()))
		return -1;
	*r = fakeSDL->displays[i];
	return 0;
}
int FakeGetNumDisplayModes(int i)
{
	// A display that has no mode list counts as having no modes.
	return i < static_cast<int>(fakeSDL->modes.size()) ? static_cast<int>(fakeSDL->modes[i].size()) : 0;
}
// The indexes are used as they come, so they must lie within the counts reported above.
int FakeGetDisplayMode(int i, int k, SDL_DisplayMode* mode)
{
	*mode = fakeSDL->modes[i][k];
	return 0;
}
int FakeGetDesktopDisplayMode(int, SDL_DisplayMode* mode)
{
	*mode = fakeSDL->desktop;
	return 0;
}

SDL_Window* FakeCreateWindow(const char*, int x, int y, int w, int h, Uint32 flags)
{
	// Logged before the outcome is decided, so refused attempts are seen too, with the sample
	// count and depth size in force at that moment.
	fakeSDL->attempts.push_back(
	    {fakeSDL->attributes[SDL_GL_MULTISAMPLESAMPLES], fakeSDL->attributes[SDL_GL_DEPTH_SIZE], x, y, w, h, flags});
	// The counter drops on each call: with 2, the first two attempts fail and the third succeeds.
	// Below zero it no longer matters.
	if (fakeSDL->failingAttempts-- > 0)
		return nullptr;
	fakeSDL->window = {x, y, w, h};
	fakeSDL->windowFlags = flags;
	return ScopedFakeWindowSystem::Window();
}
void FakeDestroyWindow(SDL_Window*) {}
int FakeGetWindowDisplayIndex(SDL_Window*)
{
	return fakeSDL->windowDisplay;
}
int FakeGetWindowDisplayMode(SDL_Window*, SDL_DisplayMode* mode)
{
	*mode = fakeSDL->desktop;
	return 0;
}
Uint32 FakeGetWindowPixelFormat(SDL_Window*)
{
	return SDL_PIXELFORMAT_RGB888;
}
// A fixed frame with a title bar of 30 and borders of 2, uneven so that a mix-up of top and bottom
// shows.
int FakeGetWindowBordersSize(SDL_Window*, int* top, int* left, int* bottom, int* right)
{
	*top = 30;
	*left = *bottom = *right = 2;
	return 0;
}
Uint32 FakeGetWindowFlags(SDL_Window*)
{
	return fakeSDL->windowFlags;
}
void FakeGetWindowPosition(SDL_Window*, int* x, int* y)
{
	*x = fakeSDL->window.x;
	*y = fakeSDL->window.y;
}
void FakeSetWindowPosition(SDL_Window*, int x, int y)
{
	fakeSDL->window.x = x;
	fakeSDL->window.y = y;
}
void FakeGetWindowSize(SDL_Window*, int* w, int* h)
{
	*w = fakeSDL->window.w;
	*h = fakeSDL->window.h;
}
void FakeSetWindowSize(SDL_Window*, int w, int h)
{
	fakeSDL->window.w = w;
	fakeSDL->window.h = h;
}
void FakeSetWindowMinimumSize(SDL_Window*, int, int) {}
int FakeSetWindowFullscreen(SDL_Window*, Uint32 flags)
{
	// The desktop flag includes SDL's plain fullscreen bit, so clearing it removes both kinds
	// before the new one is set. Flags of 0 thus return to a window.
	fakeSDL->windowFlags = (fakeSDL->windowFlags & ~SDL_WINDOW_FULLSCREEN_DESKTOP) | flags;
	return 0;
}
void FakeSetWindowBordered(SDL_Window*, SDL_bool bordered)
{
	// SDL stores the opposite of the argument: the flag stands for a window without borders.
	fakeSDL->windowFlags =
	    bordered ? (fakeSDL->windowFlags & ~SDL_WINDOW_BORDERLESS) : (fakeSDL->windowFlags | SDL_WINDOW_BORDERLESS);
}
void FakeRestoreWindow(SDL_Window*)
{
	fakeSDL->windowFlags &= ~(SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED);
}
void FakeMaximizeWindow(SDL_Window*)
{
	// Maximized and minimized exclude each other, so this call and the next each clear the other's
	// flag. The counter lets a test tell a call from a flag that was already set.
	fakeSDL->maximizeCalls++;
	fakeSDL->windowFlags = (fakeSDL->windowFlags & ~SDL_WINDOW_MINIMIZED) | SDL_WINDOW_MAXIMIZED;
}
void FakeMinimizeWindow(SDL_Window*)
{
	fakeSDL->windowFlags = (fakeSDL->windowFlags & ~SDL_WINDOW_MAXIMIZED) | SDL_WINDOW_MINIMIZED;
}
void FakeSetWindowTitle(SDL_Window*, const char* title)
{
	fakeSDL->titles.push_back(title);
}
const char* FakeGetWindowTitle(SDL_Window*)
{
	// The text belongs to the stored title and holds until the next title is added.
	return fakeSDL->titles.empty() ? "" : fakeSDL->titles.back().c_str();
}
void FakeSetWindowGrab(SDL_Window*, SDL_bool grab)
{
	fakeSDL->grab = grab == SDL_TRUE;
}
SDL_bool FakeGetWindowGrab(SDL_Window*)
{
	return fakeSDL->grab ? SDL_TRUE : SDL_FALSE;
}
SDL_Surface* FakeGetWindowSurface(SDL_Window*)
{
	// Only the first request takes the copy; hints set afterwards do not change it.
	if (!fakeSDL->hintsAtFirstSurface)
		fakeSDL->hintsAtFirstSurface = fakeSDL->hints;
	const SDL_Rect& w = fakeSDL->window;
	// Like a window surface, this one is replaced when the window's size changes, and pointers to
	// the old one then dangle. At an unchanged size the same surface comes back, so a test can
	// compare pixels with what was drawn. Freeing null is allowed.
	if (fakeSDL->surface == nullptr || fakeSDL->surface->w != w.w || fakeSDL->surface->h != w.h) {
		SDL_FreeSurface(fakeSDL->surface);
		fakeSDL->surface = SDL_CreateRGBSurfaceWithFormat(0, w.w, w.h, 32, SDL_PIXELFORMAT_XRGB8888);
	}
	return fakeSDL->surface;
}
int FakeUpdateWindowSurface(SDL_Window*)
{
	// There is no screen to update; tests read the surface itself.
	return 0;
}
void FakeGetWindowSizeInPixels(SDL_Window*, int* w, int* h)
{
	*w = fakeSDL->window.w;
	*h = fakeSDL->window.h;
}

// The fake EGL: one display, config, surface and context, all opaque tokens.
int eglToken = 0;
// The address of eglToken serves as display, config, surface and context alike. The fakes never
// look behind a handle, so it only has to differ from null.
EGLDisplay FakeEGLGetDisplay(EGLNativeDisplayType)
{
	return &eglToken;
}
EGLDisplay FakeEGLGetPlatformDisplay(EGLenum, void*, const EGLAttrib*)
{
	return &eglToken;
}
const char* FakeEGLQueryString(EGLDisplay, EGLint)
{
	return "";
}
EGLBoolean FakeEGLInitialize(EGLDisplay, EGLint* major, EGLint* minor)
{
	*major = 1;
	*minor = 5;
	return EGL_TRUE;
}
EGLBoolean FakeEGLTrue(EGLDisplay)
{
	return EGL_TRUE;
}
EGLBoolean FakeEGLBindAPI(EGLenum)
{
	return EGL_TRUE;
}
EGLBoolean FakeEGLChooseConfig(EGLDisplay, const EGLint*, EGLConfig* config, EGLint, EGLint* count)
{
	*config = &eglToken;
	*count = 1;
	return EGL_TRUE;
}
EGLSurface FakeEGLCreatePbufferSurface(EGLDisplay, EGLConfig, const EGLint* attribs)
{
	std::array<int, 2> size = {0, 0};
	// Attributes come as name and value pairs ended by EGL_NONE. Any name but EGL_WIDTH is taken
	// as the height, so {EGL_WIDTH, 64, EGL_HEIGHT, 32, EGL_NONE} gives 64 x 32.
	for (; *attribs != EGL_NONE; attribs += 2)
		size[attribs[0] == EGL_WIDTH ? 0 : 1] = attribs[1];
	fakeEGL->pbufferSizes.push_back(size);
	fakeEGL->surfaceSize = {size[0], size[1]};
	return &eglToken;
}
EGLBoolean FakeEGLDestroySurface(EGLDisplay, EGLSurface)
{
	return EGL_TRUE;
}
EGLBoolean FakeEGLQuerySurface(EGLDisplay, EGLSurface, EGLint attribute, EGLint* value)
{
	*value = attribute == EGL_WIDTH ? fakeEGL->surfaceSize.x : fakeEGL->surfaceSize.y;
	return EGL_TRUE;
}
EGLContext FakeEGLCreateContext(EGLDisplay, EGLConfig, EGLContext, const EGLint* attribs)
{
	// A request without a profile mask counts as a compatibility one.
	SFakeEGL::SContextAttempt attempt{0, 0, false};
	for (; *attribs != EGL_NONE; attribs += 2) {
		if (attribs[0] == EGL_CONTEXT_MAJOR_VERSION)
			attempt.major = attribs[1];
		if (attribs[0] == EGL_CONTEXT_MINOR_VERSION)
			attempt.minor = attribs[1];
		if (attribs[0] == EGL_CONTEXT_OPENGL_PROFILE_MASK)
			attempt.core = attribs[1] == EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
	}
	// Recorded before the answer, so the list shows each version tried, refused ones included.
	fakeEGL->contextAttempts.push_back(attempt);
	const std::vector<int>& ok = attempt.core ? fakeEGL->coreVersions : fakeEGL->compatibilityVersions;
	for (const int v : ok) {
		// Versions are listed as major * 10 + minor: a request for 4.5 succeeds when 45 is in the
		// list of its profile. Otherwise the caller gets no context and can try another version.
		if (v == attempt.major * 10 + attempt.minor)
			return &eglToken;
	}
	return EGL_NO_CONTEXT;
}
EGLBoolean FakeEGLDestroyContext(EGLDisplay, EGLContext)
{
	return EGL_TRUE;
}
EGLBoolean FakeEGLMakeCurrent(EGLDisplay, EGLSurface, EGLSurface, EGLContext)
{
	return EGL_TRUE;
}
EGLint FakeEGLGetError()
{
	// The same error each time, whether or not a call has failed.
	return EGL_BAD_MATCH;
}
__eglMustCastToProperFunctionPointerType FakeEGLGetProcAddress(const char* name)
{
	// Names that a test has not registered give null, as for a missing entry point.
	const auto it = fakeEGL->procs.find(name);
	return it == fakeEGL->procs.end() ? nullptr
	                                  : reinterpret_cast<__eglMustCastToProperFunctionPointerType>(it->second);
}

/// Takes the error over, as the main loop would; the empty record that only
/// announces an open box is not one.
int FakeErrorBox(Threading::Error&& error)
{
	// Only a record with a caption is kept, as "caption: message" in one string.
	if (error.caption[0] != '\0')
		ScopedErrorBox::Boxes().push_back(std::string(error.caption) + ": " + error.message);
	return 1;
}
} // namespace

// The table is copied into saved before any entry is replaced; the destructor depends on that
// copy.
ScopedFakeWindowSystem::ScopedFakeWindowSystem() : saved(sdlCalls)
{
	fakeSDL = &state;
	SSDLCalls& c = sdlCalls;
	c.InitSubSystem = &FakeInitSubSystem;
	c.QuitSubSystem = &FakeQuitSubSystem;
	c.Quit = &FakeQuit;
	c.GetError = &FakeGetError;
	c.SetHint = &FakeSetHint;
	c.GetVersion = &FakeGetVersion;
	c.GetCurrentVideoDriver = &FakeGetCurrentVideoDriver;
	c.DisableScreenSaver = &FakeScreenSaver;
	c.EnableScreenSaver = &FakeScreenSaver;
	c.GL_SetAttribute = &FakeGLSetAttribute;
	c.GL_GetAttribute = &FakeGLGetAttribute;
	c.GL_SetSwapInterval = &FakeSetSwapInterval;
	c.GL_GetSwapInterval = &FakeGetSwapInterval;
	c.GetNumVideoDisplays = &FakeGetNumVideoDisplays;
	c.GetDisplayName = &FakeGetDisplayName;
	c.GetDisplayBounds = &FakeGetDisplayBounds;
	// Usable bounds equal the full bounds, so the fake displays have no task bar or panel.
	c.GetDisplayUsableBounds = &FakeGetDisplayBounds;
	c.GetNumDisplayModes = &FakeGetNumDisplayModes;
	c.GetDisplayMode = &FakeGetDisplayMode;
	c.GetDesktopDisplayMode = &FakeGetDesktopDisplayMode;
	// The current mode is the desktop mode as well, as if no program had changed it.
	c.GetCurrentDisplayMode = &FakeGetDesktopDisplayMode;
	c.CreateWindow = &FakeCreateWindow;
	c.DestroyWindow = &FakeDestroyWindow;
	c.GetWindowDisplayIndex = &FakeGetWindowDisplayIndex;
	c.GetWindowDisplayMode = &FakeGetWindowDisplayMode;
	c.GetWindowPixelFormat = &FakeGetWindowPixelFormat;
	c.GetWindowBordersSize = &FakeGetWindowBordersSize;
	c.GetWindowFlags = &FakeGetWindowFlags;
	c.GetWindowPosition = &FakeGetWindowPosition;
	c.SetWindowPosition = &FakeSetWindowPosition;
	c.GetWindowSize = &FakeGetWindowSize;
	c.SetWindowSize = &FakeSetWindowSize;
	c.GetWindowSizeInPixels = &FakeGetWindowSizeInPixels;
	c.SetWindowMinimumSize = &FakeSetWindowMinimumSize;
	c.SetWindowFullscreen = &FakeSetWindowFullscreen;
	c.SetWindowBordered = &FakeSetWindowBordered;
	c.RestoreWindow = &FakeRestoreWindow;
	c.MaximizeWindow = &FakeMaximizeWindow;
	c.MinimizeWindow = &FakeMinimizeWindow;
	c.SetWindowTitle = &FakeSetWindowTitle;
	c.GetWindowTitle = &FakeGetWindowTitle;
	c.SetWindowGrab = &FakeSetWindowGrab;
	c.GetWindowGrab = &FakeGetWindowGrab;
	c.GetWindowSurface = &FakeGetWindowSurface;
	c.UpdateWindowSurface = &FakeUpdateWindowSurface;
}

ScopedFakeWindowSystem::~ScopedFakeWindowSystem()
{
	// The table goes back before the state pointer is cleared, so that no later call lands in a
	// fake without state. The surface belongs to this object, and pointers to it end here.
	sdlCalls = saved;
	SDL_FreeSurface(state.surface);
	fakeSDL = nullptr;
}

SDL_Window* ScopedFakeWindowSystem::Window()
{
	// The same non-null address each time, usable before any window has been created.
	return reinterpret_cast<SDL_Window*>(fakeWindowBlock.data());
}

ScopedFakeEGL::ScopedFakeEGL() : saved(OffscreenEGL::eglCalls)
{
	// As with SDL, the state is in place before the first fake can be called.
	fakeEGL = &state;
	OffscreenEGL::SEGLCalls& c = OffscreenEGL::eglCalls;
	c.GetDisplay = &FakeEGLGetDisplay;
	c.GetPlatformDisplay = &FakeEGLGetPlatformDisplay;
	c.QueryString = &FakeEGLQueryString;
	c.Initialize = &FakeEGLInitialize;
	c.Terminate = &FakeEGLTrue;
	c.BindAPI = &FakeEGLBindAPI;
	c.ChooseConfig = &FakeEGLChooseConfig;
	c.CreatePbufferSurface = &FakeEGLCreatePbufferSurface;
	c.DestroySurface = &FakeEGLDestroySurface;
	c.QuerySurface = &FakeEGLQuerySurface;
	c.CreateContext = &FakeEGLCreateContext;
	c.DestroyContext = &FakeEGLDestroyContext;
	c.MakeCurrent = &FakeEGLMakeCurrent;
	c.GetError = &FakeEGLGetError;
	c.GetProcAddress = &FakeEGLGetProcAddress;
}

ScopedFakeEGL::~ScopedFakeEGL()
{
	// Forget the fake handles before the real calls come back.
	OffscreenEGL::DestroyContext(false);
	// In the reverse order the real EGL would be handed the address of eglToken.
	OffscreenEGL::eglCalls = saved;
	fakeEGL = nullptr;
}

ScopedErrorBox::ScopedErrorBox() : saved(ErrorHandler::ApplicationHooks())
{
	// The list is shared by the whole program, so it is emptied on both ends and a test sees only
	// its own boxes.
	Boxes().clear();
	// Starts from a default set with one hook filled in; the saved hooks are not called while this
	// object lives.
	ErrorHandler::SApplicationHooks hooks;
	hooks.postKill = &FakeErrorBox;
	ErrorHandler::InstallApplicationHooks(hooks);
}

ScopedErrorBox::~ScopedErrorBox()
{
	ErrorHandler::InstallApplicationHooks(saved);
	Boxes().clear();
}

std::vector<std::string>& ScopedErrorBox::Boxes()
{
	// Held in a function because the hook has no object to write to. It is built on first use,
	// whichever caller comes first.
	static std::vector<std::string> boxes;
	return boxes;
}

ScopedRealContext::ScopedRealContext(int2 size)
{
	// Creation can fail, and then no GL function is loaded, so a test must check ok before its
	// first GL call.
	ok = OffscreenEGL::CreateContext({3, 0}, size);
	if (ok)
		GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
}

ScopedRealContext::~ScopedRealContext()
{
	// Runs also when creation failed. Once it has, the loaded GL functions have no context to act
	// on.
	OffscreenEGL::DestroyContext(false);
}
