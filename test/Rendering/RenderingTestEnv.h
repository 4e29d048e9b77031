// Test doubles for the renderer: a settings handler over a temporary file, a
// fake window system behind the SDL call table (displays, window attempts,
// titles, grab, swap interval), a fake EGL behind the EGL call table, and GL
// entries swapped for shims by name. Every helper restores what it replaced
// when it goes, so cases stay independent. Test-only; main thread.
#pragma once

#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/OffscreenEGLCalls.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/SDLCalls.h"
#include "System/Config/ConfigHandler.h"
#include "System/Platform/ErrorHandler.h"
#include "System/type2.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// A settings handler over a fresh file in a temporary directory.
class ScopedConfig {
public:
	explicit ScopedConfig(const std::string& text = "")
	{
		WriteFileText(dir.Path("tarnelsettings.cfg"), text);
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
	}
	~ScopedConfig() { ConfigHandler::Deallocate(); }
	ScopedConfig(const ScopedConfig&) = delete;
	ScopedConfig& operator=(const ScopedConfig&) = delete;

	std::string FileText() const { return ReadFileText(dir.Path("tarnelsettings.cfg")); }

private:
	CTempDir dir;
};

/// One window attempt of CreateSDLWindow: the GL attributes in force and the window asked for.
struct SWindowAttempt {
	int samples;
	int depth;
	int x;
	int y;
	int w;
	int h;
	Uint32 flags;
};

/// The state the fake window system works on; a test fills it in before the calls.
struct SFakeWindowSystem {
	std::vector<SDL_Rect> displays = {{0, 0, 1920, 1080}};
	std::vector<std::vector<SDL_DisplayMode>> modes = {{{SDL_PIXELFORMAT_RGB888, 1920, 1080, 60, nullptr}}};
	SDL_DisplayMode desktop = {SDL_PIXELFORMAT_RGB888, 1920, 1080, 60, nullptr};
	/// Attempts that fail before one succeeds (a huge number: all fail).
	int failingAttempts = 0;
	int swapIntervalAccepted = 1;

	std::map<SDL_GLattr, int> attributes;
	std::vector<SWindowAttempt> attempts;
	std::vector<std::string> titles;
	std::vector<std::string> hints;
	/// The hints set when the window surface was first taken.
	std::optional<std::vector<std::string>> hintsAtFirstSurface;
	bool grab = false;
	int swapInterval = 0;
	Uint32 windowFlags = 0;
	SDL_Rect window = {0, 0, 0, 0};
	int windowDisplay = 0;
	int maximizeCalls = 0;
	SDL_Surface* surface = nullptr;
};

/// Installs the fake window system into sdlCalls; one at a time.
class ScopedFakeWindowSystem {
public:
	ScopedFakeWindowSystem();
	~ScopedFakeWindowSystem();
	ScopedFakeWindowSystem(const ScopedFakeWindowSystem&) = delete;
	ScopedFakeWindowSystem& operator=(const ScopedFakeWindowSystem&) = delete;

	SFakeWindowSystem state;
	/// The handle the fake hands out for its one window.
	static SDL_Window* Window();

private:
	SSDLCalls saved;
};

/// The state of the fake EGL: which context versions succeed, and what was asked.
struct SFakeEGL {
	struct SContextAttempt {
		int major;
		int minor;
		bool core;
	};
	/// Versions (major*10+minor) that get a context, per profile; empty: none does.
	std::vector<int> compatibilityVersions;
	std::vector<int> coreVersions;
	std::vector<SContextAttempt> contextAttempts;
	std::vector<std::array<int, 2>> pbufferSizes;
	/// GL entry points handed out by eglGetProcAddress.
	std::map<std::string, void*> procs;
	int2 surfaceSize = {0, 0};
};

class ScopedFakeEGL {
public:
	ScopedFakeEGL();
	~ScopedFakeEGL();
	ScopedFakeEGL(const ScopedFakeEGL&) = delete;
	ScopedFakeEGL& operator=(const ScopedFakeEGL&) = delete;

	SFakeEGL state;

private:
	OffscreenEGL::SEGLCalls saved;
};

/// Keeps GL::fn and GL::ext as they were; the test swaps entries freely.
class ScopedGLTable {
public:
	ScopedGLTable() : savedFn(GL::fn), savedExt(GL::ext) {}
	~ScopedGLTable()
	{
		GL::fn = savedFn;
		GL::ext = savedExt;
	}
	ScopedGLTable(const ScopedGLTable&) = delete;
	ScopedGLTable& operator=(const ScopedGLTable&) = delete;

private:
	GL::FunctionTable savedFn;
	GL::ExtensionFlags savedExt;
};

/// Catches error boxes instead of ending the process: the fatal-error path hands
/// each one to the application hooks, which take it as if a main loop would.
class ScopedErrorBox {
public:
	ScopedErrorBox();
	~ScopedErrorBox();
	ScopedErrorBox(const ScopedErrorBox&) = delete;
	ScopedErrorBox& operator=(const ScopedErrorBox&) = delete;

	/// "caption: message" of every box shown.
	static std::vector<std::string>& Boxes();

private:
	ErrorHandler::SApplicationHooks saved;
};

/// A real GL context on Mesa's software renderer (surfaceless EGL), with the
/// GL table loaded; released when the object goes.
class ScopedRealContext {
public:
	explicit ScopedRealContext(int2 size = {64, 64});
	~ScopedRealContext();
	ScopedRealContext(const ScopedRealContext&) = delete;
	ScopedRealContext& operator=(const ScopedRealContext&) = delete;

	bool ok = false;

private:
	ScopedGLTable table;
};
