// The splash painter's frames read back from a real surfaceless context.
#include "Game/SplashPainterGL.h"
#include "Rendering/GL/myGL.h"

#include "../Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {
using Pixel = std::array<std::uint8_t, 4>;

Pixel ReadPixel(int x, int y)
{
	Pixel p{};
	glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
	return p;
}
} // namespace

TEST(SplashPainterGL, TheBlackPlaceholderSquareIsDrawnOnTheClearedScreen)
{
	ScopedRealContext context({64, 64});
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

	CSplashPainterGL painter;
	EXPECT_FALSE(painter.Begin("")) << "no image: the placeholder";
	Splash::Frame frame;
	frame.quad = Splash::ImageQuad(false, 1.0f);
	painter.Paint(frame);

	// The square spans 0.4375 to 0.5625 of 64 pixels: 28 to 36. It is opaque
	// black; the cleared screen around it has no alpha.
	const struct {
		int x, y;
		Pixel expected;
	} cases[] = {
	    {32, 32, {0, 0, 0, 255}}, {29, 29, {0, 0, 0, 255}}, {34, 34, {0, 0, 0, 255}},
	    {2, 2, {0, 0, 0, 0}},     {26, 32, {0, 0, 0, 0}},   {32, 38, {0, 0, 0, 0}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ReadPixel(c.x, c.y), c.expected) << c.x << "," << c.y;

	// A loaded image's quad covers the whole screen.
	frame.quad = Splash::ImageQuad(true, 1.0f);
	painter.Paint(frame);
	EXPECT_EQ(ReadPixel(0, 0), (Pixel{0, 0, 0, 255}));
	EXPECT_EQ(ReadPixel(63, 63), (Pixel{0, 0, 0, 255}));
	painter.End();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
