// Presents frames into an SDL window without a GL context of its own: the
// frame is read back straight into the window's surface when its size and
// pixel order match (otherwise into a buffer that is converted and copied),
// put into the window's top-down row order, and shown by SDL. Works on any
// display server, and with SDL's offscreen driver where there is none. Owned
// by GLPresent; main thread. Unsynced.
#pragma once

#include "Rendering/GL/FramePresenter.h"

#include <vector>

struct SDL_Surface;

class CSDLWindowPresenter : public IFramePresenter {
public:
	CSDLWindowPresenter() = default;
	CSDLWindowPresenter(const CSDLWindowPresenter&) = delete;
	CSDLWindowPresenter& operator=(const CSDLWindowPresenter&) = delete;
	/// Logs how many frames reached the window, the proof that a run showed anything.
	~CSDLWindowPresenter() override;

	bool Init(SDL_Window* window) override;
	void SetVSync(bool on) override;
	int2 GetDrawableSize() override;
	std::uint8_t* AcquireBuffer(int width, int height, int& outStride) override;
	void Present(bool flip) override;

private:
	void PresentDirect(bool flip);
	void PresentCopy(bool flip);

	SDL_Window* window = nullptr;
	/// The acquired buffer is the window surface itself (locked while acquired).
	SDL_Surface* directSurface = nullptr;
	std::vector<std::uint8_t> image;
	int imageWidth = 0;
	int imageHeight = 0;
	bool vsync = true;
	unsigned presentedFrames = 0;
};
