// View and window geometry: display and window rectangles, the render-surface
// size, the main and minimap views, pixel sizes and the screen matrices.
#include "Rendering/GL/FramePresenter.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/SDLCalls.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/float3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The format must take a string, an int for the index and then four ints, in that order.
void LogRect(const char* format, int i, const SDL_Rect& r)
{
	LOG_L(L_NOTICE, format, "UpdateViewPortGeometry", i, r.x, r.y, r.w, r.h);
}
} // namespace

int2 MacRenderSize(const int2& drawableSize)
{
	// The clamp keeps a configured 0.1 at 0.25 and turns 2.0 into 1.0, which returns the drawable
	// size untouched.
	const float scale = std::clamp(configHandler->Get<float>("MacRenderScale"), 0.25f, 1.0f);
	if (scale >= 1.0f)
		return drawableSize;
	// Adding 0.5 before truncation rounds to nearest, so 1801 at 0.5 gives 901. A side of 1 at
	// 0.25 would truncate to 0, and the lower bound lifts it back to 1.
	const auto scaled = [scale](int v) { return std::max(static_cast<int>(v * scale + 0.5f), 1); };
	return {scaled(drawableSize.x), scaled(drawableSize.y)};
}

// The order matters: the view rectangles are cut from the window size, the pixel sizes divide by
// the view size, and the matrices need the view, window and screen values together.
void CGlobalRendering::UpdateGLGeometry()
{
	LOG_L(L_NOTICE, "[GR::%s][1] winSize=<%d,%d>", "UpdateGLGeometry", winSizeX, winSizeY);
	ReadWindowPosAndSize();
	UpdateViewPortGeometry();
	UpdatePixelGeometry();
	UpdateScreenMatrices();
	LOG_L(L_NOTICE, "[GR::%s][2] winSize=<%d,%d>", "UpdateGLGeometry", winSizeX, winSizeY);
}

void CGlobalRendering::ReadWindowPosAndSize()
{
	SDL_Rect screen{};
	sdlCalls.GetDisplayBounds(sdlWindow != nullptr ? sdlCalls.GetWindowDisplayIndex(sdlWindow) : 0, &screen);
	screenSizeX = screen.w;
	screenSizeY = screen.h;
	screenPosX = screen.x;
	screenPosY = screen.y;
	if (!borderless)
		UpdateWindowBorders(sdlWindow);

	const int2 drawable = GLPresent::GetPresenter().GetDrawableSize();
	if (drawable.x > 0 && drawable.y > 0) {
		// The surface follows the scaled drawable and is resized only when the sizes differ, so
		// repeated calls with an unchanged window leave it alone.
		const int2 wanted = MacRenderSize(drawable);
		if (wanted != OffscreenEGL::GetSurfaceSize())
			OffscreenEGL::ResizeSurface(wanted);
	}
	// Without a surface (no context yet) the old size stays: views are never 0 wide.
	if (const int2 surface = OffscreenEGL::GetSurfaceSize(); surface.x > 0 && surface.y > 0) {
		// From here on the window size means render-surface pixels, not the units SDL reports for
		// the window.
		winSizeX = surface.x;
		winSizeY = surface.y;
	}
	if (sdlWindow == nullptr)
		return;

	int2 points;
	sdlCalls.GetWindowSize(sdlWindow, &points.x, &points.y);
	// The ratio includes the render scale: a 1440-point window on a 2880-pixel drawable gives 2.0
	// at full scale and 1.0 at half. A zero size keeps the previous ratio and avoids dividing by
	// zero.
	if (points.x > 0 && points.y > 0) {
		pixelsPerPointX = static_cast<float>(winSizeX) / static_cast<float>(points.x);
		pixelsPerPointY = static_cast<float>(winSizeY) / static_cast<float>(points.y);
	}
	sdlCalls.GetWindowPosition(sdlWindow, &winPosX, &winPosY);
}

void CGlobalRendering::UpdateViewPortGeometry()
{
	viewPosY = 0;
	viewSizeY = winSizeY;
	viewWindowOffsetY = 0;
	// In single-screen mode the main view fills the window and the dual fields keep whatever they
	// held.
	if (!dualScreenMode) {
		viewPosX = 0;
		viewSizeX = winSizeX;
		return;
	}
	dualWindowOffsetY = 0;
	dualViewPosY = 0;
	dualViewSizeY = winSizeY;

	// A width of 1920 with the minimap on the left puts the minimap at 0 and the main view at 960,
	// each 960 wide.
	const auto splitInHalves = [this](int width) {
		const int half = width >> 1;
		viewSizeX = dualViewSizeX = half;
		viewPosX = dualScreenMiniMapOnLeft ? half : 0;
		dualViewPosX = dualScreenMiniMapOnLeft ? 0 : half;
	};
	if (numDisplays == 1 || fullScreen) {
		splitInHalves(winSizeX);
		return;
	}

	const SDL_Rect window{winPosX, winPosY, winSizeX, winSizeY};
	std::vector<SDL_Rect> screens;
	for (int i = 0; i < numDisplays; i++) {
		SDL_Rect display{};
		sdlCalls.GetDisplayBounds(i, &display);
		LogRect("[GR::%s] Raw Screen %i: pos %dx%d | size %dx%d", i, display);
		SDL_Rect overlap{};
		if (!SDL_IntersectRect(&display, &window, &overlap)) {
			LOG_L(L_NOTICE, "[GR::%s] No intersection: pos %dx%d | size %dx%d", "UpdateViewPortGeometry", display.x,
			      display.y, display.w, display.h);
			continue;
		}
		// Overlaps are stored relative to the window's top-left corner. A window at x=1000, 2000
		// wide, over two 1920-wide displays side by side from 0 gives x=0 with width 920 and x=920
		// with width 1080.
		screens.push_back({overlap.x - winPosX, overlap.y - winPosY, overlap.w, overlap.h});
	}
	// Display indices need not follow the desktop layout; sorting by x makes front and back the
	// leftmost and rightmost parts.
	std::sort(screens.begin(), screens.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
	for (std::size_t i = 0; i < screens.size(); i++)
		LogRect("[GR::%s] Screen %i: pos %dx%d | size %dx%d", static_cast<int>(i + 1), screens[i]);

	if (screens.size() <= 1) {
		// A window on no display at all is split like one on a single display.
		splitInHalves(screens.empty() ? winSizeX : screens[0].w);
	} else {
		// The minimap display leaves the list on either side, so the main view never spans it.
		const SDL_Rect minimap = dualScreenMiniMapOnLeft ? screens.front() : screens.back();
		if (dualScreenMiniMapOnLeft)
			screens.erase(screens.begin());
		else
			screens.pop_back();
		// At least two entries existed before the removal, so one remains and both references are
		// valid; they may name the same entry. They are taken after the erase, which would have
		// invalidated them.
		const SDL_Rect& first = screens.front();
		const SDL_Rect& last = screens.back();
		viewPosX = first.x;
		viewSizeX = last.x + last.w - first.x;
		viewSizeY = first.h;
		viewWindowOffsetY = first.y;
		// SDL counts y from the top and glViewport from the bottom. In a 1080-high window, a part
		// at y=100 with height 900 gets 1080 - 900 - 100 = 80, while viewWindowOffsetY keeps the
		// 100.
		viewPosY = winSizeY - first.h - first.y;
		dualViewPosX = minimap.x;
		dualViewSizeX = minimap.w;
		dualViewSizeY = minimap.h;
		dualWindowOffsetY = minimap.y;
		dualViewPosY = winSizeY - minimap.y - minimap.h;
	}
	LOG_L(L_NOTICE, "[GR::%s] Wind: pos %dx%d | size %dx%d", "UpdateViewPortGeometry", winPosX, winPosY, winSizeX,
	      winSizeY);
	LOG_L(L_NOTICE, "[GR::%s] View: pos %dx%d | size %dx%d | yoff %d", "UpdateViewPortGeometry", viewPosX, viewPosY,
	      viewSizeX, viewSizeY, viewWindowOffsetY);
	LOG_L(L_NOTICE, "[GR::%s] Dual: pos %dx%d | size %dx%d | yoff %d", "UpdateViewPortGeometry", dualViewPosX,
	      dualViewPosY, dualViewSizeX, dualViewSizeY, dualWindowOffsetY);
}

void CGlobalRendering::UpdatePixelGeometry()
{
	// Both view sizes must be nonzero here. At 1920 wide, one pixel is 1/1920 of the view.
	pixelX = 1.0f / static_cast<float>(viewSizeX);
	pixelY = 1.0f / static_cast<float>(viewSizeY);
	aspectRatio = static_cast<float>(viewSizeX) / static_cast<float>(viewSizeY);
}

void CGlobalRendering::UpdateScreenMatrices()
{
	// The display is taken as a screen 0.36 units wide seen from 0.6 units away.
	const float vpx = static_cast<float>(viewPosX + winPosX);
	// The window's distance from the top is turned into one from the bottom: screen 1080, window
	// 900, position 100 gives 80.
	const float vpy = static_cast<float>(viewPosY + (screenSizeY - winSizeY - winPosY));
	const float vsx = static_cast<float>(viewSizeX);
	const float vsy = static_cast<float>(viewSizeY);
	const float ssx = static_cast<float>(screenSizeX);
	const float ssy = static_cast<float>(screenSizeY);

	// A 1920-wide screen gives a plane distance of 3200, with the near plane at 1600 and the far
	// plane at 6400.
	const float zplane = ssx / 0.36f * 0.6f;
	const float znear = zplane * 0.5f;
	const float zfar = zplane * 2.0f;
	// This must equal znear / zplane, as it shrinks extents measured on the screen plane to the
	// near plane.
	const float nearFactor = 0.5f;
	// Edges are measured from the screen centre, so a window away from the centre gets an
	// asymmetric frustum.
	const float left = (vpx - ssx * 0.5f) * nearFactor;
	const float right = (vpx + vsx - ssx * 0.5f) * nearFactor;
	const float bottom = (vpy - ssy * 0.5f) * nearFactor;
	const float top = (vpy + vsy - ssy * 0.5f) * nearFactor;

	LOG_L(L_NOTICE, "[GR::%s] vpx=%f, vpy=%f, vsx=%f, vsy=%f, ssx=%f, ssy=%f, screenPosX=%d, screenPosY=%d",
	      "UpdateScreenMatrices", vpx, vpy, vsx, vsy, ssx, ssy, screenPosX, screenPosY);

	// Doubling undoes nearFactor. The origin then lands on the view's bottom-left corner, and one
	// unit on the screen plane is one pixel.
	screenViewMatrix = CMatrix44f(float3(left * 2.0f, bottom * 2.0f, -zplane));

	const float k = supportClipSpaceControl ? 1.0f : 0.0f;
	CMatrix44f clip;
	// With clip-space control, depth -1..1 is remapped to 0..1 as z * 0.5 + 0.5; otherwise k is 0
	// and clip stays the identity.
	clip.Translate(0.0f, 0.0f, k * 0.5f);
	clip.Scale(float3(1.0f, 1.0f, 1.0f - k * 0.5f));
	screenProjMatrix = clip * CMatrix44f::PerspProj(left, right, bottom, top, znear, zfar);
}

void CGlobalRendering::SetDualScreenParams()
{
	dualScreenMode = configHandler->Get<bool>("DualScreenMode");
	// Outside dual-screen mode this is false whatever the configuration says.
	dualScreenMiniMapOnLeft = dualScreenMode && configHandler->Get<bool>("DualScreenMiniMapOnLeft");
}

void CGlobalRendering::LoadViewport()
{
	glViewport(viewPosX, viewPosY, viewSizeX, viewSizeY);
}

void CGlobalRendering::LoadDualViewport()
{
	// These fields are computed only in dual-screen mode, so UpdateViewPortGeometry must have run
	// with it on.
	glViewport(dualViewPosX, dualViewPosY, dualViewSizeX, dualViewSizeY);
}

int2 CGlobalRendering::PointToPixel(const int2& p) const
{
	return {static_cast<int>(std::lround(p.x * pixelsPerPointX)), static_cast<int>(std::lround(p.y * pixelsPerPointY))};
}

int2 CGlobalRendering::PixelToPoint(const int2& p) const
{
	// At a ratio of 1.5, point 3 becomes pixel 5 and comes back as 3. Below 1.0 several points
	// share a pixel, so the round trip can shift: at 0.5, point 3 becomes pixel 2 and returns as
	// 4.
	return {static_cast<int>(std::lround(p.x / pixelsPerPointX)), static_cast<int>(std::lround(p.y / pixelsPerPointY))};
}
