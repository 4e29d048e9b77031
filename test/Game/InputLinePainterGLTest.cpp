// The input line drawn by the window's painter on Mesa's software renderer,
// read back: the caret block in its grey at its rectangle, the text beside it.
#include "Game/View/InputLinePainter.h"

#include "Fonts/FontTestEnv.h"
#include "GL/GLTestFixture.h"
#include "GLTestImage.h"
#include "Rendering/Fonts/glFont.h"

#include <gtest/gtest.h>

namespace {
constexpr int width = 256;
constexpr int height = 64;

class InputLinePainterGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		CglFontRenderer::SetFactory(nullptr);
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
};
} // namespace

TEST_F(InputLinePainterGLTest, CaretBlockAndTextReadBack)
{
	globalRendering->viewSizeX = width;
	globalRendering->viewSizeY = height;
	globalRendering->pixelX = 1.0f / width;
	globalRendering->pixelY = 1.0f / height;
	auto font = CglFont::LoadFont("fonts/DejaVuSansMono.ttf", 16, 2, 25.0f);
	ASSERT_NE(font, nullptr);

	// An eighth of a period past a whole one: the block is a light grey.
	constexpr float clockMs = 418.87903f + 104.71976f * 0.5f;
	CInputLinePainter painter(*font, [] { return clockMs; });
	GameControllerTextInput line;
	line.hooks.painter = &painter;
	line.hooks.viewSize = [] { return std::pair{width, height}; };
	line.inputPosX = 0.05f;
	line.inputPosY = 0.25f;
	line.isWriting = true;
	line.isPromptMode = true;
	line.promptText = "Say: ";
	line.inputText = "a:hi";
	line.cursorPos = 4;

	CGLTestTarget target(width, height);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	const float4 fontColor = font->GetTextColor();
	line.Draw();
	const STestImage image = target.ReadBack();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

	const GameControllerTextInput::SCaret caret = line.GetCaret(painter, width, height, clockMs);
	const float a = caret.brightness;
	ASSERT_GT(a, 0.6f);
	const int grey = static_cast<int>(a * 255.0f + 0.5f);
	// Image rows are counted from the top; the block's corners from the bottom left.
	const auto pixel = [&image](float x, float y) {
		return image.Pixel(static_cast<int>(x * width), height - 1 - static_cast<int>(y * height));
	};
	const float midY = (caret.y1 + caret.y2) * 0.5f;
	const auto inside = pixel((caret.x1 + caret.x2) * 0.5f, midY);
	EXPECT_NEAR(inside[0], grey, 1);
	EXPECT_NEAR(inside[1], grey, 1);
	EXPECT_NEAR(inside[2], grey, 1);
	const auto after = pixel(caret.x2 + 4.0f / width, midY);
	EXPECT_EQ(after[0] + after[1] + after[2], 0) << "nothing right of the block";

	// The typed text lies left of the block, in the allies' green.
	int green = 0;
	for (int x = static_cast<int>(line.inputPosX * width); x < static_cast<int>(caret.x1 * width) - 1; ++x)
		for (int y = height - 1 - static_cast<int>(caret.y2 * height); y < height - static_cast<int>(caret.y1 * height); ++y) {
			const auto p = image.Pixel(x, y);
			if (p[1] > 100 && p[1] > p[0] + 40)
				++green;
		}
	EXPECT_GT(green, 20);
	EXPECT_EQ(font->GetTextColor(), fontColor) << "the font's colour is none again";
}
