// Presents frames into an SDL window without a GL context of its own: the
// read-back image is copied, rows flipped to the window's top-down order, into
// the window's surface, which SDL then shows. Works on any display server, and
// with SDL's offscreen driver where there is none. Owned by GLPresent; main
// thread. Unsynced.
#pragma once

#include "Rendering/GL/FramePresenter.h"

#include <vector>

class CSDLWindowPresenter : public IFramePresenter {
public:
	bool Init(SDL_Window* window) override;
	void SetVSync(bool on) override;
	int2 GetDrawableSize() override;
	std::uint8_t* AcquireBuffer(int width, int height, int& outStride) override;
	void Present(bool flip) override;

private:
	SDL_Window* window = nullptr;
	std::vector<std::uint8_t> image;
	int imageWidth = 0;
	int imageHeight = 0;
	bool vsync = true;
};
