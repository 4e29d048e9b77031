// The toolkit and the built-in menu drawn on Mesa's software renderer and read
// back: DrawBox's modes, a picture's corners, the list's scrollbar column, and
// a small golden image of the menu's first screen (buttons and chooser).
//
// Regenerate the golden (then look at it before committing):
//   TARNEL_UPDATE_GOLDEN=1 build/test/Menu/test_menu --gtest_filter='ToolkitGLTest.*Golden*'
#include "Fonts/FontTestEnv.h"
#include "GL/GLTestFixture.h"
#include "GLTestImage.h"
#include "Records/Setup/ClientSetup.h"
#include "Interface/Menu/SelectMenu.h"
#include "Interface/Menu/agui/Gui.h"
#include "Interface/Menu/agui/List.h"
#include "Interface/Menu/agui/Picture.h"
#include "Interface/Menu/agui/Window.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/Color.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// The target is small to keep reading back cheap. A quarter of the width is exactly 48 pixels and
// a quarter of the height 36, so a box at 0.25 has its edges on pixel boundaries.
constexpr int Width = 192;
constexpr int Height = 144;

/// Draws its rectangle with DrawBox in the mode given.
class CBox : public agui::GuiElement {
public:
	explicit CBox(int mode) : mode(mode) {}

protected:
	// The box uses the base class's DrawBox with nothing but full red, so the tests can look at
	// the red channel alone.
	void DrawSelf() override { DrawBox(mode, agui::MakeColor(255, 0, 0, 255)); }

private:
	int mode;
};

class ToolkitGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		// A failed ASSERT leaves SetUp at once, and the rest of the setup is then missing when
		// TearDown runs.
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		CglFontRenderer::SetFactory(nullptr);
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = globalRendering->winSizeX = Width;
		globalRendering->viewSizeY = globalRendering->winSizeY = Height;
		// The size of one pixel in view units, kept in step with the view size set just above.
		globalRendering->pixelX = 1.0f / Width;
		globalRendering->pixelY = 1.0f / Height;
		agui::Gui::UpdateScreenGeometry(Width, Height, 0, 0);
		agui::gui = new agui::Gui();
		font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 10, 1, 10.0f);
		ASSERT_NE(font, nullptr);
		target = std::make_unique<CGLTestTarget>(Width, Height);
		ASSERT_TRUE(target->IsComplete());
		// Opaque black, so any colour read back later was drawn by the test.
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	}
	void TearDown() override
	{
		// TearDown runs even after SetUp stopped early, so the root may not exist yet.
		if (agui::gui != nullptr) {
			agui::gui->RmAllElements();
			agui::gui->Clean();
			delete agui::gui;
			agui::gui = nullptr;
		}
		// The target and the font are released here, while the context member still exists, and
		// the shared buffers go last because the elements and the font are gone by then.
		target.reset();
		font.reset();
		RenderBuffer::KillStatic();
	}
	/// A pixel by view units, y up.
	std::array<int, 4> At(const STestImage& image, float x, float y) const
	{
		// The image counts its rows from the top, so y is flipped. At y = 0 the product is 144,
		// one past the last row, which the limit brings back to 143. There is no such limit for x,
		// which must stay below 1.
		return image.Pixel(int(x * Width), std::min(Height - 1, int((1.0f - y) * Height)));
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{{Width, Height}};
	ScopedGlobalRendering rendering;
	std::unique_ptr<CGLTestTarget> target;
};
} // namespace

TEST_F(ToolkitGLTest, DrawBoxFillsOutlinesOrDrawsNothing)
{
	struct Case {
		int mode;
		bool centre;
		bool edge;
		const char* why;
	} cases[] = {
	    {GL_QUADS, true, true, "filled"},
	    {GL_LINE_LOOP, false, true, "outlined"},
	    {GL_TRIANGLES, false, false, "any other mode draws nothing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The cases share one target, so the last box must be wiped before the next is judged.
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
		auto* box = new CBox(c.mode);
		box->SetPos(0.25f, 0.25f);
		box->SetSize(0.5f, 0.5f);
		agui::gui->AddElement(box);
		agui::gui->Draw();
		const STestImage image = target->ReadBack();
		// The threshold lies well below full red, so slight blending does not matter, only whether
		// the spot was painted.
		EXPECT_EQ(At(image, 0.5f, 0.5f)[0] > 200, c.centre);
		// The left edge falls on a pixel boundary: either neighbour may take the line.
		const int edge = std::max(image.Pixel(Width / 4 - 1, Height / 2)[0], image.Pixel(Width / 4, Height / 2)[0]);
		EXPECT_EQ(edge > 200, c.edge);
		// A point outside the box, which has to stay black in each mode.
		EXPECT_EQ(At(image, 0.1f, 0.1f)[0], 0);
		agui::gui->RmElement(box);
		agui::gui->Clean();
	}
	// Checked once after the loop: the mode that draws nothing must not leave an error behind
	// either.
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ToolkitGLTest, PictureShowsTheFileTopRowUp)
{
	// Four quadrants. Saving puts the bitmap's last row at the file's top, so
	// the file shows blue and white above red and green.
	CBitmap bitmap;
	bitmap.Alloc(8, 8, 4);
	std::uint8_t* p = bitmap.GetRawMem();
	for (int y = 0; y < 8; ++y)
		for (int x = 0; x < 8; ++x) {
			const bool top = y < 4, left = x < 4;
			const std::array<std::uint8_t, 4> c =
			    top ? (left ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255})
			        : (left ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
			                : std::array<std::uint8_t, 4>{255, 255, 255, 255});
			// Four bytes per pixel, row after row: the pixel at x = 0, y = 4 starts at byte (4 * 8
			// + 0) * 4 = 128.
			std::copy(c.begin(), c.end(), p + (y * 8 + x) * 4);
		}
	ASSERT_TRUE(bitmap.Save("quadrants.png", true));

	auto* picture = new agui::Picture();
	picture->SetSize(1.0f, 1.0f);
	picture->Load("quadrants.png");
	ASSERT_NE(picture->GetTexture(), 0u);
	// Loading a second time over an existing texture must leave a picture that still draws
	// correctly.
	picture->Load("quadrants.png");
	agui::gui->AddElement(picture);
	agui::gui->Draw();
	const STestImage image = target->ReadBack();
	// The points lie well inside their quadrants, away from the middle lines where smoothing could
	// mix two colours.
	const struct {
		float x, y;
		std::array<int, 4> rgba;
	} corners[] = {
	    {0.15f, 0.85f, {0, 0, 255, 255}},
	    {0.85f, 0.85f, {255, 255, 255, 255}},
	    {0.15f, 0.15f, {255, 0, 0, 255}},
	    {0.85f, 0.15f, {0, 255, 0, 255}},
	};
	for (const auto& c : corners) {
		const auto got = At(image, c.x, c.y);
		// Alpha is left out; the small tolerance on the colours absorbs rounding.
		for (int i = 0; i < 3; ++i)
			EXPECT_NEAR(got[i], c.rgba[i], 3) << c.x << "," << c.y << " channel " << i;
	}

	auto* missing = new agui::Picture();
	missing->Load("no-such-image.png");
	EXPECT_EQ(missing->GetTexture(), 0u);
	// This picture was never added to the root, so the test has to delete it.
	delete missing;
}

TEST_F(ToolkitGLTest, AShortListHasNoScrollbarFromTheSecondFrame)
{
	auto* list = new agui::List();
	list->SetSize(1.0f, 1.0f);
	for (const char* name : {"one", "two", "three"})
		list->AddItem(name, "");
	agui::gui->AddElement(list);

	// The selected first row's red fill: in the first frame it leaves the
	// scrollbar's column free, from the second it spans the inner width.
	agui::gui->Draw();
	// A size of -1 in both directions is how the list hides a scrollbar it does not need. It is
	// set during the first frame, so the wider row appears only in the next.
	EXPECT_EQ(list->GetScrollbar().GetSize()[0], -1.0f);
	EXPECT_EQ(list->GetScrollbar().GetSize()[1], -1.0f);
	const float rowY = 1.0f - 0.005f - list->GetItemHeight() * 0.5f;
	const float column = 1.0f - 0.005f - list->GetItemHeight() * 0.5f;
	const int firstRed = At(target->ReadBack(), column, rowY)[0];
	// Without clearing, the second reading would contain what the first frame left behind.
	target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	agui::gui->Draw();
	const int secondRed = At(target->ReadBack(), column, rowY)[0];
	EXPECT_EQ(firstRed, 0);
	EXPECT_GE(secondRed, 0x33);
}

TEST_F(ToolkitGLTest, ALongNameEndsInAnEllipsisAtTheRowsEdge)
{
	const float width = 0.4f;
	// Turns a text's width into view units: the font's width times its size gives pixels, divided
	// by the target's width. A width of 12 at size 10 is 120 pixels, or 0.625.
	const auto printed = [](const std::string& t) { return font->GetTextWidth(t) * float(font->GetSize()) / float(Width); };
	const struct {
		std::string text;
		bool cut;
		const char* why;
	} cases[] = {
	    {"short.qdfz", false, "a name that fits stays whole"},
	    {"2027-01-01_19-35-48-109_Demo Highlands v1_2026.07.01-102-g6e5c5a0.qdfz", true, "a replay's name"},
	    {"\xc3\x9c" "ber \xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa4\xc3\xb6\xc3\xbc "
	     "\xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa4\xc3\xb6\xc3\xbc",
	     true, "never inside a character of two bytes"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string shown = agui::List::FitToWidth(c.text, width);
		EXPECT_LE(printed(shown), width);
		if (!c.cut) {
			EXPECT_EQ(shown, c.text);
			continue;
		}
		// Guarantees at least one byte before the dots, which the access to size() - 4 below
		// relies on.
		ASSERT_GT(shown.size(), 3u);
		EXPECT_EQ(shown.substr(shown.size() - 3), "...");
		// Compares everything except the three dots with the same number of bytes from the
		// original name.
		EXPECT_EQ(c.text.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << "the name's beginning";
		// The last byte kept must be plain ASCII or a continuation byte of the form 10xxxxxx. A
		// lead byte such as 0xC3 gives 0xC0 under the mask and fails, as it would mean a character
		// cut in half.
		const unsigned char last = static_cast<unsigned char>(shown[shown.size() - 4]);
		EXPECT_TRUE(last < 0x80 || (last & 0xC0) == 0x80) << "the cut ends a whole character";
	}

	// Drawn: nothing of the name lies right of its row.
	auto* list = new agui::List();
	list->SetSize(0.5f, 1.0f);
	list->AddItem(cases[1].text, "");
	agui::gui->AddElement(list);
	agui::gui->Draw();
	const STestImage image = target->ReadBack();
	const float rowY = 1.0f - 0.005f - list->GetItemHeight() * 0.5f;
	// The list ends at 0.5. The scan starts just right of it and covers a narrow band around the
	// middle of the first row, counting pixels bright enough to be text.
	int beyond = 0;
	for (float x = 0.52f; x < 1.0f; x += 1.0f / Width)
		for (float dy = -0.02f; dy <= 0.02f; dy += 1.0f / Height)
			beyond += At(image, x, rowY + dy)[0] > 100;
	EXPECT_EQ(beyond, 0);
}

TEST_F(ToolkitGLTest, ADialogsBodyHidesWhatLiesUnderIt)
{
	// Added first, so the window added later is drawn over it.
	auto* under = new CBox(GL_QUADS);
	under->SetPos(0.0f, 0.0f);
	under->SetSize(1.0f, 1.0f);
	agui::gui->AddElement(under);
	auto* window = new agui::Window("Load Game");
	window->SetPos(0.2f, 0.2f);
	window->SetSize(0.6f, 0.6f);
	agui::gui->AddElement(window);
	agui::gui->Draw();
	// The point lies inside the window, which spans 0.2 to 0.8 both ways. The channels cannot be
	// negative, so a sum of 0 means that all three are black.
	const std::array<int, 4> body = At(target->ReadBack(), 0.5f, 0.4f);
	EXPECT_EQ(body[0] + body[1] + body[2], 0) << "black, not the red under it";
}

TEST_F(ToolkitGLTest, SelectMenuFirstScreenGolden)
{
	auto setup = std::make_shared<ClientSetup>();
	// A host gets no connect window, so the image shows only the menu's own first screen.
	setup->isHost = true;
	SMenuStartHooks hooks;
	// An empty script list keeps the image independent of any installed AI, and no event is sent,
	// so nothing is started.
	hooks.testScripts = [] { return std::vector<std::string>{}; };
	// The result is not kept, because the menu adds itself to the root and TearDown deletes it
	// there.
	new SelectMenu(setup, hooks);
	agui::gui->Draw();
	const STestImage image = target->ReadBack();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
	// The tolerances accept small differences in rasterising, while a moved or missing button
	// should still exceed them.
	EXPECT_TRUE(MatchesGolden(image, "select-menu-first-screen", {.perChannel = 8, .maxShare = 0.01}));
}
