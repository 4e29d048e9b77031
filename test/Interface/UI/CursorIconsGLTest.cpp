// The cursor icons drawn on Mesa's software renderer with a cursor made here: a
// queued order's icon lands with the cursor's hot spot on the order's screen
// position in the queue icons' opacity, repeats draw once, an icon behind the
// camera leaves nothing, and one submission is made per cursor.
#include "GL/GLTestFixture.h"
#include "Interface/UI/CursorIconsPainter.h"
#include "Interface/UI/MouseCursor.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Records/Command.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr int ViewSize = 64;
constexpr int IconSize = 8;

class CursorIconsGLTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = globalRendering->viewSizeY = ViewSize;
		globalRendering->pixelX = globalRendering->pixelY = 1.0f / ViewSize;
		// a green square whose hot spot is its top left corner
		glGenTextures(1, &texture);
		glBindTexture(GL_TEXTURE_2D, texture);
		std::vector<uint8_t> texels(IconSize * IconSize * 4, 0);
		for (size_t i = 0; i < texels.size(); i += 4) {
			texels[i + 1] = 255;
			texels[i + 3] = 255;
		}
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, IconSize, IconSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glBindTexture(GL_TEXTURE_2D, 0);
		cursor.name = "cursormove";
		cursor.hotSpot = CMouseCursor::TopLeft;
		cursor.images.push_back({texture, IconSize, IconSize, IconSize, IconSize});
		cursor.frames.push_back({0, 1.0f, 0.0f, 1.0f});
		cursor.xmaxsize = cursor.ymaxsize = IconSize;
		cursor.xofs = 0;
		cursor.yofs = 0;
		target = std::make_unique<CGLTestTarget>(ViewSize, ViewSize);
		ASSERT_TRUE(target->IsComplete());
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	}
	void TearDown() override
	{
		target.reset();
		cursor = CMouseCursor();
		RenderBuffer::KillStatic();
	}
	/// Cursors by command cursor name: "Move" only; a world position (x, y) is that window
	/// pixel, z its depth.
	SCursorIconsPainterHooks Hooks()
	{
		SCursorIconsPainterHooks h;
		h.findCursor = [this](const std::string& name) { return (name == "Move") ? &cursor : nullptr; };
		h.project = [](const float3& p) { return CCursorIcons::SScreenPos{p.x, p.y, p.z}; };
		return h;
	}

	GLuint texture = 0;
	CMouseCursor cursor;
	std::unique_ptr<CGLTestTarget> target;
};
} // namespace

TEST_F(CursorIconsGLTest, QueueIconSitsAtItsHotSpotOncePerPosition)
{
	CCursorIconsPainter painter(Hooks());
	CCursorIcons icons;
	icons.AddIcon(CMD_MOVE, float3(20.0f, 40.0f, 0.5f));
	icons.AddIcon(CMD_MOVE, float3(20.0f, 40.0f, 0.5f));
	icons.AddIcon(CMD_MOVE, float3(50.0f, 10.0f, 2.0f));
	icons.AddIcon(CMD_ATTACK, float3(5.0f, 5.0f, 0.5f));
	const size_t submitsBefore = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>().NumSubmits(true) +
	                             RenderBuffer::GetTypedBuffer<VA_TYPE_TC>().NumSubmits(false);
	painter.Draw(icons, true, 0.5f, 1.0f);
	const auto& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>();
	EXPECT_EQ(rb.NumSubmits(true) + rb.NumSubmits(false) - submitsBefore, 1u) << "one cursor, one submission";
	EXPECT_TRUE(icons.icons.empty()) << "the frame's lists are emptied";

	const STestImage image = target->ReadBack();
	// window (20, 40), y up, is read-back row ViewSize - 1 - 40; the hot spot is the top left
	const int row = ViewSize - 1 - 40;
	const auto at = [&](int x, int y) { return image.Pixel(x, y); };
	EXPECT_NEAR(at(21, row + 1)[1], 127, 2) << "below and right of the hot spot: half-opaque green";
	EXPECT_NEAR(at(20 + IconSize - 2, row + IconSize - 2)[1], 127, 2);
	EXPECT_EQ(at(18, row + 1)[1], 0) << "left of the hot spot";
	EXPECT_EQ(at(21, row - 2)[1], 0) << "above it";
	EXPECT_EQ(at(51, ViewSize - 1 - 10 + 1)[1], 0) << "behind the camera: nothing";
	EXPECT_EQ(at(6, ViewSize - 1 - 5 + 1)[1], 0) << "a command without a loaded cursor";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CursorIconsGLTest, SwitchedOffQueueIconsStillDrawBuilds)
{
	std::vector<CCursorIcons::BuildIcon> drawn;
	SCursorIconsPainterHooks h = Hooks();
	h.drawBuilds = [&](const std::vector<CCursorIcons::BuildIcon>& builds) { drawn = builds; };
	CCursorIconsPainter painter(h);
	CCursorIcons icons;
	icons.AddIcon(CMD_MOVE, float3(20.0f, 40.0f, 0.5f));
	icons.AddBuildIcon(-3, float3(1.0f, 2.0f, 3.0f), 1, 2);
	icons.AddBuildIcon(-3, float3(1.0f, 2.0f, 3.0f), 1, 2);
	painter.Draw(icons, false, 0.5f, 1.0f);
	EXPECT_EQ(target->ReadBack().Pixel(21, ViewSize - 1 - 40 + 1)[1], 0) << "no queue icons";
	ASSERT_EQ(drawn.size(), 1u) << "the build once";
	EXPECT_EQ(drawn[0].facing, 2);
}
