// Window and GL context: creation, the version check, post-creation set-up,
// the initial GL state, multisampling switches and teardown.
#include "Rendering/GL/CallCounts.h"
#include "Rendering/GL/FramePresenter.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/SDLWindowPresenter.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "Rendering/SDLCalls.h"
#include "Rendering/UniformConstants.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

namespace {
// Brings up SDL video, the window, its presenter and the off-screen EGL context that GL draws
// into, and later takes them down again. CreateWindowAndContext comes first: it settles the wanted
// GL version, loads the GL functions and rejects a context that is too old. PostInit then runs the
// capability queries and writes the report, and InitGLState sets the baseline GL state. The steps
// share msaaLevel: it is rounded before the window is made and drops to 0 in InitGLState if the
// context has no samples. DestroyWindowAndContext undoes the set-up and precedes KillSDL.
bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

/// The GL version to ask for: MESA_GL_VERSION_OVERRIDE when it names one, else the settings.
int2 RequestedGLVersion(const char* mesaOverride)
{
	// The length check makes index 2 readable. Only characters 0 and 2 are used and the major
	// version is raised to at least 3: "4.6" gives 4.6, "4.5COMPAT" gives 4.5 and "2.1" gives 3.1.
	// Texts of one or two characters fall through to the settings without a warning.
	if (mesaOverride != nullptr && std::strlen(mesaOverride) > 2) {
		// Only digits count: "a.b" would otherwise ask for GL 49.
		if (IsDigit(mesaOverride[0]) && IsDigit(mesaOverride[2]))
			return {std::max(mesaOverride[0] - '0', 3), std::max(mesaOverride[2] - '0', 0)};
		LOG_L(L_WARNING, "[GR::%s] MESA_GL_VERSION_OVERRIDE=\"%s\" is not a version, using GLContextMajorVersion.%s",
		      "CreateWindowAndContext", mesaOverride, "GLContextMinorVersion");
	}
	return {configHandler->Get<int>("GLContextMajorVersion"), configHandler->Get<int>("GLContextMinorVersion")};
}

// Runs before the window is created. CreateSDLWindow later replaces the depth size with each depth
// it tries and adds the multisample attributes.
void SetGLAttributes(const int2& version, bool core)
{
	sdlCalls.GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	sdlCalls.GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	sdlCalls.GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	sdlCalls.GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
	sdlCalls.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
	sdlCalls.GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
	sdlCalls.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	sdlCalls.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
	                         core ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
	sdlCalls.GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
	sdlCalls.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.x);
	sdlCalls.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.y);
}

// Gives GL::LoadFunctions a plain function pointer. Names are resolved through EGL because the
// context comes from EGL, not from SDL.
void* ResolveGLProc(const char* name)
{
	return OffscreenEGL::GetProcAddress(name);
}
} // namespace

// Each step needs the ones before it, and the first failure returns false at once. What was
// already made stays in place; sdlWindow, for instance, keeps its window, which
// DestroyWindowAndContext can then release.
bool CGlobalRendering::CreateWindowAndContext(const char* title)
{
	if (sdlCalls.InitSubSystem(SDL_INIT_VIDEO) != 0) {
		LOG_L(L_FATAL, "[GR::%s] error \"%s\" initializing SDL", "CreateWindowAndContext", sdlCalls.GetError());
		return false;
	}
	if (!CheckAvailableVideoModes()) {
		ErrorMessageBox("desktop color-depth should be at least 24 bits per pixel, aborting", "ERROR", 5);
		return false;
	}

	const char* mesaOverride = std::getenv("MESA_GL_VERSION_OVERRIDE");
	const char* softwareGL = std::getenv("LIBGL_ALWAYS_SOFTWARE");
	const int2 minCtx = RequestedGLVersion(mesaOverride);
	SetGLAttributes(minCtx, forceCoreContext != 0);

	// Rounds an odd level up to the next even one: 1 becomes 2, 3 becomes 4 and 8 stays 8. It has
	// to happen before CreateSDLWindow, which derives its fallback levels from this value.
	if (msaaLevel > 0) {
		if (softwareGL != nullptr)
			LOG_L(L_WARNING, "MSAALevel > 0 and LIBGL_ALWAYS_SOFTWARE set, this will very likely crash!");
		// Sample counts are even; 1 would ask for a buffer without samples to resolve.
		msaaLevel += (msaaLevel & 1);
	}

	// The member is assigned before SetWindowAttributes runs, so GetCfgWinRes there can find the
	// desktop size of the display the window is on.
	if ((sdlWindow = CreateSDLWindow(title)) == nullptr)
		return false;
	if (configHandler->Get<int>("MinimizeOnFocusLoss") == 0)
		sdlCalls.SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
	SetWindowAttributes(sdlWindow);

	auto presenter = std::make_unique<CSDLWindowPresenter>();
	if (!presenter->Init(sdlWindow))
		return false;
	// Ownership passes to GLPresent here, so the local pointer is empty afterwards and the
	// presenter is reached through GetPresenter.
	GLPresent::SetPresenter(std::move(presenter));
	const int2 drawable = GLPresent::GetPresenter().GetDrawableSize();
	if (drawable.x <= 0 || drawable.y <= 0) {
		LOG_L(L_ERROR, "[GR::%s] the presenter has no drawable", "InitPresenter");
		return false;
	}
	// The context is created at this size rather than the drawable's, and the two may differ.
	const int2 renderSize = MacRenderSize(drawable);
	if (renderSize != drawable) {
		LOG_L(L_NOTICE, "[GR::%s] MacRenderScale draws %dx%d into a %dx%d drawable", "CreateWindowAndContext",
		      renderSize.x, renderSize.y, drawable.x, drawable.y);
	}

	// The context comes before LoadFunctions, and both come before CheckGLContextVersion, which
	// already issues GL calls and reads GL::ext.
	if (!OffscreenEGL::CreateContext(minCtx, renderSize))
		return false;
	GL::LoadFunctions(&ResolveGLProc);
	// a measurement of the drawn frames asks for the calls of each one (logged at its swap)
	if (const char* count = std::getenv("TARNEL_GL_CALL_LOG"); count != nullptr && std::atoi(count) != 0)
		GL::CountCalls(true);

	if (!CheckGLContextVersion(minCtx)) {
		// Holds the requested profile, for the message only; 1 is SDL_GL_CONTEXT_PROFILE_CORE. The
		// version actually obtained was stored by CheckGLContextVersion even though the check
		// failed.
		int profile = 0;
		sdlCalls.GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
		const std::string message =
		    fmt::format("current OpenGL version {}.{}(core={}) is less than required {}.{}(core={}), aborting",
		                globalRenderingInfo.glContextVersion.x, globalRenderingInfo.glContextVersion.y,
		                globalRenderingInfo.glContextIsCore, minCtx.x, minCtx.y, profile == 1);
		ErrorMessageBox(message.c_str(), "ERROR", 5);
		return false;
	}

	OffscreenEGL::MakeCurrent(false);
	sdlCalls.DisableScreenSaver();
	return true;
}

SDL_Window* CGlobalRendering::CreateSDLWindow(const char* title) const
{
	// Each fallback halves the level and the list always ends at 0. A level of 4 gives 4, 2, 1, 0,
	// 0, 0, 0.
	const int aaLvls[] = {msaaLevel, msaaLevel / 2, msaaLevel / 4, msaaLevel / 8, msaaLevel / 16, msaaLevel / 32, 0};
	const int zbBits[] = {24, 32, 16};
	constexpr int numLevels = static_cast<int>(std::size(aaLvls));

	const bool cfgBorderless = configHandler->Get<bool>("WindowBorderless");
	const bool cfgFullScreen = configHandler->Get<bool>("Fullscreen");
	const int posX = configHandler->Get<int>("WindowPosX");
	const int posY = configHandler->Get<int>("WindowPosY");
	// With no window yet, a missing configured size falls back to the desktop size of display 0.
	const int2 size = GetCfgWinRes();

	// No GL flag: GL renders off-screen and the presenter copies into the window.
	Uint32 flags = SDL_WINDOW_RESIZABLE;
	if (cfgFullScreen)
		flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
	if (cfgBorderless)
		flags |= SDL_WINDOW_BORDERLESS;

	// Tries every depth at one level before lowering the level, so anti-aliasing is kept as long
	// as possible.
	for (int i = 0; i < numLevels; i++) {
		sdlCalls.GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, aaLvls[i] > 0 ? 1 : 0);
		sdlCalls.GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, aaLvls[i]);
		for (const int bits : zbBits) {
			sdlCalls.GL_SetAttribute(SDL_GL_DEPTH_SIZE, bits);
			SDL_Window* window = sdlCalls.CreateWindow(title, posX, posY, size.x, size.y, flags);
			if (window != nullptr) {
				LOG_L(L_NOTICE, "[GR::%s] using %dx anti-aliasing and %d-bit depth-buffer (PF=\"%s\") for main window",
				      "CreateSDLWindow", aaLvls[i], bits,
				      SDL_GetPixelFormatName(sdlCalls.GetWindowPixelFormat(window)));
				UpdateWindowBorders(window);
				return window;
			}
			LOG_L(L_WARNING, "[GR::%s] error \"%s\" using %dx anti-aliasing and %d-bit depth-buffer for main window",
			      "CreateSDLWindow", sdlCalls.GetError(), aaLvls[i], bits);
		}
		// Stops once the next level repeats the current one. Starting at 4 that is after the first
		// 0, so at most 4 levels times 3 depths, 12 attempts; starting at 0 there are only 3.
		if (i + 1 == numLevels || aaLvls[i + 1] == aaLvls[i])
			break;
	}

	const std::string message = fmt::format("[GR::{}] could not create SDL-window\n", "CreateSDLWindow");
	ErrorMessageBox(message.c_str(), "ERROR", 5);
	return nullptr;
}

bool CGlobalRendering::CheckGLContextVersion(const int2& minCtx) const
{
	// The zeros matter: a query that writes nothing leaves version 0.0, which fails against any
	// real requirement.
	GLint major = 0;
	GLint minor = 0;
	GLint profile = 0;
	glGetIntegerv(GL_MAJOR_VERSION, &major);
	glGetIntegerv(GL_MINOR_VERSION, &minor);
	glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);

	// Some drivers leave the mask at 0; then only a missing compatibility extension says core.
	if (profile != 0)
		globalRenderingInfo.glContextIsCore = (profile == GL_CONTEXT_CORE_PROFILE_BIT);
	else
		globalRenderingInfo.glContextIsCore = !GL::ext.ARB_compatibility;
	globalRenderingInfo.glContextVersion = {major, minor};
	// Folds the version into one number, which works while the minor part is a single digit: 4.6
	// becomes 46 and passes a required 3.3, which is 33.
	return (major * 10 + minor) >= (minCtx.x * 10 + minCtx.y);
}

void CGlobalRendering::PostInit()
{
	// Reads and drops one pending error, so that it is not blamed on the calls that follow.
	glGetError();

	char sdlVersionStr[64] = {};
	// Stays "unknown" in the report unless QueryVersionInfo writes a figure.
	char glVidMemStr[64] = "unknown";
	QueryVersionInfo(sdlVersionStr, glVidMemStr);
	CheckGLExtensions();
	SetGLSupportFlags();
	QueryGLMaxVals();
	LogVersionInfo(sdlVersionStr, glVidMemStr);
	ToggleGLDebugOutput(0, 0, 0);
	UniformConstants::GetInstance().Init();

	// Creates one query name for each slot of the array, so the count follows the array's size.
	glGenQueries(static_cast<GLsizei>(glTimerQueries.size()), glTimerQueries.data());
	RenderBuffer::InitStatic();
	UpdateTimer();
}

void CGlobalRendering::InitGLState()
{
	LOG_L(L_NOTICE, "[GR::%s]", "InitGLState");
	glShadeModel(GL_SMOOTH);
	glClearDepth(1.0);
	glDepthRange(0.0, 1.0);
	glEnable(GL_DEPTH_TEST);
	// Fragments at equal depth pass, so geometry drawn again at the same depth is not rejected.
	glDepthFunc(GL_LEQUAL);
	// With a zero-to-one clip range and the depth range above, a normalised depth of 0 lands at
	// 0.0 in the buffer; under GL's default range of -1 to 1 it would land at 0.5. Projection
	// matrices have to match the choice.
	if (supportClipSpaceControl)
		glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
	if (supportSeamlessCubeMaps)
		glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

	// Settled before the next two calls, because both read msaaLevel to decide whether to switch
	// their feature on.
	msaaLevel = CheckGLMultiSampling() ? msaaLevel : 0;
	ToggleMultisampling();
	SetMinSampleShadingRate();

	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	glViewport(viewPosX, viewPosY, viewSizeX, viewSizeY);
	LogDisplayMode(sdlWindow);
}

void CGlobalRendering::MakeCurrentContext(bool release) const
{
	OffscreenEGL::MakeCurrent(release);
}

bool CGlobalRendering::HasGLContext() const
{
	return OffscreenEGL::HasContext();
}

void CGlobalRendering::ToggleMultisampling() const
{
	if (msaaLevel > 0)
		glEnable(GL_MULTISAMPLE);
	else
		glDisable(GL_MULTISAMPLE);
}

// Asks the context what it really has instead of relying on the configured level, which is only a
// request.
bool CGlobalRendering::CheckGLMultiSampling() const
{
	if (msaaLevel == 0 || !GL::ext.ARB_multisample)
		return false;
	GLint buffers = 0;
	GLint samples = 0;
	glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
	glGetIntegerv(GL_SAMPLES, &samples);
	return buffers != 0 && samples != 0;
}

void CGlobalRendering::SetMinSampleShadingRate()
{
	if (!GL::ext.VERSION_4_0)
		return;
	// The rate is a fraction of the samples: 0.5 with 8 samples asks for at least 4 shaded per
	// pixel. A rate of 0 or a level of 0 turns the feature off.
	if (msaaLevel > 0 && minSampleShadingRate > 0.0f) {
		glEnable(GL_SAMPLE_SHADING);
		glMinSampleShading(minSampleShadingRate);
	} else {
		glDisable(GL_SAMPLE_SHADING);
	}
}

unsigned int CGlobalRendering::DepthBitsToFormat(int bits)
{
	switch (bits) {
	case 16:
		return GL_DEPTH_COMPONENT16;
	case 24:
		return GL_DEPTH_COMPONENT24;
	case 32:
		return GL_DEPTH_COMPONENT32;
	default:
		// Any other depth yields the unsized format, which leaves the precision to the driver.
		return GL_DEPTH_COMPONENT;
	}
}

// The null check makes a second call do nothing. Belongs on the main thread: elsewhere
// SetWindowInputGrabbing would only queue its call, with a pointer to the window destroyed below.
void CGlobalRendering::DestroyWindowAndContext()
{
	if (sdlWindow == nullptr)
		return;
	SetWindowInputGrabbing(false);
	OffscreenEGL::MakeCurrent(true);
	// The presenter points at the window: it goes first.
	GLPresent::SetPresenter(nullptr);
	sdlCalls.DestroyWindow(sdlWindow);
	OffscreenEGL::DestroyContext(false);
	sdlWindow = nullptr;
	glContext = nullptr;
	// Comes after the context is destroyed; no GL call may follow until LoadFunctions has run
	// again.
	GL::UnloadFunctions();
}

// Comes after DestroyWindowAndContext, whose window calls still need the video subsystem.
void CGlobalRendering::KillSDL() const
{
	sdlCalls.QuitSubSystem(SDL_INIT_VIDEO);
	sdlCalls.EnableScreenSaver();
	sdlCalls.Quit();
}
