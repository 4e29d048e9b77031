// Window placement from the settings, fullscreen and borderless modes, the
// one-frame-late reapplication of setting changes, display queries and the
// window calls other threads queue for the main thread.
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/SDLCalls.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/Threading/Threading.h"

#include <algorithm>

namespace {
/// Windowed windows are never smaller than this in either direction.
constexpr int MinWindowedSize = 400;

// A free function, so that the direct path and the queued path of SetWindowTitle run the same
// code. SetGrabCall plays the same part for input grabbing.
void SetTitleCall(SDL_Window* window, const std::string& title)
{
	sdlCalls.SetWindowTitle(window, title.c_str());
}

void SetGrabCall(SDL_Window* window, bool grab)
{
	sdlCalls.SetWindowGrab(window, grab ? SDL_TRUE : SDL_FALSE);
}

// Answers 0, the first display, while there is no window, which lets size lookups work before one
// is created.
int WindowDisplayIndex(SDL_Window* window)
{
	return window != nullptr ? sdlCalls.GetWindowDisplayIndex(window) : 0;
}

SDL_DisplayMode DesktopMode(SDL_Window* window)
{
	// Zeroed first, so a query that writes nothing gives a 0x0 mode instead of random values.
	SDL_DisplayMode mode{};
	sdlCalls.GetDesktopDisplayMode(WindowDisplayIndex(window), &mode);
	return mode;
}
} // namespace

// A windowed request on the command line beats everything, then a fullscreen request, then the
// stored setting. The outcome is written back, so a command-line choice also changes the setting.
void CGlobalRendering::SetFullScreen(bool cliWindowed, bool cliFullScreen)
{
	fullScreen = !cliWindowed && (cliFullScreen || configHandler->Get<bool>("Fullscreen"));
	configHandler->Set<bool>("Fullscreen", fullScreen);
}

int2 CGlobalRendering::GetCfgWinRes() const
{
	// The flag picks the key pair, so windowed and fullscreen sizes are stored apart. Both values
	// must be positive: 1920x0 counts as unset and gives the desktop size.
	const int2 res = {configHandler->Get<int>(xsKeys[fullScreen]), configHandler->Get<int>(ysKeys[fullScreen])};
	if (res.x > 0 && res.y > 0)
		return res;
	const SDL_DisplayMode desktop = DesktopMode(sdlWindow);
	return {desktop.w, desktop.h};
}

// Grows r into the smallest rectangle around all displays. Relies on numDisplays being current,
// and returns that count, not an SDL status.
int CGlobalRendering::GetAllDisplayBounds(SDL_Rect& r) const
{
	sdlCalls.GetDisplayBounds(0, &r);
	for (int i = 1; i < numDisplays; i++) {
		SDL_Rect d{};
		sdlCalls.GetDisplayBounds(i, &d);
		// The far edges are taken before r.x and r.y move, since they depend on the old origin.
		// With 1920x1080 at (0,0) and 1280x1024 at (-1280,0), right is 1920 and r.x becomes -1280,
		// so the width is 3200.
		const int right = std::max(r.x + r.w, d.x + d.w);
		const int bottom = std::max(r.y + r.h, d.y + d.h);
		r.x = std::min(r.x, d.x);
		r.y = std::min(r.y, d.y);
		r.w = right - r.x;
		r.h = bottom - r.y;
	}
	return numDisplays;
}

void CGlobalRendering::GetWindowPosSizeBounded(int& x, int& y, int& w, int& h) const
{
	SDL_Rect box{};
	GetAllDisplayBounds(box);
	// Fullscreen sizes have no lower limit. Where the display box is smaller than the minimum, the
	// box wins, because the upper bound is applied last.
	const int minSize = fullScreen ? 0 : MinWindowedSize;
	// Size first, then the position within the box measured from the box's own
	// origin: the window always fits, whatever corner the displays start at.
	w = std::min(std::max(w, minSize), box.w);
	h = std::min(std::max(h, minSize), box.h);
	// For a box starting at -1280 and 3200 wide, an 800 wide window asked to sit at 2000 moves to
	// 1120, where its right edge meets the box's at 1920.
	x = std::min(std::max(x, box.x), box.x + box.w - w);
	y = std::min(std::max(y, box.y), box.y + box.h - h);
}

// Rereads the settings and forces the window to match them. Used right after creation and again
// from UpdateWindow when a setting has changed.
void CGlobalRendering::SetWindowAttributes(SDL_Window* window)
{
	borderless = configHandler->Get<bool>("WindowBorderless");
	// Read before GetCfgWinRes and GetWindowPosSizeBounded, which choose their keys and minimum
	// size by it.
	fullScreen = configHandler->Get<bool>("Fullscreen");
	winPosX = configHandler->Get<int>("WindowPosX");
	winPosY = configHandler->Get<int>("WindowPosY");
	// Refreshed before the bounding step below, which loops over this many displays.
	numDisplays = sdlCalls.GetNumVideoDisplays();
	const SDL_DisplayMode desktop = DesktopMode(window);

	int2 newRes = GetCfgWinRes();
	LOG_L(L_NOTICE, "[GR::%s][1] cfgFullScreen=%d numDisplays=%d winPos=<%d,%d> newRes=<%d,%d>", "SetWindowAttributes",
	      int(fullScreen), numDisplays, winPosX, winPosY, newRes.x, newRes.y);
	GetWindowPosSizeBounded(winPosX, winPosY, newRes.x, newRes.y);
	LOG_L(L_NOTICE, "[GR::%s][2] cfgFullScreen=%d numDisplays=%d winPos=<%d,%d> newRes=<%d,%d>", "SetWindowAttributes",
	      int(fullScreen), numDisplays, winPosX, winPosY, newRes.x, newRes.y);

	// Leaves a minimised or maximised state first, so that the position and size below apply to a
	// normal window.
	sdlCalls.RestoreWindow(window);
	sdlCalls.SetWindowMinimumSize(window, MinWindowedSize, MinWindowedSize);
	sdlCalls.SetWindowPosition(window, winPosX, winPosY);
	sdlCalls.SetWindowSize(window, newRes.x, newRes.y);
	// A failure is only logged; the border and maximise steps still run.
	if (sdlCalls.SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
		LOG_L(L_NOTICE, "[GR::%s][4][SDL_SetWindowFullscreen] err=\"%s\"", "SetWindowAttributes", sdlCalls.GetError());
	}
	sdlCalls.SetWindowBordered(window, borderless ? SDL_FALSE : SDL_TRUE);
	// A window as large as the desktop is maximised, so that it is treated as such and not as a
	// normal window of that size.
	if (newRes.x == desktop.w && newRes.y == desktop.h)
		sdlCalls.MaximizeWindow(window);
}

void CGlobalRendering::SaveWindowPosAndSize()
{
	// Fullscreen and minimised windows are skipped, because their size would overwrite the
	// windowed one the user wants back.
	if (fullScreen || sdlWindow == nullptr || (sdlCalls.GetWindowFlags(sdlWindow) & SDL_WINDOW_MINIMIZED) != 0)
		return;
	int2 points;
	// The size is asked from SDL, in window units, while the position comes from the winPosX and
	// winPosY members.
	sdlCalls.GetWindowSize(sdlWindow, &points.x, &points.y);
	// Not notified: the window already is where these say.
	configHandler->Set<int>("WindowPosX", winPosX, false, false);
	configHandler->Set<int>("WindowPosY", winPosY, false, false);
	configHandler->Set<int>("XResolutionWindowed", points.x, false, false);
	configHandler->Set<int>("YResolutionWindowed", points.y, false, false);
}

// Changes settings only and never touches the window. The position is relative to the given
// display: 100 on a display starting at 1920 is stored as 2020. An index out of range changes
// nothing and returns false.
bool CGlobalRendering::SetWindowPosHelper(int displayIdx, int winRPosX, int winRPosY, int winSizeX_, int winSizeY_,
                                          bool fs, bool bl) const
{
	if (displayIdx < 0 || displayIdx >= numDisplays) {
		LOG_L(L_ERROR, "[GR::%s] displayIdx(%d) is out of bounds (%d,%d)", "SetWindowPosHelper", displayIdx, 0,
		      numDisplays - 1);
		return false;
	}
	SDL_Rect display{};
	sdlCalls.GetDisplayBounds(displayIdx, &display);
	configHandler->Set<int>("WindowPosX", display.x + winRPosX);
	configHandler->Set<int>("WindowPosY", display.y + winRPosY);
	configHandler->Set<int>(xsKeys[fs], winSizeX_);
	configHandler->Set<int>(ysKeys[fs], winSizeY_);
	configHandler->Set<bool>("Fullscreen", fs);
	configHandler->Set<bool>("WindowBorderless", bl);
	return true;
}

void CGlobalRendering::ConfigNotify(const std::string& key, const std::string& value)
{
	LOG_L(L_NOTICE, "[GR::%s][1] key=%s val=%s", "ConfigNotify", key.c_str(), value.c_str());
	if (key == "MinSampleShadingRate") {
		const float rate = configHandler->Get<float>("MinSampleShadingRate");
		// Skips the GL calls when the rate is unchanged. This branch does not return, so the key
		// also reaches the window update below.
		if (rate != minSampleShadingRate) {
			minSampleShadingRate = rate;
			SetMinSampleShadingRate();
		}
	}
	// These keys affect only how the view is laid out within the window, so the geometry is
	// recomputed at once and no window change is scheduled.
	if (key == "DualScreenMode" || key == "DualScreenMiniMapOnLeft") {
		SetDualScreenParams();
		UpdateGLGeometry();
		return;
	}
	// Puts the window change off by one frame: a key changed in frame 100 takes effect in frame
	// 101. Several keys changed in the same frame set the same number and share one reapplication.
	winChgFrame = static_cast<int>(drawFrame) + 1;
	forceDWMFlush = configHandler->Get<int>("DWMFlush");
}

void CGlobalRendering::UpdateWindow()
{
	std::vector<std::unique_ptr<tarnel::QueuedFunction>> calls;
	{
		std::scoped_lock lock(windowCallMutex);
		// Swapping empties the shared queue while holding the lock only briefly. Calls queued
		// while these run land in the emptied queue and wait for the next UpdateWindow.
		calls.swap(windowCallQueue);
	}
	// Run outside the lock: a call may queue another one.
	for (const auto& call : calls)
		call->Execute();
	calls.clear();

	// The test is for equality, so the settings are no longer reapplied once drawFrame has moved
	// past that frame.
	if (static_cast<int>(drawFrame) == winChgFrame && sdlWindow != nullptr) {
		SetWindowAttributes(sdlWindow);
		OffscreenEGL::MakeCurrent(false);
	}
}

void CGlobalRendering::SetWindowTitle(const std::string& title)
{
	// The main thread acts at once; any other thread leaves the call for UpdateWindow, so the
	// title changes later. The window pointer is the one current when the call is queued.
	if (Threading::IsMainThread()) {
		SetTitleCall(sdlWindow, title);
		return;
	}
	auto call = std::make_unique<tarnel::TypedQueuedFunction<void, SDL_Window*, const std::string&>>(&SetTitleCall,
	                                                                                                 sdlWindow, title);
	std::scoped_lock lock(windowCallMutex);
	windowCallQueue.push_back(std::move(call));
}

bool CGlobalRendering::GetWindowInputGrabbing()
{
	return sdlCalls.GetWindowGrab(sdlWindow) == SDL_TRUE;
}

// Takes the same two paths as SetWindowTitle. Off the main thread the grab has not changed yet
// when this returns.
void CGlobalRendering::SetWindowInputGrabbing(bool enable)
{
	if (Threading::IsMainThread()) {
		SetGrabCall(sdlWindow, enable);
		return;
	}
	auto call = std::make_unique<tarnel::TypedQueuedFunction<void, SDL_Window*, bool>>(&SetGrabCall, sdlWindow, enable);
	std::scoped_lock lock(windowCallMutex);
	windowCallQueue.push_back(std::move(call));
}

bool CGlobalRendering::ToggleWindowInputGrabbing()
{
	// Returns the state that was asked for, not one read back, so the answer is the same whether
	// the change was made or only queued.
	const bool enable = !GetWindowInputGrabbing();
	SetWindowInputGrabbing(enable);
	return enable;
}

bool CGlobalRendering::SetWindowMinMaximized(bool maximize) const
{
	const Uint32 wanted = maximize ? SDL_WINDOW_MAXIMIZED : SDL_WINDOW_MINIMIZED;
	// True is returned only for a real change: false means the window was already in that state,
	// or that its flags do not show the state after the request.
	if ((sdlCalls.GetWindowFlags(sdlWindow) & wanted) != 0)
		return false;
	if (maximize)
		sdlCalls.MaximizeWindow(sdlWindow);
	else
		sdlCalls.MinimizeWindow(sdlWindow);
	return (sdlCalls.GetWindowFlags(sdlWindow) & wanted) != 0;
}

void CGlobalRendering::UpdateWindowBorders(SDL_Window* window) const
{
	if (window == nullptr)
		return;
	// SDL's order is top, left, bottom, right, and winBorder keeps it.
	sdlCalls.GetWindowBordersSize(window, &winBorder[0], &winBorder[1], &winBorder[2], &winBorder[3]);
}

void CGlobalRendering::LogDisplayMode(SDL_Window* window) const
{
	static constexpr const char* names[] = {"windowed::decorated", "windowed::borderless", "fullscreen::exclusive",
	                                        "fullscreen::non-exclusive"};
	SDL_DisplayMode mode{};
	if (window != nullptr)
		sdlCalls.GetWindowDisplayMode(window, &mode);
	// Windowed gives 0 or 1 depending on borderless. Fullscreen gives 2 + 1 = 3 whatever
	// borderless says, which fits the desktop-fullscreen flag used by SetWindowAttributes.
	const int index = 2 * int(fullScreen) + (fullScreen ? 1 : int(borderless));
	LOG_L(L_NOTICE, "[GR::%s] display-mode set to %ix%ix%ibpp@%iHz (%s)", "LogDisplayMode", viewSizeX, viewSizeY,
	      int(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate, names[index]);
}

int CGlobalRendering::GetCurrentDisplayIndex() const
{
	return WindowDisplayIndex(sdlWindow);
}

int CGlobalRendering::GetDisplayBounds(SDL_Rect& r, const int* displayIdx) const
{
	// A null index means the display the window is on. The result is SDL's status, 0 on success,
	// so callers should check it before using r.
	return sdlCalls.GetDisplayBounds(displayIdx != nullptr ? *displayIdx : GetCurrentDisplayIndex(), &r);
}

int CGlobalRendering::GetUsableDisplayBounds(SDL_Rect& r, const int* displayIdx) const
{
	return sdlCalls.GetDisplayUsableBounds(displayIdx != nullptr ? *displayIdx : GetCurrentDisplayIndex(), &r);
}

int2 CGlobalRendering::GetMaxWinRes() const
{
	const SDL_DisplayMode desktop = DesktopMode(sdlWindow);
	return {desktop.w, desktop.h};
}
