// The windowed program's splash painter: the image quad drawn with a small GL
// program of its own, textured with the image or, until images can be read, the
// black placeholder. The text lines wait for fonts: they are laid out, not
// drawn. Main thread, with the GL context current. Unsynced.
#pragma once

#include "Game/SplashScreen.h"

#include <cstdint>

class CSplashPainterGL : public Splash::IPainter {
public:
	/// Makes the texture, the program and the quad's buffers; false when the
	/// program cannot be built (the frames are then cleared screens).
	bool Begin(const std::string& imageFile) override;
	float Aspect() const override;
	Splash::TextWidth Width() const override;
	/// Paint and present.
	void DrawFrame(const Splash::Frame& frame) override;
	void DiscardEvents() override;
	void End() override;

	/// Clears the screen and draws the frame's quad, without presenting it.
	void Paint(const Splash::Frame& frame);

private:
	bool BuildProgram();

	std::uint32_t texture = 0;
	std::uint32_t program = 0;
	std::uint32_t vertexArray = 0;
	std::uint32_t buffers[2] = {0, 0};
	bool depthTestWas = false;
};
