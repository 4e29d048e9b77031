// What the driver and SDL said about themselves: identity strings, vendor
// class, context version and profile, video memory, SDL versions and the
// usable display modes. One global record, `globalRenderingInfo`, filled on the
// main thread at start-up and read afterwards (Lua constants, profiler).
// Unsynced.
#pragma once

#include "System/type2.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct AvailableVideoMode {
	std::string displayName;
	/// 1-based display number.
	int display = 0;
	int w = 0;
	int h = 0;
	int bpp = 0;
	int hz = 0;
};

struct GlobalRenderingInfo {
	// The text pointers point into the driver's or SDL's own strings or at literals.
	const char* gpuName = nullptr;
	const char* gpuVendor = nullptr;
	const char* glVersion = nullptr;
	const char* glVendor = nullptr;
	const char* glRenderer = nullptr;
	const char* glslVersion = nullptr;
	const char* gladVersion = nullptr;
	const char* sdlDriverName = nullptr;

	char glVersionShort[256] = {};
	char glslVersionShort[256] = {};
	int glVersionNum = 0;
	int glslVersionNum = 0;

	bool glContextIsCore = false;
	int2 glContextVersion;
	/// Total and available video memory in KB; written only when the query succeeds.
	std::array<int, 2> gpuMemorySize = {0, 0};

	std::array<std::uint8_t, 3> sdlVersionCompiled = {0, 0, 0};
	std::array<std::uint8_t, 3> sdlVersionLinked = {0, 0, 0};

	std::vector<AvailableVideoMode> availableVideoModes;
};

extern GlobalRenderingInfo globalRenderingInfo;

/// Logs the displays and their usable modes into availableVideoModes; true when
/// the desktop runs at 24 bits per pixel or more. Needs SDL's video subsystem.
bool CheckAvailableVideoModes();
/// False when no driver is installed (vendor "unknown"); warns about virtualised drivers.
bool ShowDriverWarning(const char* glVendor);
/// Writes total and available video memory (KB) into `memory`; false, writing nothing, when no query serves.
bool GetAvailableVideoRAM(std::array<int, 2>& memory, const char* glVendor);
/// Point-size state the AMD proprietary driver needs before immediate-mode points.
void WorkaroundATIPointSizeBug();

namespace GLX {
/// The Mesa video-memory query; the EGL contexts here have none.
bool GetVideoMemInfoMESA(std::array<int, 2>& memory);
} // namespace GLX
