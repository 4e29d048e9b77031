// Shows finished GL frames. GL renders off-screen (OffscreenEGL); at each buffer
// swap the frame is read back into a CPU buffer that the presenter hands out,
// and the presenter puts that buffer on screen. The null presenter shows
// nothing (no window: tests, headless runs); the SDL window presenter copies
// into the window's surface. One presenter per process, owned here; every call
// runs on the thread that holds the GL context. Unsynced.
#pragma once

#include "System/type2.h"

#include <cstdint>
#include <memory>

struct SDL_Window;

class IFramePresenter {
public:
	virtual ~IFramePresenter() = default;

	/// Binds the presenter to the window. False after one error line.
	virtual bool Init(SDL_Window* window) = 0;
	/// Whether presents should wait for the display; a presenter that cannot only keeps the wish.
	virtual void SetVSync(bool on) = 0;
	/// The size in pixels that presented images cover; 0x0 when there is nothing to cover.
	virtual int2 GetDrawableSize() = 0;
	/// A buffer for a `width` x `height` image of BGRA pixels, rows `outStride`
	/// bytes apart, valid until Present; null (stride 0) when nothing is shown.
	virtual std::uint8_t* AcquireBuffer(int width, int height, int& outStride) = 0;
	/// Shows the acquired buffer; `flip` means its first row is the bottom one (GL's order).
	virtual void Present(bool flip) = 0;
};

/// Shows nothing and hands out no buffer, so a swap reads nothing back.
class CNullPresenter : public IFramePresenter {
public:
	explicit CNullPresenter(int2 drawableSize = {0, 0}) : drawableSize(drawableSize) {}

	bool Init(SDL_Window* /*window*/) override { return true; }
	void SetVSync(bool /*on*/) override {}
	int2 GetDrawableSize() override { return drawableSize; }
	std::uint8_t* AcquireBuffer(int /*width*/, int /*height*/, int& outStride) override
	{
		outStride = 0;
		return nullptr;
	}
	void Present(bool /*flip*/) override {}

private:
	int2 drawableSize;
};

namespace GLPresent {
/// Replaces the presenter (null: the null presenter) and gives it the vsync wish.
void SetPresenter(std::unique_ptr<IFramePresenter> presenter);
/// The presenter in use; the null presenter when none was set.
IFramePresenter& GetPresenter();
/// Keeps the wish for presenters set later and passes it to the current one.
void SetVSync(bool on);

/// Reads the current read frame buffer (the size of the GL surface) into the
/// presenter's buffer as BGRA and presents it with GL's bottom-up row order.
void SwapBuffers();
} // namespace GLPresent
