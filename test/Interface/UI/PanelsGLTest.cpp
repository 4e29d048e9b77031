// The panels on Mesa's software renderer: backgrounds in the interface opacity,
// the resource bar filled by storage, and text ink where the console and the
// tooltip print.
#include "FontTestEnv.h"
#include "Interface/UI/EndGameBox.h"
#include "Interface/UI/GameInfo.h"
#include "Interface/UI/GameSetupDrawer.h"
#include "Interface/UI/InfoConsole.h"
#include "Interface/UI/PanelDrawing.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/ProfileDrawer.h"
#include "Interface/UI/QuitBox.h"
#include "Interface/UI/ResourceBar.h"
#include "Interface/UI/ShareBox.h"
#include "Interface/UI/StartPosSelecter.h"
#include "Interface/UI/TooltipConsole.h"
#include "LuaHosting/EventHandler.h"
#include "PanelNetEnv.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamStatistics.h"
#include "Sim/World/GlobalSynced.h"
#include "System/InstalledHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
// The context, the render target and the view all take this size, and the helpers turn view
// fractions into pixels with it: 0.01 is 8 pixels across and 6 down.
constexpr int Width = 800;
constexpr int Height = 600;

// Draws real panels into an offscreen target and checks the pixels read back. SetUp replaces the
// font renderer, loads the fonts and clears the target; a case then draws through DrawPanel, takes
// one image with ReadBack and samples it with At for backgrounds or Ink for text. Opacity, fonts
// and receivers are shared statics, so TearDown restores or releases them.
class PanelsGLTest : public FontTestBase {
protected:
	void SetUp() override
	{
		// A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		// Must come before the fonts are loaded, so that they draw through the real context
		// instead of a recording renderer.
		CglFontRenderer::SetFactory(nullptr);
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = globalRendering->winSizeX = Width;
		globalRendering->viewSizeY = globalRendering->winSizeY = Height;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		globalRendering->pixelX = 1.0f / Width;
		globalRendering->pixelY = 1.0f / Height;
		smallFont = CglFont::LoadFont("fonts/DejaVuSans.ttf", 14, 2, 25.0f);
		font = CglFont::LoadFont("fonts/DejaVuSans.ttf", 20, 2, 25.0f);
		ASSERT_NE(smallFont, nullptr);
		ASSERT_NE(font, nullptr);
		target = std::make_unique<CGLTestTarget>(Width, Height);
		ASSERT_TRUE(target->IsComplete());
		// Opaque black makes the expected values simple: a panel's blended colour is its own
		// colour times its opacity.
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
		savedAlpha = CInputReceiver::guiAlpha;
	}
	void TearDown() override
	{
		CInputReceiver::guiAlpha = savedAlpha;
		// The target, fonts and buffers are released here, while the context is still alive; the
		// context is a member and goes after TearDown.
		target.reset();
		smallFont.reset();
		font.reset();
		RenderBuffer::KillStatic();
		// Leaves the static receiver list without the entries of panels this test destroyed.
		CInputReceiver::CollectGarbage();
	}

	static void DrawPanel(CInputReceiver& panel)
	{
		// The guard needs a name: an unnamed temporary would end at its semicolon, before the
		// panel draws.
		const PanelDrawing::ScopedUnitSquare square;
		panel.Draw();
	}
	/// A pixel by view fractions, y up.
	static std::array<int, 4> At(const STestImage& image, float x, float y)
	{
		// Image rows count from the top, so y is flipped. The clamp keeps the far edges inside:
		// (1, 0) would be pixel (800, 600) and becomes (799, 599).
		return image.Pixel(std::clamp(int(x * Width), 0, Width - 1),
		                   std::clamp(int((1.0f - y) * Height), 0, Height - 1));
	}
	/// The brightest red channel in a rectangle of view fractions.
	static int Ink(const STestImage& image, float x1, float y1, float x2, float y2)
	{
		// Red is enough because the texts looked for are bright in it. The far edges are excluded
		// and an empty rectangle gives 0. Unlike At, nothing is clamped, so the rectangle must lie
		// within the view.
		int brightest = 0;
		for (int py = int((1.0f - y2) * Height); py < int((1.0f - y1) * Height); ++py)
			for (int px = int(x1 * Width); px < int(x2 * Width); ++px)
				brightest = std::max(brightest, image.Pixel(px, py)[0]);
		return brightest;
	}

	ScopedConfig config{"TooltipOutlineFont = 0\n"};
	ScopedFakeWindowSystem sdl;
	// Members are built in this order and destroyed in reverse, so the target below can never
	// outlast the context it belongs to.
	ScopedRealContext context{{Width, Height}};
	ScopedGlobalRendering rendering;
	std::unique_ptr<CGLTestTarget> target;
	// The initial value matters: if SetUp stops before saving the real opacity, TearDown still
	// writes this one back.
	float savedAlpha = 0.8f;
};
} // namespace

TEST_F(PanelsGLTest, TooltipBackgroundBlendsInTheInterfaceOpacity)
{
	const struct {
		float guiAlpha;
		int grey;
		const char* why;
	} cases[] = {
	    {0.8f, 40, "0.8 of the grey over black"},
	    {1.0f, 51, "opaque"},
	    {1.5f, 51, "above 1 saturates instead of wrapping to half"},
	};
	CTooltipConsole panel;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Each case needs a black ground again, or the translucent box would blend over the
		// previous one.
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
		CInputReceiver::guiAlpha = c.guiAlpha;
		DrawPanel(panel);
		const STestImage image = target->ReadBack();
		// The sample sits near the bottom right, away from text that starts at the top.
		const std::array<int, 4> inside = At(image, panel.GetX() + panel.GetW() * 0.9f, panel.GetY() + 0.01f);
		EXPECT_NEAR(inside[0], c.grey, 1);
		EXPECT_NEAR(inside[2], c.grey, 1);
		EXPECT_EQ(At(image, panel.GetX() + panel.GetW() + 0.05f, panel.GetY() + 0.05f)[0], 0) << "outside the box";
	}
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, TooltipPrintsTheCurrentTooltipAtTheTopOfItsPanel)
{
	CTooltipConsole panel({[] { return std::string("Metal extractor"); }});
	DrawPanel(panel);
	const STestImage image = target->ReadBack();
	const float top = panel.GetY() + panel.GetH();
	// The box's grey reaches 51 at most, so anything above 150 must come from the letters.
	EXPECT_GT(Ink(image, panel.GetX(), top - panel.GetH() * 0.5f, panel.GetX() + panel.GetW(), top), 150)
	    << "white text over the grey box";
	// The limit of 60 lets the grey background pass but not a glyph.
	EXPECT_LT(Ink(image, panel.GetX(), panel.GetY(), panel.GetX() + panel.GetW(), panel.GetY() + 0.01f), 60)
	    << "one line leaves the bottom empty";
}

TEST_F(PanelsGLTest, ConsolePrintsItsLinesBelowThePanelTop)
{
	CInfoConsole::InitStatic();
	// The broad letters leave plenty of bright pixels for the ink check.
	infoConsole->RecordLogMessage(30, "Test", "MMMM WWWW MMMM");
	infoConsole->Update();
	DrawPanel(*infoConsole);
	const STestImage image = target->ReadBack();
	const float x = infoConsole->GetXPos();
	const float y = infoConsole->GetYPos();
	// A generous line height, 30 pixels or 0.05 of the view. The check for emptiness starts two of
	// these below the top, so descenders and padding of the first line cannot disturb it.
	const float lineH = 30.0f / Height;
	EXPECT_GT(Ink(image, x, y - lineH, x + infoConsole->GetWidth(), y), 200) << "the first line";
	EXPECT_EQ(Ink(image, x, y - 0.2f, x + infoConsole->GetWidth(), y - 2.0f * lineH), 0) << "nothing below it";
	EXPECT_EQ(Ink(image, 0.0f, 0.0f, 0.2f, 0.5f), 0) << "no background anywhere";
	CInfoConsole::KillStatic();
}

// Metal is filled to 250 / 1000 = 0.25 and energy to 900 / 1000 = 0.9. Each bar is sampled on
// either side of its level, at 0.1 and 0.4 for metal and at 0.85 and 0.95 for energy, so a swapped
// or wrongly scaled bar fails.
TEST_F(PanelsGLTest, ResourceBarFillsInProportionToStorage)
{
	ScopedPanelNet net;
	CTeam* team = teamHandler.Team(0);
	team->res = {250.0f, 900.0f};
	team->resStorage = {1000.0f, 1000.0f};
	team->resShare = {1.0f, 1.0f};
	CResourceBar bar;
	DrawPanel(bar);
	const STestImage image = target->ReadBack();

	const TRectangle<float>& b = bar.GetBox();
	// These offsets repeat the panel's own layout. When the bars move inside the box, they have to
	// move too, or the samples will hit something else.
	const float barY = b.y1 + 0.004f + 0.017f;
	const float metalX1 = b.x1 + 0.09f;
	const float metalX2 = b.x1 + (b.x2 - b.x1) * 0.5f - 0.03f;
	const float energyX1 = b.x1 + 0.48f;
	const float energyX2 = b.x2 - 0.03f;
	// Linear between the bar's ends: from 0.2 to 0.6 with f = 0.25 it gives 0.3.
	const auto along = [](float x1, float x2, float f) { return x1 + (x2 - x1) * f; };
	EXPECT_EQ(At(image, along(metalX1, metalX2, 0.1f), barY)[0], 255) << "metal stored up to a quarter";
	EXPECT_LT(At(image, along(metalX1, metalX2, 0.4f), barY)[0], 120) << "metal empty past it";
	const std::array<int, 4> energyFull = At(image, along(energyX1, energyX2, 0.85f), barY);
	EXPECT_EQ(energyFull[0], 255);
	// Red at full with little blue separates the energy fill from white or grey.
	EXPECT_LT(energyFull[2], 80) << "the energy fill is yellow";
	EXPECT_LT(At(image, along(energyX1, energyX2, 0.95f), barY)[0], 120);
	EXPECT_NEAR(At(image, b.x1 + 0.005f, b.y1 + 0.005f)[0], 40, 1) << "the strip in the interface opacity";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, ResourceBarOutlinesItsTextsOnlyWhenTheCommandMenuDoes)
{
	ScopedPanelNet net;
	CTeam* team = teamHandler.Team(0);
	team->res = {250.0f, 900.0f};
	team->resStorage = {1000.0f, 1000.0f};
	std::vector<STestImage> images;
	for (const bool outline : {false, true}) {
		target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
		// The two bars get the same stocks and differ in the hook alone, so any changed pixel
		// comes from the outline. Without a hook there is no outline.
		CResourceBar bar(outline ? SResourceBarHooks{[] { return true; }} : SResourceBarHooks{});
		DrawPanel(bar);
		images.push_back(target->ReadBack());
	}
	// Never drawn; it serves to read the box that the two earlier bars had.
	CResourceBar bar;
	const TRectangle<float>& b = bar.GetBox();
	int changed = 0;
	// The top edge y2 gives the smaller row because rows count downwards. The columns are cut at
	// the view's width in case the box reaches past it.
	for (int py = int((1.0f - b.y2) * Height); py < int((1.0f - b.y1) * Height); ++py)
		for (int px = int(b.x1 * Width); px < std::min(int(b.x2 * Width), Width); ++px)
			changed += (images[0].Pixel(px, py) != images[1].Pixel(px, py)) ? 1 : 0;
	EXPECT_GT(changed, 20) << "the outline darkens the texts' edges";
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, DialogsDrawTheirBoxesAndLabels)
{
	ScopedPanelNet net(3);
	// A low opacity sets the two dialogs apart: 0.2 of the grey 51 is about 10 in the quit box,
	// while the share box holds at 0.4 and shows about 20.
	CInputReceiver::guiAlpha = 0.2f;
	{
		CQuitBox quit;
		DrawPanel(quit);
		const STestImage image = target->ReadBack();
		const TRectangle<float>& d = quit.GetDialogBox();
		EXPECT_NEAR(At(image, d.x2 - 0.005f, d.y1 + 0.005f)[0], 10, 1) << "the grey box at 0.2 opacity";
		// The parts of a dialog are placed relative to its corner, so the box is added to get view
		// fractions.
		const TRectangle<float> list = d + quit.GetTeamList();
		EXPECT_GT(Ink(image, list.x1, list.y2 - 0.05f, list.x2 - 0.03f, list.y2), 60) << "team rows";
		const TRectangle<float> cancel = d + quit.GetCancelButton();
		EXPECT_GT(Ink(image, cancel.x1, cancel.y1, cancel.x2, cancel.y2), 150) << "the Cancel label";
	}
	// Wipes the quit box, whose pixels would otherwise show through the translucent share box.
	target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	{
		CShareBox share;
		DrawPanel(share);
		const STestImage image = target->ReadBack();
		const TRectangle<float>& d = share.GetDialogBox();
		EXPECT_NEAR(At(image, d.x2 - 0.005f, d.y1 + 0.005f)[0], 20, 1) << "never below 0.4 opacity";
		const TRectangle<float> ok = d + share.GetOkButton();
		EXPECT_GT(Ink(image, ok.x1, ok.y1, ok.x2, ok.y2), 150) << "the Ok label";
	}
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, OverlayListsPlayersAndTheChooserDrawsItsButton)
{
	ScopedPanelNet net(2);
	SPanelHooks hooks;
	// One made-up player stands in for the player list, so the overlay has a row to print without
	// a running game.
	hooks.players = [] { return std::vector<SPanelPlayer>{SPanelPlayer{"Alpha", 0, true, false, true, {}}}; };
	GameSetupDrawer::Enable(hooks);
	// Freed by hand below. The checks in between are EXPECTs, which carry on after a failure, so
	// the cleanup is reached.
	auto* chooser = new CStartPosSelecter(hooks);
	DrawPanel(*GameSetupDrawer::instance);
	DrawPanel(*chooser);
	const STestImage image = target->ReadBack();
	EXPECT_GT(Ink(image, 0.3f, 0.7f, 0.7f, 0.76f), 150) << "the status line";
	EXPECT_GT(Ink(image, 0.0f, 0.45f, 0.2f, 0.55f), 100) << "the player list at the middle";
	const TRectangle<float>& b = chooser->GetReadyButton();
	// A point just inside the corner, clear of the button's label; olive shows in the green
	// channel.
	EXPECT_GT(At(image, b.x1 + 0.003f, b.y1 + 0.003f)[1], 100) << "the olive button";
	GameSetupDrawer::Disable();
	delete chooser;
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, GameInformationRowsAreTintedAndPrinted)
{
	CGameInfo::Enable();
	CGameInfo* info = CGameInfo::GetInstance();
	DrawPanel(*info);
	const STestImage image = target->ReadBack();
	const TRectangle<float>& b = info->GetBox();
	// All rows share the box's height equally, one for each label, counted from the top.
	const float rowH = (b.y2 - b.y1) / float(info->GetLabels().size());
	// 0.002 is little more than a pixel, so the sample takes the row's tint and not its text.
	// Comparing channels instead of exact values keeps the check independent of the opacity.
	const std::array<int, 4> first = At(image, b.x1 + 0.002f, b.y2 - 0.002f);
	EXPECT_GT(first[0], first[1]) << "the top row is red";
	const std::array<int, 4> second = At(image, b.x1 + 0.002f, b.y2 - rowH - 0.002f);
	EXPECT_GT(second[1], second[0]) << "the next one green";
	EXPECT_GT(Ink(image, b.x1, b.y2 - rowH, b.x1 + (b.x2 - b.x1) * 0.4f, b.y2), 200) << "the first label";
	// Looking at the right 30% alone keeps the label, which is printed from the left, from passing
	// as the value.
	EXPECT_GT(Ink(image, b.x2 - (b.x2 - b.x1) * 0.3f, b.y2 - rowH, b.x2, b.y2), 200) << "its value, right-aligned";
	CGameInfo::Disable();
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, APlayersLongNameKeepsOutOfTheNextColumn)
{
	ScopedPanelNet net(2);
	// The frame number is global state that later tests also read, so it is put back at the end.
	const int savedFrame = gs->frameNum;
	gs->frameNum = 100;
	CEndGameBox::enabledMode = 1;
	SPanelHooks hooks;
	hooks.players = [] {
		return std::vector<SPanelPlayer>{SPanelPlayer{"A watcher with a rather long name (spec)", 0, true, true, true, {}}};
	};
	auto* box = new CEndGameBox({1}, hooks);
	DrawPanel(*box);
	const STestImage image = target->ReadBack();
	// A copy, not a reference: the box is deleted before the checks below use its position.
	const TRectangle<float> b = box->GetBox();
	delete box;
	gs->frameNum = savedFrame;
	// The first row's baseline is 0.5 up the box; the clicks column starts 0.11 in.
	EXPECT_GT(Ink(image, b.x1 + 0.01f, b.y1 + 0.497f, b.x1 + 0.05f, b.y1 + 0.52f), 200) << "the name is printed";
	// The strip is a few pixels wide, just left of the column. The limit of 120 allows for the
	// box's background but not for white letters running through.
	EXPECT_LT(Ink(image, b.x1 + 0.106f, b.y1 + 0.497f, b.x1 + 0.109f, b.y1 + 0.52f), 120) << "and ends before the column";
}

// Regenerate with TARNEL_UPDATE_GOLDEN=1 build/test/Interface/UI/test_panels --gtest_filter='*TeamStatsPage*'
// and look at test/data/rendering/endgame_team_stats.pam before committing it.
TEST_F(PanelsGLTest, TeamStatsPageMatchesItsGoldenImage)
{
	ScopedPanelNet net(2);
	const std::uint8_t colors[2][4] = {{255, 64, 64, 255}, {64, 255, 64, 255}};
	for (int t = 0; t < 2; ++t) {
		CTeam* team = teamHandler.Team(t);
		std::copy(colors[t], colors[t] + 4, team->color);
		for (int r = 0; r < 9; ++r) {
			TeamStatistics s;
			// Team 0 gets a curve and team 1 a straight line: at sample 4 they stand at 5600 and
			// 8000, at sample 8 at 14400 and 16000. They meet at sample 0 alone, so neither line
			// hides the other in the middle of the graph.
			s.metalProduced = float((t + 1) * 1000 * r + (t == 0 ? r * r * 100 : 0));
			team->statHistory.push_back(s);
		}
	}
	const int savedFrame = gs->frameNum;
	gs->frameNum = 100;
	CEndGameBox::enabledMode = 1;
	CInputReceiver::guiAlpha = 0.8f;
	auto* box = new CEndGameBox({1});
	const TRectangle<float> b = box->GetBox() + box->GetTeamStatsButton();
	// Releases the left button at the centre of the page's button. Mouse positions are pixels
	// counted from the top, hence the flipped y.
	box->MouseRelease(int((b.x1 + b.x2) * 0.5f * Width), int((1.0f - (b.y1 + b.y2) * 0.5f) * Height), 1);
	ASSERT_EQ(box->GetPage(), 1);
	DrawPanel(*box);
	// Removes the first drawing, so the image holds nothing but the page as it looks after the
	// statistic is chosen.
	target->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	const TRectangle<float> row = box->GetBox();
	// The list starts 0.57 up the box with rows 0.02 high. Going down 3.5 rows hits the middle of
	// the fourth row, which is index 3.
	box->MouseRelease(int((row.x1 + 0.05f) * Width), int((1.0f - (row.y1 + 0.57f - 3.5f * 0.02f)) * Height), 1);
	ASSERT_EQ(box->GetFirstStat(), 3);
	DrawPanel(*box);
	const STestImage image = target->ReadBack();
	delete box;
	gs->frameNum = savedFrame;

	// The two team lines in their colours over the paper.
	const TRectangle<float>& w = row;
	// One column through the middle of the graph, 0.22 + 0.235 = 0.455 from the box's left edge;
	// both team lines must cross it.
	const float gx = w.x1 + 0.22f + 0.47f * 0.5f;
	int red = 0, green = 0;
	for (int py = int((1.0f - (w.y1 + 0.62f)) * Height); py < int((1.0f - (w.y1 + 0.08f)) * Height); ++py) {
		const std::array<int, 4> p = image.Pixel(int(gx * Width), py);
		// The limits leave room for smoothing at the line's edges, yet white text or grey paper
		// counts for neither team, since it is not strong in one channel and weak in the other.
		red += (p[0] > 200 && p[1] < 120);
		green += (p[1] > 200 && p[0] < 120);
	}
	EXPECT_GT(red, 0);
	EXPECT_GT(green, 0);
	// Nothing runs into its neighbour: the title ends before the legend, and the top value
	// label stays below the page buttons (the box's grey and the buttons' blue are dark).
	EXPECT_LT(Ink(image, w.x1 + 0.47f, w.y1 + 0.66f, w.x1 + 0.495f, w.y1 + 0.7f), 120) << "between title and legend";
	EXPECT_LT(Ink(image, w.x1 + 0.16f, w.y1 + 0.612f, w.x1 + 0.215f, w.y1 + 0.62f), 120)
	    << "between the page buttons and the top value label";
	// Kept small: each golden pixel is the mean of a 4 x 4 block.
	STestImage small(Width / 4, Height / 4);
	// Turns 800 x 600 into 200 x 150. Averaging also softens small differences at glyph and line
	// edges. The division by 16 rounds down: fifteen pixels of 255 and one of 0 give 239.
	for (int y = 0; y < small.height; ++y)
		for (int x = 0; x < small.width; ++x) {
			std::array<int, 4> sum = {0, 0, 0, 0};
			for (int dy = 0; dy < 4; ++dy)
				for (int dx = 0; dx < 4; ++dx)
					for (int c = 0; c < 4; ++c)
						sum[c] += image.Pixel(x * 4 + dx, y * 4 + dy)[c];
			small.SetPixel(x, y, {sum[0] / 16, sum[1] / 16, sum[2] / 16, sum[3] / 16});
		}
	EXPECT_TRUE(MatchesGolden(small, "endgame_team_stats", SGoldenTolerance{8, 0.01}));
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PanelsGLTest, TheProfilerDrawsItsStatisticsAndTheRenderBufferPanel)
{
	// White ground this time, because the panels are translucent black and would not show on
	// black: half of 255 is about 128.
	target->Clear(1.0f, 1.0f, 1.0f, 1.0f);
	// one buffer with a peak of its own is listed; the others are skipped
	RenderBuffer::GetTypedBuffer<VA_TYPE_C>().maxSizes = {6, 0};
	ProfileDrawer::SetEnabled(true);
	// The profiler draws through the event handler once it is enabled, so the event is raised
	// instead of calling DrawPanel.
	eventHandler.DrawScreen();
	// Switched off at once, so that it does not go on drawing in later tests.
	ProfileDrawer::SetEnabled(false);
	const STestImage image = target->ReadBack();
	// half-opaque black over white: the render-buffer panel left of x 0.2 between y 0.36 and 0.62
	EXPECT_NEAR(At(image, 0.15f, 0.45f)[0], 128, 2);
	EXPECT_EQ(At(image, 0.3f, 0.45f)[0], 255) << "right of the panel";
	// the statistics panel under the frame grapher: its yellow text is far redder than the grey
	EXPECT_NEAR(At(image, 0.54f, 0.15f)[2], 128, 2);
	// The panel's grey is 128 in red, so a value above 180 can only come from the text.
	EXPECT_GT(Ink(image, 0.01f, 0.18f, 0.3f, 0.19f), 180) << "line [9] is printed";
	EXPECT_GT(Ink(image, 0.01f, 0.562f, 0.19f, 0.575f), 180) << "the buffer with a peak is listed under the fonts";
}
