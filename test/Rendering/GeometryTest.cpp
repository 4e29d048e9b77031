/*
 * Checks how CGlobalRendering turns displays, settings and window state into positions, sizes and
 * matrices, without opening a real window. Each test sets public fields, settings or the fake's
 * displays, calls a method, and compares the fields, the stored settings or what the fake window
 * recorded. The fake's state is therefore both input and output. The fixture owns the global
 * object, and tests that lend it the fake window take it back before they end.
 */
#include "Rendering/GlobalRendering.h"

#include "RenderingTestEnv.h"
#include "System/Log/LogCapture.h"
#include "System/Threading/Threading.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {
// The object is created in the constructor body, after the members, so the settings and the fake
// window system already exist. The destructor body kills it before those members go away.
class GeometryTest : public testing::Test {
protected:
	explicit GeometryTest(const std::string& settings = "") : config(settings) { CGlobalRendering::InitStatic(); }
	~GeometryTest() override { CGlobalRendering::KillStatic(); }

	CGlobalRendering& gr() { return *globalRendering; }

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	CLogCapture log;
};

// Only the horizontal layout is held, since the split is side by side; the heights are checked
// separately.
struct SViews {
	int viewPosX, viewSizeX, dualViewPosX, dualViewSizeX;
};

SViews Views(const CGlobalRendering& g)
{
	return {g.viewPosX, g.viewSizeX, g.dualViewPosX, g.dualViewSizeX};
}

bool operator==(const SViews& a, const SViews& b)
{
	return a.viewPosX == b.viewPosX && a.viewSizeX == b.viewSizeX && a.dualViewPosX == b.dualViewPosX &&
	       a.dualViewSizeX == b.dualViewSizeX;
}

// Lets gtest print both layouts in a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SViews& v)
{
	return out << "view " << v.viewPosX << "+" << v.viewSizeX << " dual " << v.dualViewPosX << "+" << v.dualViewSizeX;
}
} // namespace

TEST_F(GeometryTest, DualScreenSplitsOneDisplayOrSpansSeveral)
{
	struct Case {
		int numDisplays;
		bool miniMapOnLeft;
		int winSizeX;
		SViews expected;
		const char* why;
	};
	// One display splits the window into halves by integer division: 1921 / 2 = 960, so the odd
	// column belongs to neither view. Over three displays the minimap takes one, 1920, and the
	// main view the remaining 5760 - 1920 = 3840; with the minimap on the left the main view
	// starts at 1920.
	const Case cases[] = {
	    {1, false, 1921, {0, 960, 960, 960}, "one display: halves, minimap right"},
	    {1, true, 1921, {960, 960, 0, 960}, "one display: main view starts at 960 with the minimap left"},
	    {3, false, 5760, {0, 3840, 3840, 1920}, "three displays, minimap right: it leaves the main view"},
	    {3, true, 5760, {1920, 3840, 0, 1920}, "three displays, minimap left"},
	};
	// The list stays at three displays for each case; the cases vary numDisplays and the window's
	// width instead.
	sdl.state.displays = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CGlobalRendering& g = gr();
		g.dualScreenMode = true;
		g.dualScreenMiniMapOnLeft = c.miniMapOnLeft;
		g.numDisplays = c.numDisplays;
		g.fullScreen = false;
		g.winPosX = g.winPosY = 0;
		g.winSizeX = c.winSizeX;
		g.winSizeY = 1080;
		g.UpdateViewPortGeometry();
		EXPECT_EQ(Views(g), c.expected);
		EXPECT_EQ(g.viewSizeY, 1080);
		EXPECT_EQ(g.dualViewSizeY, 1080);
	}
	// The log counts screens from 1, so the display at index 2, starting at 3840, is Screen 3.
	EXPECT_NE(log.AllText().find("[GR::UpdateViewPortGeometry] Screen 3: pos 3840x0 | size 1920x1080"),
	          std::string::npos);
}

TEST_F(GeometryTest, WindowOnNoDisplayIsSplitLikeOneDisplay)
{
	CGlobalRendering& g = gr();
	g.dualScreenMode = true;
	g.numDisplays = 2;
	sdl.state.displays = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
	g.fullScreen = false;
	// The displays end at x = 3840, so a window at 9000 touches neither. The 1000 columns are then
	// halved into 500 and 500, although numDisplays is 2.
	g.winPosX = 9000;
	g.winSizeX = 1000;
	g.winSizeY = 500;
	g.UpdateViewPortGeometry();
	EXPECT_EQ(Views(g), (SViews{0, 500, 500, 500}));
}

TEST_F(GeometryTest, RenderScaleIsClampedAndNeverGivesZero)
{
	struct Case {
		const char* scale;
		int2 drawable;
		int2 expected;
	};
	// The scale is held between 0.25 and 1: 0.1 of 2880 gives 720, not 288, and 3 gives the full
	// 2880. Results are rounded, 3 * 0.75 = 2.25 to 2, and a size that rounds to 0, such as 1 *
	// 0.25, becomes 1.
	const Case cases[] = {
	    {"0.5", {2880, 1800}, {1440, 900}}, {"0.1", {2880, 1800}, {720, 450}}, {"3", {2880, 1800}, {2880, 1800}},
	    {"0.75", {3, 1}, {2, 1}},           {"0.25", {1, 1}, {1, 1}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.scale);
		configHandler->SetString("MacRenderScale", c.scale);
		EXPECT_EQ(MacRenderSize(c.drawable), c.expected);
	}
}

TEST_F(GeometryTest, PointsAndPixelsRoundHalvesAwayFromZero)
{
	CGlobalRendering& g = gr();
	g.pixelsPerPointX = g.pixelsPerPointY = 2.0f;
	EXPECT_EQ(g.PointToPixel({10, 11}), int2(20, 22));
	// 3 / 2 = 1.5 and 5 / 2 = 2.5 become 2 and 3. Truncation would give 1 and 2, and rounding
	// halves to even 2 and 2. The negative pair shows that the rule mirrors below zero.
	EXPECT_EQ(g.PixelToPoint({3, 5}), int2(2, 3));
	EXPECT_EQ(g.PixelToPoint({-3, -5}), int2(-2, -3));
}

TEST_F(GeometryTest, ScreenMatricesOfAFullHDDisplay)
{
	CGlobalRendering& g = gr();
	// No window was created, so the sizes that window creation would supply are set by hand.
	g.screenSizeX = g.winSizeX = g.viewSizeX = 1920;
	g.screenSizeY = g.winSizeY = g.viewSizeY = 1080;
	g.winPosX = g.winPosY = g.viewPosX = g.viewPosY = 0;
	struct Case {
		bool clipControl;
		float m10;
		float m14;
	};
	// Both pairs describe a perspective with the near plane at 1600 and the far plane at 6400. For
	// depths from -1 to 1, m10 is -(6400 + 1600) / 4800 = -5/3 and m14 is -2 * 6400 * 1600 / 4800
	// = -12800/3. For depths from 0 to 1 they are -6400 / 4800 = -4/3 and half the other m14.
	for (const Case& c : {Case{false, -5.0f / 3.0f, -12800.0f / 3.0f}, Case{true, -4.0f / 3.0f, -6400.0f / 3.0f}}) {
		SCOPED_TRACE(c.clipControl);
		g.supportClipSpaceControl = c.clipControl;
		g.UpdateScreenMatrices();
		g.UpdatePixelGeometry();
		const CMatrix44f& view = g.screenViewMatrix;
		// The camera stands over the screen's centre, 3200 units away. With proj[0] = 3200 / 960,
		// a point 960 units from the centre lands exactly on the clip edge, so one unit covers one
		// pixel.
		EXPECT_FLOAT_EQ(view[12], -960.0f);
		EXPECT_FLOAT_EQ(view[13], -540.0f);
		EXPECT_FLOAT_EQ(view[14], -3200.0f);
		const CMatrix44f& proj = g.screenProjMatrix;
		EXPECT_FLOAT_EQ(proj[0], 3200.0f / 960.0f);
		EXPECT_FLOAT_EQ(proj[5], 3200.0f / 540.0f);
		EXPECT_FLOAT_EQ(proj[8], 0.0f);
		EXPECT_FLOAT_EQ(proj[9], 0.0f);
		EXPECT_FLOAT_EQ(proj[10], c.m10);
		EXPECT_FLOAT_EQ(proj[11], -1.0f);
		EXPECT_FLOAT_EQ(proj[14], c.m14);
		EXPECT_FLOAT_EQ(g.aspectRatio, 1920.0f / 1080.0f);
		EXPECT_FLOAT_EQ(g.pixelX, 1.0f / 1920.0f);
	}
}

TEST_F(GeometryTest, PlacementStaysInsideTheDisplayBox)
{
	struct Case {
		std::vector<SDL_Rect> displays;
		bool fullScreen;
		SDL_Rect asked;
		SDL_Rect expected;
		const char* why;
	};
	// The box encloses the displays together. Size is limited first, with a height of at least 400
	// in a window, then the position is pulled back: 1920 - 800 = 1120 and 1080 - 600 = 480. The
	// box's own origin counts: starting at 100, the far limit is 100 + 1920 - 800 = 1220.
	const Case cases[] = {
	    {{{0, 0, 1920, 1080}}, false, {-100, -50, 800, 600}, {0, 0, 800, 600}, "off the top-left corner"},
	    {{{0, 0, 1920, 1080}}, false, {0, 0, 5000, 300}, {0, 0, 1920, 400}, "too wide and below the minimum"},
	    {{{0, 0, 1920, 1080}}, true, {0, 0, 100, 100}, {0, 0, 100, 100}, "no minimum in full-screen"},
	    {{{0, 0, 1920, 1080}}, false, {1800, 900, 800, 600}, {1120, 480, 800, 600}, "past the bottom-right corner"},
	    {{{-1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
	     false,
	     {1800, 0, 800, 600},
	     {1120, 0, 800, 600},
	     "a box left of the origin"},
	    {{{100, 100, 1920, 1080}}, false, {50, 50, 5000, 5000}, {100, 100, 1920, 1080}, "a box not at the origin"},
	    {{{100, 100, 1920, 1080}}, false, {2100, 1300, 800, 600}, {1220, 580, 800, 600}, "at the far edge"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		sdl.state.displays = c.displays;
		gr().numDisplays = static_cast<int>(c.displays.size());
		gr().fullScreen = c.fullScreen;
		// The call changes its arguments in place, so it works on copies of the case.
		int x = c.asked.x, y = c.asked.y, w = c.asked.w, h = c.asked.h;
		gr().GetWindowPosSizeBounded(x, y, w, h);
		EXPECT_EQ(x, c.expected.x);
		EXPECT_EQ(y, c.expected.y);
		EXPECT_EQ(w, c.expected.w);
		EXPECT_EQ(h, c.expected.h);
	}
}

TEST_F(GeometryTest, FullScreenWithoutAResolutionTakesTheDesktopAndMaximises)
{
	configHandler->SetString("XResolution", "0");
	configHandler->SetString("WindowPosY", "0");
	gr().SetFullScreen(false, true);
	// The choice is stored in the settings before any window is touched.
	EXPECT_EQ(configHandler->GetString("Fullscreen"), "1");
	gr().SetWindowAttributes(ScopedFakeWindowSystem::Window());
	EXPECT_EQ(sdl.state.window.w, 1920);
	EXPECT_EQ(sdl.state.window.h, 1080);
	EXPECT_EQ(sdl.state.maximizeCalls, 1);
	EXPECT_NE(sdl.state.windowFlags & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

	gr().SetFullScreen(true, true);
	EXPECT_FALSE(gr().fullScreen) << "the windowed switch wins";
}

TEST_F(GeometryTest, MaximisingAMaximisedWindowDoesNothing)
{
	gr().sdlWindow = ScopedFakeWindowSystem::Window();
	EXPECT_TRUE(gr().SetWindowMinMaximized(true));
	// The result tells whether anything changed: the second call returns false and the count of
	// maximise calls stays at 1.
	EXPECT_FALSE(gr().SetWindowMinMaximized(true));
	EXPECT_EQ(sdl.state.maximizeCalls, 1);
	EXPECT_TRUE(gr().SetWindowMinMaximized(false));

	// Gives the fake window a real size, so that a wrongly stored width would show up as 800
	// instead of 0.
	sdl.state.window = {10, 20, 800, 600};
	gr().winPosX = 10;
	gr().SaveWindowPosAndSize();
	EXPECT_EQ(configHandler->Get<int>("XResolutionWindowed"), 0) << "a minimised window stores nothing";
	// The window belongs to the fake, so the object gives up the pointer before the fixture
	// destroys it.
	gr().sdlWindow = nullptr;
}

TEST_F(GeometryTest, DisplayIndexOutOfRangeWritesNothing)
{
	sdl.state.displays = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
	gr().numDisplays = 2;
	// With two displays the valid indexes are 0 and 1. The refused call must also leave WindowPosX
	// at its default of 0.
	EXPECT_FALSE(gr().SetWindowPosHelper(2, 10, 10, 800, 600, false, false));
	EXPECT_EQ(log.Texts().back(), "Error: [GR::SetWindowPosHelper] displayIdx(2) is out of bounds (0,1)");
	EXPECT_EQ(configHandler->Get<int>("WindowPosX"), 0);

	EXPECT_TRUE(gr().SetWindowPosHelper(1, 10, 20, 800, 600, false, true));
	// Positions are given relative to the display but stored for the whole desktop: 1920 + 10 =
	// 1930.
	EXPECT_EQ(configHandler->Get<int>("WindowPosX"), 1930);
	EXPECT_EQ(configHandler->Get<int>("WindowPosY"), 20);
	EXPECT_EQ(configHandler->Get<int>("XResolutionWindowed"), 800);
	EXPECT_EQ(configHandler->GetString("WindowBorderless"), "1");
}

TEST_F(GeometryTest, SettingChangesReachTheWindowOneFrameLater)
{
	CGlobalRendering& g = gr();
	g.sdlWindow = ScopedFakeWindowSystem::Window();
	g.drawFrame = 10;
	// The windowed sizes and position apply only outside full-screen, which is on by default.
	configHandler->SetString("Fullscreen", "0");
	configHandler->SetString("XResolutionWindowed", "800");
	configHandler->SetString("YResolutionWindowed", "600");
	configHandler->SetString("WindowPosX", "123");
	configHandler->Update();
	// The change is scheduled for drawFrame + 1 = 11, so the UpdateWindow call made while
	// drawFrame is still 10 leaves the window alone.
	EXPECT_EQ(g.winChgFrame, 11);
	g.UpdateWindow();
	EXPECT_NE(sdl.state.window.x, 123) << "not in the frame of the change";
	g.drawFrame = 11;
	g.UpdateWindow();
	EXPECT_EQ(sdl.state.window.x, 123);
	g.sdlWindow = nullptr;
}

TEST_F(GeometryTest, TitlesFromOtherThreadsWaitForTheNextUpdate)
{
	// Makes the test's thread the main one, so that calls from the worker count as foreign and are
	// queued.
	Threading::SetMainThread();
	CGlobalRendering& g = gr();
	g.sdlWindow = ScopedFakeWindowSystem::Window();
	std::thread worker = Threading::CreateNewThread([&g] {
		g.SetWindowTitle("first");
		g.SetWindowTitle("second");
		g.SetWindowInputGrabbing(true);
	});
	// Joining first means the queue is complete and nothing else touches the fake while it is
	// read.
	worker.join();
	EXPECT_TRUE(sdl.state.titles.empty());
	EXPECT_FALSE(sdl.state.grab);

	g.UpdateWindow();
	// Queued calls run in order and are not merged: the older title is still applied before the
	// newer.
	EXPECT_EQ(sdl.state.titles, (std::vector<std::string>{"first", "second"}));
	EXPECT_TRUE(sdl.state.grab);
	EXPECT_TRUE(g.windowCallQueue.empty());

	g.SetWindowTitle("main");
	EXPECT_EQ(sdl.state.titles.back(), "main") << "the main thread sets it at once";
	// Returns the new state: grabbing was on after the update, so the toggle switches it off.
	EXPECT_FALSE(g.ToggleWindowInputGrabbing());
	EXPECT_FALSE(sdl.state.grab);
	g.sdlWindow = nullptr;
}
