/*
 * Checks how a finished frame reaches the window and how its timing is kept. SwapBuffers reads the
 * framebuffer into memory lent by the presenter, which then shows it; the recording presenter logs
 * into the same recorder as the GL calls, so one list gives the order of both. The other tests
 * feed made-up times to the pacing code, a patterned pixel read to the frame dump, and a fake SDL
 * to the vertical-sync setting and the window presenter. Presenter, GL functions, SDL calls and
 * diagnostic switches are global, so fixtures and scoped helpers install them and put them back.
 */
#include "Rendering/GlobalRendering.h"

#include "GLRecorder.h"
#include "Rendering/FramePacing.h"
#include "Rendering/FramePhaseDump.h"
#include "Rendering/GL/CallCounts.h"
#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/FramePresenter.h"
#include "Rendering/GL/SDLWindowPresenter.h"
#include "Rendering/VerticalSync.h"
#include "RenderingTestEnv.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
/// The presenter's vertical-sync calls.
std::vector<std::string> events;

/// Records the presenter calls, among the GL calls when a recorder is given,
/// and keeps the last image.
class CRecordingPresenter : public IFramePresenter {
public:
	// The recorder is borrowed and must outlive the presenter; null switches off the logging.
	explicit CRecordingPresenter(CGLRecorder* recorder = nullptr) : rec(recorder) {}
	bool Init(SDL_Window*) override { return true; }
	// Goes to the file-wide list and not to the recorder, whose full contents the swap tests
	// compare.
	void SetVSync(bool on) override { events.push_back(on ? "VSync on" : "VSync off"); }
	int2 GetDrawableSize() override { return {64, 64}; }
	std::uint8_t* AcquireBuffer(int width, int height, int& outStride) override
	{
		if (rec != nullptr)
			rec->Log("Acquire", {std::to_string(width), std::to_string(height)});
		// Refilling with zeros keeps pixels of an earlier swap from passing a later check. The
		// returned pointer holds until the next call, which may move the storage. Widening before
		// the product keeps it out of int arithmetic.
		image.assign(std::size_t(width) * height * 4, 0);
		outStride = width * 4;
		return image.data();
	}
	// The flip is only noted and not carried out, so image keeps the rows in the order in which
	// they were read.
	void Present(bool flip) override
	{
		if (rec != nullptr)
			rec->Log("Present", {flip ? "flipped" : "as read"});
	}

	std::vector<std::uint8_t> image;

private:
	CGLRecorder* rec;
};

// Members are built before the constructor body runs, so the settings, the fake SDL, the context
// and the recorder are there when InitStatic is called. They are destroyed after the destructor
// body, in reverse order.
class SwapBuffersTest : public testing::Test {
protected:
	SwapBuffersTest()
	{
		CGlobalRendering::InitStatic();
		auto owned = std::make_unique<CRecordingPresenter>(&rec);
		// The raw pointer is taken before ownership moves to GLPresent, and stays good until the
		// destructor clears the presenter.
		presenter = owned.get();
		GLPresent::SetPresenter(std::move(owned));
		// Recorded functions still do their work, which is why the order test can look at real
		// pixels.
		GL_RECORD(rec, BindFramebuffer);
		GL_RECORD(rec, ReadPixels);
		GL_RECORD(rec, Finish);
	}
	~SwapBuffersTest() override
	{
		// Drops the presenter while rec, which it points to, still exists.
		GLPresent::SetPresenter(nullptr);
		CGlobalRendering::KillStatic();
		unsetenv("TARNEL_FRAME_FINISH");
		unsetenv("TARNEL_NO_PRESENT");
		// The switches remember what they read from the environment, so each change to a variable
		// is followed by a reset.
		DiagSwitches::Reset();
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	CGLRecorder rec;
	CRecordingPresenter* presenter = nullptr;
};
} // namespace

TEST_F(SwapBuffersTest, PresentsInTheFixedOrder)
{
	ASSERT_TRUE(context.ok);
	// An empty value is enough to ask for the closing glFinish; what counts is that the variable
	// is set.
	setenv("TARNEL_FRAME_FINISH", "", 1);
	DiagSwitches::Reset();
	// Red below, green in the top half: the image's first row tells its order.
	glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glEnable(GL_SCISSOR_TEST);
	// glClear respects the scissor box, and GL counts y from the bottom, so rows 32 to 63 are the
	// top half.
	glScissor(0, 32, 64, 32);
	glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);

	struct Case {
		bool packInvert;
		const char* present;
		int firstRowGreen;
		const char* why;
	};
	const Case cases[] = {
	    {true, "Present(as read)", 255, "the driver writes the top row first"},
	    {false, "Present(flipped)", 0, "without the extension the presenter flips GL's bottom-up rows"},
	};
	// With the extension the driver delivers the top row first: green 255 and no flip. Without it
	// the red bottom row comes first: green 0 and a flip left to the presenter.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GL::ext.MESA_pack_invert = c.packInvert;
		rec.Clear();
		globalRendering->SwapBuffers(true, false);
		// The binding chooses what is read, and the buffer has to be acquired before the read that
		// fills it. The finish comes after the present.
		const std::vector<std::string> expected = {"glBindFramebuffer(0x8ca8, 0x0)", "Acquire(64, 64)",
		                                           "glReadPixels(0, 0, 64, 64, 0x80e1, 0x1401, ptr)", c.present,
		                                           "glFinish()"};
		EXPECT_EQ(rec.Texts(), expected);
		EXPECT_EQ(presenter->image[1], c.firstRowGreen) << "green of the image's first pixel (BGRA)";
	}
	EXPECT_GT(globalRendering->lastSwapBuffersEnd.ToNanoSecsi(), 0);
}

TEST_F(SwapBuffersTest, NothingHappensWhenNeitherTheCallerNorTheSettingAsks)
{
	ASSERT_TRUE(context.ok);
	// With the setting at 0 and a caller that passes false, the swap makes no GL call and leaves
	// its end time unset. Either one asking is enough to present.
	globalRendering->forceSwapBuffers = 0;
	globalRendering->SwapBuffers(false, false);
	EXPECT_TRUE(rec.Calls().empty());
	EXPECT_EQ(globalRendering->lastSwapBuffersEnd, tarnel_notime);

	globalRendering->forceSwapBuffers = 1;
	globalRendering->SwapBuffers(false, false);
	EXPECT_FALSE(rec.Calls().empty()) << "ForceSwapBuffers 1 presents anyway";
	EXPECT_NE(globalRendering->lastSwapBuffersEnd, tarnel_notime);
}

TEST_F(SwapBuffersTest, NoPresentSkipsOnlyThePresent)
{
	ASSERT_TRUE(context.ok);
	// Even the value "0" turns the switch on. The framebuffer is still bound, but nothing is
	// acquired, read or shown.
	setenv("TARNEL_NO_PRESENT", "0", 1);
	DiagSwitches::Reset();
	CLogCapture log;
	globalRendering->SwapBuffers(true, false);
	const std::vector<std::string> expected = {"glBindFramebuffer(0x8ca8, 0x0)"};
	EXPECT_EQ(rec.Texts(), expected);
}

TEST_F(SwapBuffersTest, WhileCountingEachPresentedFrameLogsItsCallsAndTheNextStartsFromZero)
{
	ASSERT_TRUE(context.ok);
	CLogCapture log;
	globalRendering->SwapBuffers(true, false);
	EXPECT_EQ(log.AllText().find("[GLCalls]"), std::string::npos) << "nothing is counted unless asked";

	// One draw and two state changes are made by hand, to which the swap adds its own.
	GL::CountCalls(true);
	glEnable(GL_BLEND);
	glDisable(GL_BLEND);
	glDrawArrays(GL_POINTS, 0, 0);
	globalRendering->SwapBuffers(true, false);
	// the swap's own framebuffer binding is the frame's third state change
	EXPECT_NE(log.AllText().find("[GLCalls] frame draws=1 states=3 uniforms=0"), std::string::npos) << log.AllText();
	// Without clearing, the search could match the line of the frame before. The second frame has
	// only the swap's binding, so its count is 1 and not 4.
	log.Clear();
	globalRendering->SwapBuffers(true, false);
	EXPECT_NE(log.AllText().find("[GLCalls] frame draws=0 states=1 uniforms=0"), std::string::npos) << log.AllText();
	// Counting is a global switch and would otherwise stay on for later tests.
	GL::CountCalls(false);
}

TEST_F(SwapBuffersTest, TimerQueriesReadThePreviousFramesBank)
{
	ASSERT_TRUE(context.ok);
	CGlobalRendering& gr = *globalRendering;
	glGenQueries(16, gr.glTimerQueries.data());
	EXPECT_EQ(gr.PeekGLFrameMillis(), -1.0) << "no frame has written its timestamps yet";
	EXPECT_EQ(gr.CalcGLDeltaTime(0, 7), 0u) << "a query never issued ends the poll at once";

	// Stamps 0 and 7 are taken in frame 1 and read in frame 2, because a frame reads the bank that
	// the one before it wrote.
	gr.drawFrame = 1;
	gr.SetGLTimeStamp(0);
	gr.SetGLTimeStamp(7);
	gr.drawFrame = 2;
	// Waits for the GPU, so that the timestamps are available when they are polled. GL timestamps
	// are in nanoseconds, hence the upper limit of one second below.
	glFinish();
	EXPECT_GE(gr.PeekGLFrameMillis(), 0.0);
	EXPECT_LT(gr.CalcGLDeltaTime(0, 7), 1000000000u);
	glDeleteQueries(16, gr.glTimerQueries.data());
}

TEST(FramePacing, ThrottleKeepsPresentsAtLeastASixtiethApart)
{
	using namespace std::chrono;
	// An hour past the clock's zero: if the throttle measured from a default time point, the first
	// wait would be zero and not a whole interval. Times are passed in, so the test never sleeps.
	const steady_clock::time_point t0(hours(1));
	CPresentThrottle throttle;
	EXPECT_EQ(throttle.WaitBefore(t0), nanoseconds(16667000)) << "the first present waits a whole interval";
	throttle.Presented(t0);
	// Ten of 16.667 ms have passed, leaving 6.667. From the full interval on the wait is zero,
	// never negative.
	EXPECT_EQ(throttle.WaitBefore(t0 + milliseconds(10)), nanoseconds(6667000));
	EXPECT_EQ(throttle.WaitBefore(t0 + nanoseconds(16666999)), nanoseconds(1));
	EXPECT_EQ(throttle.WaitBefore(t0 + nanoseconds(16667000)), nanoseconds(0));
	EXPECT_EQ(throttle.WaitBefore(t0 + milliseconds(40)), nanoseconds(0));
}

TEST(FramePacing, FpsLineComesOncePerPeriod)
{
	using namespace std::chrono;
	const steady_clock::time_point t0(hours(1));
	CLogCapture log;
	CFpsLog fps(5);
	// Ten presents from 0 to 4.5 s stay silent. The eleventh, at 5.0 s, closes the period: 11 /
	// 5.0 = 2.2.
	for (int i = 0; i < 10; i++)
		fps.Count(t0 + milliseconds(500 * i));
	EXPECT_TRUE(log.Texts().empty());
	fps.Count(t0 + seconds(5));
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"[fps] 2.2 over 5.0s, 11 presents"});
	// The new period began at 5 s, so at 9 s only four seconds have passed and no line is due.
	fps.Count(t0 + seconds(9));
	EXPECT_EQ(log.Texts().size(), 1u);

	// A period of 0 turns the log off, however much time goes by.
	CFpsLog off(0);
	off.Count(t0);
	off.Count(t0 + hours(1));
	EXPECT_EQ(log.Texts().size(), 1u);
}

namespace {
// The fake read is a plain function without an object, so it leaves the width it was asked for
// here.
int readWidth = 0;
void GLAPIENTRY PatternReadPixels(GLint, GLint, GLsizei w, GLsizei h, GLenum, GLenum, void* data)
{
	// Red and green carry the column and row, blue the row's high byte.
	readWidth = w;
	auto* px = static_cast<std::uint8_t*>(data);
	// Rows are written without padding, with y as GL's row number from the bottom. Row 597 becomes
	// green 85 and blue 2, as 2 * 256 + 85 = 597.
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++, px += 4) {
			px[0] = std::uint8_t(x & 0xff);
			px[1] = std::uint8_t(y & 0xff);
			px[2] = std::uint8_t(y >> 8);
			px[3] = 255;
		}
	}
}
} // namespace

TEST(FramePhaseDump, QuarterSizeImageIsUprightFromEveryFourthPixel)
{
	CGLRecorder rec;
	GL_FAKE(rec, ReadPixels, &PatternReadPixels);
	CTempDir dir;
	const std::string dirPath = dir.Path();
	// Without a period of its own the dumper uses the one passed to Dump: 240 is a multiple of
	// 120, 241 is not.
	CFramePhaseDumper dumper("1", nullptr, dirPath.c_str());

	const std::string file = dumper.Dump("7-presented", 120, 240, 1001, 601, nullptr);
	ASSERT_EQ(file, dirPath + "/frame_000240_7-presented.ppm");
	const std::string data = ReadFileText(file);
	// Both sides are divided by 4 and cut: 1001 gives 250, 601 gives 150. Output row r comes from
	// GL row 597 - 4r and column c from 4c, so the last pixel is row 1, column 996.
	const std::string header = "P6\n250 150\n255\n";
	ASSERT_EQ(data.substr(0, header.size()), header);
	ASSERT_EQ(data.size(), header.size() + 250u * 150u * 3u);
	const auto pixel = [&](int row, int col) {
		// The file holds three bytes a pixel after the header. The cast to an unsigned byte keeps
		// values above 127 from turning negative where char is signed.
		const std::size_t at = header.size() + (std::size_t(row) * 250 + col) * 3;
		return std::array<int, 3>{std::uint8_t(data[at]), std::uint8_t(data[at + 1]), std::uint8_t(data[at + 2])};
	};
	EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{0, 597 & 0xff, 597 >> 8})) << "the top row is GL row 597";
	EXPECT_EQ(pixel(1, 1), (std::array<int, 3>{4, 593 & 0xff, 593 >> 8}));
	EXPECT_EQ(pixel(149, 249), (std::array<int, 3>{996 & 0xff, 1, 0})) << "the last row is GL row 1, column 996";
	EXPECT_EQ(readWidth, 1001);

	EXPECT_EQ(dumper.Dump("7-presented", 120, 241, 1001, 601, nullptr), "") << "241 is not on the period";
	EXPECT_EQ(dumper.Dump("7-presented", 120, 240, 0, 601, nullptr), "") << "an empty view writes nothing";
	EXPECT_EQ(dumper.Dump("1-world", 120, 120, 8, 8, "finish"), dirPath + "/frame_000120_1-world_cell-finish.ppm");
}

TEST(FramePhaseDump, FilterAndPeriodSelectTheFrames)
{
	CGLRecorder rec;
	GL_FAKE(rec, ReadPixels, &PatternReadPixels);
	CTempDir dir;
	const std::string dirPath = dir.Path();
	struct Case {
		const char* filter;
		const char* every;
		const char* phase;
		unsigned defaultEvery;
		std::uint32_t frame;
		bool written;
	};
	// The filter "world" picks phases containing that text, "1" picks any phase (there is no 1 in
	// "L2-cleared"), and null turns dumping off. A given period replaces the default: with 7,
	// frame 14 is written and 20 is not. With a period of 0, frame 0 is written and frame 20 is
	// not.
	const Case cases[] = {
	    {"world", nullptr, "1-world", 120, 240, true},  {"world", nullptr, "3-widgets", 120, 240, false},
	    {nullptr, nullptr, "1-world", 120, 240, false}, {"1", "7", "L2-cleared", 20, 14, true},
	    {"1", "7", "L2-cleared", 20, 20, false},        {"1", "0", "L2-cleared", 0, 0, true},
	    {"1", nullptr, "L2-cleared", 0, 20, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.phase) + " frame " + std::to_string(c.frame));
		CFramePhaseDumper dumper(c.filter, c.every, dirPath.c_str());
		EXPECT_EQ(!dumper.Dump(c.phase, c.defaultEvery, c.frame, 8, 8, nullptr).empty(), c.written);
	}
}

namespace {
// The vertical-sync object is a singleton that outlives each test and keeps its interval, so a
// test first sets the interval it starts from. The event list is shared as well and is emptied
// here.
class VerticalSyncTest : public testing::Test {
protected:
	VerticalSyncTest()
	{
		auto owned = std::make_unique<CRecordingPresenter>();
		GLPresent::SetPresenter(std::move(owned));
		events.clear();
	}
	~VerticalSyncTest() override { GLPresent::SetPresenter(nullptr); }

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	CLogCapture log;
	CVerticalSync& vsync = *CVerticalSync::GetInstance();
};
} // namespace

TEST_F(VerticalSyncTest, IntervalsAreClampedAndAppliedOnce)
{
	struct Case {
		int asked;
		int stored;
		int accepted;
		const char* line;
	};
	// Each row differs from the one before, because setting an unchanged interval does nothing.
	// Values are limited to -6 to 6. In the third row the fake accepts only 1 and refuses -1: the
	// log says disabled, yet -1 stays stored.
	const Case cases[] = {
	    {9, 6, 6, "[VSync::SetInterval] interval=6 (standard)"},
	    {-9, -6, -6, "[VSync::SetInterval] interval=-6 (adaptive)"},
	    {-1, -1, 1, "[VSync::SetInterval] interval=-1 (disabled)"},
	    {0, 0, 1, "[VSync::SetInterval] interval=0 (disabled)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.asked);
		sdl.state.swapIntervalAccepted = c.accepted;
		log.Clear();
		events.clear();
		vsync.SetInterval(c.asked);
		EXPECT_EQ(vsync.GetInterval(), c.stored);
		EXPECT_EQ(configHandler->Get<int>("VSync"), c.stored);
		EXPECT_EQ(log.Texts(), std::vector<std::string>{c.line});
		EXPECT_EQ(events, std::vector<std::string>{c.stored != 0 ? "VSync on" : "VSync off"})
		    << "the presenter follows the stored interval, also when SDL refused it";
	}
	log.Clear();
	vsync.SetInterval(0);
	EXPECT_TRUE(log.Texts().empty()) << "the same interval again does nothing";
}

TEST_F(VerticalSyncTest, ToggleGoesOffStandardAdaptiveOff)
{
	// Starts from 2 to show that any positive interval counts as standard, and that the cycle
	// comes back to 1 and not to the earlier 2.
	vsync.SetInterval(2);
	vsync.Toggle();
	EXPECT_EQ(vsync.GetInterval(), -1);
	vsync.Toggle();
	EXPECT_EQ(vsync.GetInterval(), 0);
	vsync.Toggle();
	EXPECT_EQ(vsync.GetInterval(), 1);
}

TEST_F(VerticalSyncTest, TheSettingObserverAppliesChanges)
{
	// Starts from another value than the 3 set below, so that the change is a real one.
	vsync.SetInterval(0);
	vsync.WrapNotifyOnChange();
	configHandler->SetString("VSync", "3");
	// The observer is told during Update, not by SetString. It is removed before the fixture's
	// settings go away, since the singleton lives on.
	configHandler->Update();
	vsync.WrapRemoveObserver();
	EXPECT_EQ(vsync.GetInterval(), 3);
}

namespace {
/// Rows of a BGRX image whose first byte is the row number.
void FillRows(std::uint8_t* pixels, int width, int height, int stride)
{
	// Values start at 10, so no row can be mistaken for the zeroed surface. Rows are a stride
	// apart, but only the pixel bytes are filled.
	for (int y = 0; y < height; y++)
		std::fill_n(pixels + std::size_t(y) * stride, std::size_t(width) * 4, std::uint8_t(10 + y));
}
} // namespace

TEST(SDLWindowPresenter, TakesTheWindowSurfaceWithoutARendererOfSDLs)
{
	// A renderer-backed surface would make a GL context of SDL's current on the main
	// thread, where the engine's own context then can never be made current.
	ScopedFakeWindowSystem sdl;
	sdl.state.window = {0, 0, 4, 3};
	CSDLWindowPresenter presenter;
	ASSERT_TRUE(presenter.Init(ScopedFakeWindowSystem::Window()));
	// Init itself has to ask for the surface. The fake copies the hints at that first request, so
	// a hint set later would not be found.
	ASSERT_TRUE(sdl.state.hintsAtFirstSurface.has_value());
	const std::vector<std::string>& hints = *sdl.state.hintsAtFirstSurface;
	EXPECT_NE(std::find(hints.begin(), hints.end(), std::string(SDL_HINT_FRAMEBUFFER_ACCELERATION) + "=0"),
	          hints.end());
}

TEST(SDLWindowPresenter, PutsRowsTopDownDirectlyOrThroughTheCopy)
{
	struct Case {
		int2 image;
		bool flip;
		std::vector<int> rows; ///< the first byte of each window row
		bool direct;
		const char* why;
	};
	// Equal sizes write straight into the window's surface; others go through a buffer of the
	// presenter's. The 2 x 2 image flips to 11, 10 and leaves the third row at 0; the 5 x 4 image
	// loses its last row, 13, and its last column.
	const Case cases[] = {
	    {{4, 3}, false, {10, 11, 12}, true, "same size, rows already top-down"},
	    {{4, 3}, true, {12, 11, 10}, true, "same size, flipped in place"},
	    {{2, 2}, true, {11, 10, 0}, false, "smaller image, copied flipped from the top-left corner"},
	    {{5, 4}, false, {10, 11, 12}, false, "larger image, cut to the window"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedFakeWindowSystem sdl;
		sdl.state.window = {0, 0, 4, 3};
		CSDLWindowPresenter presenter;
		ASSERT_TRUE(presenter.Init(ScopedFakeWindowSystem::Window()));
		EXPECT_EQ(presenter.GetDrawableSize(), int2(4, 3));
		SDL_Surface* surface = sdl.state.surface;
		// Zeroes the surface, so that window rows the image does not reach read as 0.
		SDL_FillRect(surface, nullptr, 0);

		int stride = 0;
		std::uint8_t* pixels = presenter.AcquireBuffer(c.image.x, c.image.y, stride);
		ASSERT_NE(pixels, nullptr);
		EXPECT_EQ(pixels == surface->pixels, c.direct);
		// The stride must be the one handed out: in the direct case it belongs to the surface and
		// not to the image width.
		FillRows(pixels, c.image.x, c.image.y, stride);
		presenter.Present(c.flip);

		for (int y = 0; y < 3; y++) {
			SCOPED_TRACE(y);
			EXPECT_EQ(static_cast<const std::uint8_t*>(surface->pixels)[std::size_t(y) * surface->pitch], c.rows[y]);
		}
	}
}
