#include "Rendering/GL/SDLWindowPresenter.h"

#include "Rendering/SDLCalls.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Pixel formats whose memory order is B, G, R, then alpha or padding: rows copy as they are.
bool IsBGRX(Uint32 format)
{
	return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_XRGB8888;
}
} // namespace

CSDLWindowPresenter::~CSDLWindowPresenter()
{
	if (window != nullptr)
		LOG_L(L_NOTICE, "[SDLPresent::%s] %u frames presented", "Kill", presentedFrames);
}

bool CSDLWindowPresenter::Init(SDL_Window* newWindow)
{
	if (newWindow == nullptr)
		return false;
	// Left to itself, SDL backs an X11 window's surface with a renderer of its own,
	// whose GLX context becomes current on this thread; the EGL context then can
	// never be made current here (EGL_BAD_ACCESS). The window system's own frame
	// buffer needs no GL, so the surface is taken before any renderer exists.
	sdlCalls.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
	SDL_Surface* surface = sdlCalls.GetWindowSurface(newWindow);
	if (surface == nullptr) {
		LOG_L(L_ERROR, "[SDLPresent::%s] no window surface: %s", "Init", sdlCalls.GetError());
		return false;
	}
	window = newWindow;
	LOG_L(L_NOTICE, "[SDLPresent::%s] %dx%d window surface (%s), display sync %s", "Init", surface->w, surface->h,
	      SDL_GetPixelFormatName(surface->format->format), vsync ? "wanted" : "off");
	return true;
}

void CSDLWindowPresenter::SetVSync(bool on)
{
	// A window surface is shown when SDL updates it; there is no vertical blank
	// to wait for, so the wish is only kept for the log.
	vsync = on;
	LOG_L(L_NOTICE, "[SDLPresent::%s] display sync %s", "SetVSync", on ? "on" : "off");
}

int2 CSDLWindowPresenter::GetDrawableSize()
{
	if (window == nullptr)
		return {0, 0};
	int2 size;
	sdlCalls.GetWindowSizeInPixels(window, &size.x, &size.y);
	return size;
}

std::uint8_t* CSDLWindowPresenter::AcquireBuffer(int width, int height, int& outStride)
{
	outStride = 0;
	directSurface = nullptr;
	if (width <= 0 || height <= 0 || window == nullptr)
		return nullptr;

	// Taken anew each frame: SDL replaces the surface when the window is resized.
	SDL_Surface* surface = sdlCalls.GetWindowSurface(window);
	if (surface != nullptr && surface->w == width && surface->h == height && IsBGRX(surface->format->format) &&
	    (!SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0)) {
		directSurface = surface;
		outStride = surface->pitch;
		return static_cast<std::uint8_t*>(surface->pixels);
	}
	const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
	if (image.size() != bytes)
		image.resize(bytes);
	imageWidth = width;
	imageHeight = height;
	outStride = width * 4;
	return image.data();
}

void CSDLWindowPresenter::Present(bool flip)
{
	if (window == nullptr)
		return;
	if (directSurface != nullptr)
		PresentDirect(flip);
	else if (!image.empty())
		PresentCopy(flip);
}

void CSDLWindowPresenter::PresentDirect(bool flip)
{
	SDL_Surface* surface = std::exchange(directSurface, nullptr);
	if (flip) {
		auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
		const std::size_t rowBytes = std::size_t(surface->w) * 4;
		for (int top = 0, bottom = surface->h - 1; top < bottom; top++, bottom--) {
			std::uint8_t* a = pixels + std::size_t(surface->pitch) * std::size_t(top);
			std::uint8_t* b = pixels + std::size_t(surface->pitch) * std::size_t(bottom);
			std::swap_ranges(a, a + rowBytes, b);
		}
	}
	if (SDL_MUSTLOCK(surface))
		SDL_UnlockSurface(surface);
	if (sdlCalls.UpdateWindowSurface(window) == 0)
		presentedFrames++;
}

void CSDLWindowPresenter::PresentCopy(bool flip)
{
	SDL_Surface* surface = sdlCalls.GetWindowSurface(window);
	if (surface == nullptr) {
		LOG_L(L_WARNING, "[SDLPresent::%s] no window surface, frame dropped", "Present");
		return;
	}
	if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
		return;

	// The image is drawn 1:1 from the top-left corner; a part the window does not cover is cut.
	const int rows = std::min(imageHeight, surface->h);
	const int cols = std::min(imageWidth, surface->w);
	const std::size_t srcStride = std::size_t(imageWidth) * 4;
	auto* dst = static_cast<std::uint8_t*>(surface->pixels);
	const bool direct = IsBGRX(surface->format->format);
	for (int y = 0; y < rows; y++) {
		const std::uint8_t* src = image.data() + srcStride * std::size_t(flip ? imageHeight - 1 - y : y);
		std::uint8_t* row = dst + std::size_t(surface->pitch) * std::size_t(y);
		if (direct) {
			std::memcpy(row, src, std::size_t(cols) * 4);
		} else {
			SDL_ConvertPixels(cols, 1, SDL_PIXELFORMAT_ARGB8888, src, int(srcStride), surface->format->format, row,
			                  surface->pitch);
		}
	}
	if (SDL_MUSTLOCK(surface))
		SDL_UnlockSurface(surface);
	if (sdlCalls.UpdateWindowSurface(window) == 0)
		presentedFrames++;
}
