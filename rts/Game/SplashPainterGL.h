// The windowed program's splash painter: the image (or the black placeholder)
// as a mipmapped texture on the render buffer of 2D textured vertices, and the
// text lines in two batches of the global font, the second outlined. Main
// thread, with the GL context current. Unsynced.
#pragma once

#include "Game/SplashScreen.h"

#include <cstdint>

class CSplashPainterGL : public Splash::IPainter {
public:
	/// Loads the image into a texture (a 1x1 opaque black one for none); saves
	/// the GL enable state. False for the placeholder.
	bool Begin(const std::string& imageFile) override;
	float Aspect() const override;
	/// The global font's width x its size x one pixel's width; 0 without a font.
	Splash::TextWidth Width() const override;
	/// Paint and present.
	void DrawFrame(const Splash::Frame& frame) override;
	void DiscardEvents() override;
	/// Restores the enable state and deletes the texture.
	void End() override;

	/// Clears the screen and draws the frame, without presenting it.
	void Paint(const Splash::Frame& frame);

	std::uint32_t GetTexture() const { return texture; }

private:
	std::uint32_t texture = 0;
};
