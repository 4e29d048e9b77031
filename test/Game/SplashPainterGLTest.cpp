// The splash painter's frames read back from a real surfaceless context: the
// black placeholder square, an image's quadrants the right way up, the texture
// freed at the end, and a small golden image of a frame with a test image and
// its five lines.
//
// Regenerate the golden (then look at it before committing):
//   TARNEL_UPDATE_GOLDEN=1 build/test/Game/test_game_window --gtest_filter='SplashPainterGLTest.*Golden*'
#include "Game/SplashPainterGL.h"

#include "Fonts/FontTestEnv.h"
#include "GL/GLTestFixture.h"
#include "GLTestImage.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {
constexpr int Width = 256;
constexpr int Height = 192;

class SplashPainterGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		CglFontRenderer::SetFactory(nullptr);
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = globalRendering->winSizeX = Width;
		globalRendering->viewSizeY = globalRendering->winSizeY = Height;
		globalRendering->pixelX = 1.0f / Width;
		globalRendering->pixelY = 1.0f / Height;
		target = std::make_unique<CGLTestTarget>(Width, Height);
		ASSERT_TRUE(target->IsComplete());
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	}
	void TearDown() override
	{
		target.reset();
		font.reset();
		RenderBuffer::KillStatic();
	}
	/// Four quadrants as the file shows them: blue and white above red and green.
	static void SaveQuadrants(const std::string& name)
	{
		CBitmap bitmap;
		bitmap.Alloc(8, 8, 4);
		std::uint8_t* p = bitmap.GetRawMem();
		for (int y = 0; y < 8; ++y)
			for (int x = 0; x < 8; ++x) {
				// Saving puts the bitmap's last row at the file's top.
				const bool fileTop = y >= 4, left = x < 4;
				const std::array<std::uint8_t, 4> c = fileTop ? (left ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
				                                                      : std::array<std::uint8_t, 4>{255, 255, 255, 255})
				                                              : (left ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
				                                                      : std::array<std::uint8_t, 4>{0, 255, 0, 255});
				std::copy(c.begin(), c.end(), p + (y * 8 + x) * 4);
			}
		ASSERT_TRUE(bitmap.Save(name, true));
	}
	/// A pixel by screen units, y up.
	static std::array<int, 4> At(const STestImage& image, float x, float y)
	{
		return image.Pixel(int(x * Width), std::min(Height - 1, int((1.0f - y) * Height)));
	}
	Splash::Frame Frame(CSplashPainterGL& painter, bool haveImage) const
	{
		return Splash::Layout(Splash::ImageQuad(haveImage, painter.Aspect()), "Quenor 1.0 test", 3, 0.0f,
		                      painter.Width());
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{{Width, Height}};
	ScopedGlobalRendering rendering;
	std::unique_ptr<CGLTestTarget> target;
};
} // namespace

TEST_F(SplashPainterGLTest, TheBlackPlaceholderSquareIsDrawnOnTheClearedScreen)
{
	CSplashPainterGL painter;
	EXPECT_FALSE(painter.Begin("")) << "no image: the placeholder";
	painter.Paint(Frame(painter, false));
	const STestImage image = target->ReadBack();

	// The square spans x 0.4375 to 0.5625 and y 0.5 +- aspect x 0.0625: opaque
	// black on a screen cleared to no alpha.
	const float a = painter.Aspect();
	const struct {
		float x, y;
		int alpha;
	} cases[] = {
	    {0.5f, 0.5f, 255}, {0.45f, 0.5f - a * 0.05f, 255},        {0.55f, 0.5f + a * 0.05f, 255},
	    {0.40f, 0.5f, 0},  {0.5f, 0.5f + a * 0.0625f + 0.05f, 0}, {0.02f, 0.98f, 0},
	};
	for (const auto& c : cases) {
		const auto p = At(image, c.x, c.y);
		EXPECT_EQ(p[3], c.alpha) << c.x << "," << c.y;
		EXPECT_EQ(p[0] + p[1] + p[2], 0) << c.x << "," << c.y;
	}
	const GLuint texture = painter.GetTexture();
	EXPECT_EQ(glIsTexture(texture), GL_TRUE);
	painter.End();
	EXPECT_EQ(glIsTexture(texture), GL_FALSE) << "the texture goes with the splash";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SplashPainterGLTest, AnImageFillsTheScreenTopRowUp)
{
	SaveQuadrants("splash-quadrants.png");
	CSplashPainterGL painter;
	ASSERT_TRUE(painter.Begin("splash-quadrants.png"));
	painter.Paint(Frame(painter, true));
	const STestImage image = target->ReadBack();
	painter.End();
	const struct {
		float x, y;
		std::array<int, 3> rgb;
	} cases[] = {
	    {0.2f, 0.8f, {0, 0, 255}},
	    {0.8f, 0.8f, {255, 255, 255}},
	    {0.2f, 0.3f, {255, 0, 0}},
	    {0.8f, 0.3f, {0, 255, 0}},
	};
	for (const auto& c : cases) {
		const auto p = At(image, c.x, c.y);
		for (int i = 0; i < 3; ++i)
			EXPECT_NEAR(p[i], c.rgb[i], 3) << c.x << "," << c.y << " channel " << i;
	}
}

TEST_F(SplashPainterGLTest, FrameWithATestImageGolden)
{
	SaveQuadrants("splash-quadrants.png");
	font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 6, 1, 10.0f);
	ASSERT_NE(font, nullptr);
	CSplashPainterGL painter;
	ASSERT_TRUE(painter.Begin("splash-quadrants.png"));
	const Splash::Frame frame = Frame(painter, true);
	// The status line starts at 0.5 - 0.5 x its width.
	const float statusWidth = painter.Width()("[Initializing Virtual File System]") * 0.8f;
	EXPECT_GT(statusWidth, 0.1f);
	EXPECT_FLOAT_EQ(frame.texts[0].x, 0.5f - 0.5f * statusWidth);
	painter.Paint(frame);
	const STestImage image = target->ReadBack();
	painter.End();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	EXPECT_TRUE(MatchesGolden(image, "splash-test-image", {.perChannel = 8, .maxShare = 0.01}));
}
