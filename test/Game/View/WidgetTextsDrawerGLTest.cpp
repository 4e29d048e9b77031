// The clock, draw rate and speed texts printed by the window's drawer on Mesa's
// software renderer, read back: each in its colour on its own line near the top
// right corner, right-aligned against 0.99 of the screen's width.
#include "Game/View/WidgetTextsDrawer.h"

#include "Fonts/FontTestEnv.h"
#include "GL/GLTestFixture.h"
#include "GLTestImage.h"
#include "Rendering/Fonts/glFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
constexpr int ViewWidth = 1024;
constexpr int ViewHeight = 768;

class WidgetTextsDrawerGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		CglFontRenderer::SetFactory(nullptr);
		globalRendering->viewSizeX = ViewWidth;
		globalRendering->viewSizeY = ViewHeight;
		globalRendering->pixelX = 1.0f / ViewWidth;
		globalRendering->pixelY = 1.0f / ViewHeight;
	}

	/// The screen pass's matrices: the view spans 0 to 1 each way.
	static void ScreenMatrices()
	{
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
	}

	/// The lit pixels of one text's line: rows from its baseline up by a glyph's height.
	struct SBand {
		int lit = 0;
		int white = 0;
		int yellow = 0;
		int orange = 0;
		int rightmost = -1;
	};
	static SBand Band(const STestImage& image, float baselineY)
	{
		SBand band;
		const int base = ViewHeight - 1 - static_cast<int>(baselineY * ViewHeight);
		for (int y = std::max(base - 12, 0); y <= base + 1; ++y)
			for (int x = ViewWidth / 2; x < ViewWidth; ++x) {
				const auto p = image.Pixel(x, y);
				if (p[0] < 120)
					continue;
				++band.lit;
				band.rightmost = std::max(band.rightmost, x);
				if (p[2] > 150)
					++band.white;
				else if (p[1] > 150)
					++band.yellow;
				else if (p[1] < 110)
					++band.orange;
			}
		return band;
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
};
} // namespace

TEST_F(WidgetTextsDrawerGLTest, EachTextInItsColourOnItsLineAtTheRightEdge)
{
	auto font = CglFont::LoadFont("fonts/DejaVuSansMono.ttf", 14, 2, 10.0f);
	ASSERT_NE(font, nullptr);
	// The game's own list: clock in white, draw rate in yellow, a speed held below the
	// wanted one in orange.
	const std::vector<CGame::SWidgetText> texts = {
		{"12:34", {0.9f, 0.9f, 0.9f, 1.0f}, 0.94f},
		{"60", {1.0f, 1.0f, 0.25f, 1.0f}, 0.92f},
		{"0.50", {1.0f, 0.25f, 0.25f, 1.0f}, 0.90f},
	};
	for (const bool outline : {false, true}) {
		SCOPED_TRACE(outline ? "outlined" : "plain");
		CGLTestTarget target(ViewWidth, ViewHeight);
		ASSERT_TRUE(target.IsComplete());
		target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
		ScreenMatrices();
		WidgetTextsDrawer::Draw(*font, texts, outline);
		const STestImage image = target.ReadBack();
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

		const SBand clock = Band(image, 0.94f);
		const SBand fps = Band(image, 0.92f);
		const SBand speed = Band(image, 0.90f);
		EXPECT_GT(clock.white, 20);
		EXPECT_EQ(clock.yellow + clock.orange, 0) << "the clock's line holds only the clock";
		EXPECT_GT(fps.yellow, 10);
		EXPECT_EQ(fps.white + fps.orange, 0);
		EXPECT_GT(speed.orange, 20);
		EXPECT_EQ(speed.white + speed.yellow, 0);
		for (const SBand* b : {&clock, &fps, &speed}) {
			EXPECT_LE(b->rightmost, static_cast<int>(0.99f * ViewWidth) + 1) << "right-aligned at 0.99";
			EXPECT_GE(b->rightmost, static_cast<int>(0.99f * ViewWidth) - 4);
		}
		EXPECT_EQ(font->GetTextColor(), FontColors::white) << "the font's colour is none again";
	}
}

TEST_F(WidgetTextsDrawerGLTest, NoTextsDrawNothing)
{
	auto font = CglFont::LoadFont("fonts/DejaVuSansMono.ttf", 14, 2, 10.0f);
	ASSERT_NE(font, nullptr);
	CGLTestTarget target(ViewWidth, ViewHeight);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	WidgetTextsDrawer::Draw(*font, {}, false);
	const STestImage image = target.ReadBack();
	EXPECT_EQ(Band(image, 0.94f).lit + Band(image, 0.92f).lit + Band(image, 0.90f).lit, 0);
}
