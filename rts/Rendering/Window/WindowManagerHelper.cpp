#include "Rendering/Window/WindowManagerHelper.h"

#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Log/ILog.h"
#include "System/QueuedFunction.h"
#include "System/Threading/Threading.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <memory>
#include <mutex>

namespace {
// The icon surface points into the kept bitmap's pixels, so the bitmap outlives it.
std::unique_ptr<CBitmap> keptIcon;
SDL_Surface* currentIcon = nullptr;

/// SDL takes no "no icon": on X11 the window manager's icon property is deleted instead.
void RemoveWindowIcon(SDL_Window* window)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
		return;
	Display* display = info.info.x11.display;
	XDeleteProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False));
	XFlush(display);
}

void ApplyIconSurface(SDL_Window* window, SDL_Surface* surface)
{
	SDL_SetWindowIcon(window, surface);
	// the window copies the pixels, so the previous surface can go once the new one is in place
	if (currentIcon != nullptr && currentIcon != surface)
		SDL_FreeSurface(currentIcon);
	currentIcon = surface;
}
} // namespace

namespace WindowManagerHelper {
void SetIcon(CBitmap* icon, bool force)
{
	const bool rgb = (icon != nullptr) && (icon->channels == 3 || icon->channels == 4);
	const bool size = (icon != nullptr) && (force || (icon->width == 32 && icon->height == 32));
	if (!rgb || !size) {
		LOG_L(L_WARNING, "[WindowManager::%s] icon-format has to be RGB or RGBA, and 32x32 pixels on Windows",
		      "SetIcon");
		return;
	}
	if (globalRendering == nullptr)
		return;
	SetIconSurface(globalRendering->sdlWindow, icon);
}

bool SetIconSurface(SDL_Window* window, CBitmap* icon)
{
	if (icon == nullptr) {
		SDL_FreeSurface(currentIcon);
		currentIcon = nullptr;
		RemoveWindowIcon(window);
		if (keptIcon != nullptr)
			*keptIcon = CBitmap();
		return false;
	}
	if (keptIcon == nullptr)
		keptIcon = std::make_unique<CBitmap>();
	*keptIcon = *icon;
	SDL_Surface* surface = keptIcon->CreateSDLSurface();
	if (surface == nullptr) {
		LOG_L(L_WARNING, "[WindowManagerHelper::%s] failed to create SDL surface, reason: %s", "SetIconSurface",
		      SDL_GetError());
		return false;
	}
	if (Threading::IsMainThread()) {
		ApplyIconSurface(window, surface);
		return true;
	}
	// A queued surface owns its pixels: another icon may replace the kept bitmap before
	// the main thread runs this call.
	SDL_Surface* owned = SDL_DuplicateSurface(surface);
	SDL_FreeSurface(surface);
	if (owned == nullptr || globalRendering == nullptr) {
		LOG_L(L_WARNING, "[WindowManagerHelper::%s] failed to create SDL surface, reason: %s", "SetIconSurface",
		      (owned == nullptr) ? SDL_GetError() : "no window to queue the icon for");
		SDL_FreeSurface(owned);
		return false;
	}
	surface = owned;
	auto call = std::make_unique<tarnel::TypedQueuedFunction<void, SDL_Window*, SDL_Surface*>>(&ApplyIconSurface,
	                                                                                           window, surface);
	std::scoped_lock lock(globalRendering->windowCallMutex);
	globalRendering->windowCallQueue.push_back(std::move(call));
	return true;
}

void BlockCompositing(SDL_Window* /*window*/) {}

std::uint32_t GetWindowState(SDL_Window* window)
{
	return SDL_GetWindowFlags(window);
}

void SetWindowResizable(SDL_Window* /*window*/, bool /*resizable*/) {}
} // namespace WindowManagerHelper
