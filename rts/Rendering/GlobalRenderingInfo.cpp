/*
 * Gathers what the display system and the GL driver report: usable video modes, driver vendor and
 * video memory. The mode scan walks the displays through sdlCalls and rebuilds the shared list in
 * globalRenderingInfo, logging as it goes. The memory query picks a vendor extension by the first
 * letter of the vendor string and brings the different answers into one pair of figures. The
 * memory queries and the point-size workaround call GL directly, so they need a current context.
 */
#include "Rendering/GlobalRenderingInfo.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/SDLCalls.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/StringUtil.h"

#include <algorithm>

GlobalRenderingInfo globalRenderingInfo;

namespace {
/// Mode lines below this size in either dimension are not offered.
constexpr int MinModeSize = 400;

void LogDisplayModes(int displayIdx)
{
	const int numModes = sdlCalls.GetNumDisplayModes(displayIdx);
	// SDL returns a negative count on error, so failure and an empty list are handled alike.
	if (numModes <= 0) {
		LOG_L(L_NOTICE, "\tdisplay=%d bounds=N/A modes=N/A", displayIdx + 1);
		return;
	}
	SDL_Rect bounds{};
	sdlCalls.GetDisplayBounds(displayIdx, &bounds);
	const char* name = sdlCalls.GetDisplayName(displayIdx);
	LOG_L(L_NOTICE, "\tDisplay (%s)=%d modes=%d bounds={x=%d, y=%d, w=%d, h=%d}", name != nullptr ? name : "",
	      displayIdx + 1, numModes, bounds.x, bounds.y, bounds.w, bounds.h);

	SDL_DisplayMode last{};
	int kept = 0;
	for (int k = 0; k < numModes; k++) {
		SDL_DisplayMode mode{};
		sdlCalls.GetDisplayMode(displayIdx, k, &mode);
		// Either side being too small is enough to drop a mode: 640x360 goes, 640x480 stays.
		if (mode.w < MinModeSize || mode.h < MinModeSize)
			continue;
		const int bpp = SDL_BITSPERPIXEL(mode.format);
		// SDL lists the best depth and rate of a size first; the rest of that size add nothing.
		if (kept > 0 && mode.w == last.w && mode.h == last.h &&
		    (bpp < int(SDL_BITSPERPIXEL(last.format)) || mode.refresh_rate < last.refresh_rate))
			continue;
		// Only kept modes move this forward, so a later one is compared with the last one listed.
		// After 1920x1080 at 144 Hz, the same size and depth at 60 Hz is dropped.
		last = mode;
		globalRenderingInfo.availableVideoModes.push_back(
		    {name != nullptr ? name : "", displayIdx + 1, mode.w, mode.h, bpp, mode.refresh_rate});
		// The count advances inside the log arguments. Without this line it would stay 0 and the
		// size comparison above would never apply.
		LOG_L(L_NOTICE, "\t\t[%2i] %ix%ix%ibpp@%iHz", ++kept, mode.w, mode.h, bpp, mode.refresh_rate);
	}
}

bool QueryNVX(std::array<int, 6>& values)
{
	if (!GL::ext.NVX_gpu_memory_info)
		return false;
	glGetIntegerv(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, &values[0]);
	glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &values[1]);
	return true;
}

bool QueryATI(std::array<int, 6>& values)
{
	if (!GL::ext.ATI_meminfo)
		return false;
	// This query writes four integers, filling values[0] to values[3]; index 2 is the free
	// auxiliary memory.
	glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, &values[0]);
	// Free memory of the pool plus free auxiliary memory, for both figures.
	values[0] = values[1] = values[0] + values[2];
	return true;
}

bool QueryMesa(std::array<int, 6>& values)
{
	// Working on a copy leaves values unchanged when the query fails.
	std::array<int, 2> memory = {values[0], values[1]};
	if (!GLX::GetVideoMemInfoMESA(memory))
		return false;
	values[0] = memory[0];
	values[1] = memory[1];
	return true;
}
} // namespace

bool CheckAvailableVideoModes()
{
	const int numDisplays = sdlCalls.GetNumVideoDisplays();
	SDL_DisplayMode desktop{};
	SDL_DisplayMode current{};
	sdlCalls.GetDesktopDisplayMode(0, &desktop);
	sdlCalls.GetCurrentDisplayMode(0, &current);
	// Clearing first keeps a repeated call from listing each mode twice.
	globalRenderingInfo.availableVideoModes.clear();

	LOG_L(L_NOTICE, "[GL::%s] desktop={%ix%ix%ibpp@%iHz} current={%ix%ix%ibpp@%iHz}", "CheckAvailableVideoModes",
	      desktop.w, desktop.h, SDL_BITSPERPIXEL(desktop.format), desktop.refresh_rate, current.w, current.h,
	      SDL_BITSPERPIXEL(current.format), current.refresh_rate);
	for (int i = 0; i < numDisplays; i++)
		LogDisplayModes(i);
	// The result concerns the desktop mode of display 0 alone: 24 or 32 bits pass, 16 does not.
	return SDL_BITSPERPIXEL(desktop.format) > 23;
}

bool ShowDriverWarning(const char* glVendor)
{
	// Lowercasing makes the matches below ignore case, and a null vendor becomes an empty string,
	// which returns true without a warning.
	const std::string vendor = StringToLower(glVendor != nullptr ? glVendor : "");
	if (vendor.empty())
		return true;
	if (vendor.find("unknown") != std::string::npos)
		return false;
	if (vendor.find("vmware") != std::string::npos) {
		const char* text = "Running Tarnel with virtualized drivers can result in severely degraded performance and "
		                   "is discouraged. Prefer to use your host operating system.";
		LOG_L(L_WARNING, "%s", text);
		Platform::MsgBox(text, "Warning", 4);
	}
	return true;
}

bool GetAvailableVideoRAM(std::array<int, 2>& memory, const char* glVendor)
{
	// Six slots leave room for the four-integer ATI answer; the first two stay -1 until a query
	// fills them.
	std::array<int, 6> values = {-1, -1, -1, -1, 0, 0};
	bool ok = false;
	bool sumQuery = false;
	// The match is on an uppercase first letter. A null or empty vendor reaches the default
	// branch, which tries the queries in turn until one succeeds.
	switch (glVendor != nullptr ? glVendor[0] : '\0') {
	case 'N':
		ok = QueryNVX(values);
		break;
	case 'A':
		ok = sumQuery = QueryATI(values);
		break;
	case 'I':
		break;
	case 'M':
	case 'V':
	case 'X':
		ok = QueryMesa(values);
		break;
	default:
		ok = QueryNVX(values) || (sumQuery = QueryATI(values)) || QueryMesa(values);
		break;
	}
	// On failure memory is left as the caller passed it.
	if (!ok)
		return false;
	if (sumQuery) {
		memory = {values[0], values[1]};
	} else {
		// The larger figure goes first, so 6000000 and 8000000 come out as 8000000 and 6000000.
		memory = {std::max(values[0], values[1]), std::min(values[0], values[1])};
	}
	return true;
}

void WorkaroundATIPointSizeBug()
{
	// The null test must come first, as the next one dereferences the pointer.
	if (globalRendering == nullptr || !globalRendering->amdHacks || glIsEnabled(GL_POINT_SPRITE))
		return;
	// Constant 1 with zero linear and quadratic terms keeps point size independent of distance.
	const GLfloat attenuation[3] = {1.0f, 0.0f, 0.0f};
	glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
	glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 1.0f);
}

namespace GLX {
bool GetVideoMemInfoMESA(std::array<int, 2>& /*memory*/)
{
	// With this result QueryMesa fails, so vendors starting with M, V or X get no memory figures.
	return false;
}
} // namespace GLX
