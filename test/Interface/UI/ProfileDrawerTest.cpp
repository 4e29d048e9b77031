/*
 * Checks the profiler overlay's static helpers on hand-picked values: pruning of timed slices, the
 * rectangles drawn for a slice, the hit test of the table and the exact text of its lines. The
 * last test goes through the event handler instead, where an enabled overlay stores samples in
 * lists that outlive it. It therefore compares list sizes with a count taken first, and it leaves
 * the overlay disabled for whatever runs next.
 */
#include "Interface/UI/ProfileDrawer.h"

#include "LuaHosting/EventHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>

namespace {
// Half a second in nanoseconds, which is both the age limit of a slice and the time one sweep of
// the strip covers.
constexpr std::int64_t Half = 500000000;
}

TEST(ProfileDrawer, SamplesOlderThanHalfASecondGo)
{
	const std::int64_t now = 10 * Half;
	// The end of a slice decides its age. With now at 5000000000 the limit is 4500000000: the
	// first slice ends at 4499999999 and goes, while the second begins before the limit but ends
	// on it and stays.
	std::deque<ProfileDrawer::Slice> list = {
	    {now - Half - 100, now - Half - 1}, {now - Half - 50, now - Half}, {now - 10, now - 5}};
	ProfileDrawer::DiscardOld(list, now);
	ASSERT_EQ(list.size(), 2u) << "one a nanosecond too old goes";
	EXPECT_EQ(list.front().second, now - Half) << "exactly half a second stays";
}

TEST(ProfileDrawer, SlicesSweepTheStripWithAMinimumWidth)
{
	const TRectangle<float> area = {0.0f, 0.0f, 1.0f, 0.1f};
	const float px = 0.001f;
	// An edge lies at (time mod Half) / Half of the strip: 4.1 and 4.5 halves give 0.1 and 0.5. A
	// slice from 4.98 to 5.02 halves would end at 0.02, left of its start, so it gets one pixel,
	// 0.98 to 0.981.
	const struct {
		ProfileDrawer::Slice slice;
		std::size_t quads;
		float x1, x2;
		const char* why;
	} cases[] = {
	    {{Half * 4 + Half / 10, Half * 4 + Half / 2 - 1}, 2, 0.1f, 0.5f, "wide: the slice and its core"},
	    {{Half * 4 + Half * 49 / 50, Half * 5 + Half / 50}, 1, 0.98f, 0.981f, "wrapped: the minimum width"},
	    {{Half * 4 + Half / 2 - Half / 2, Half * 4 + 1000}, 1, 0.0f, 0.001f, "short: the minimum width"},
	    {{Half * 4, Half * 4 + Half / 200}, 1, 0.0f, 0.005f, "at most six pixels: no core"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::vector<TRectangle<float>> quads = ProfileDrawer::SliceQuads({c.slice}, area, px);
		ASSERT_EQ(quads.size(), c.quads);
		EXPECT_NEAR(quads[0].x1, c.x1, 1e-4f);
		EXPECT_NEAR(quads[0].x2, c.x2, 1e-4f);
		// The core starts three pixels inside the slice, here at 0.103. The same horizontal pixel
		// size is used for y, so 0.003 is expected there.
		if (c.quads == 2) {
			EXPECT_NEAR(quads[1].x1, quads[0].x1 + 3 * px, 1e-6f);
			EXPECT_NEAR(quads[1].y1, 3 * px, 1e-6f) << "inset by pixel widths vertically too";
		}
	}
}

TEST(ProfileDrawer, PanelTexts)
{
	EXPECT_EQ(ProfileDrawer::ThreadPanelTitle(4, 3), "ThreadPool (0.5 seconds :: 3 threads)");
	// Two counts travel in one 64-bit value, the low 32 bits first: 5 | (2 << 32) prints as {5,
	// 2}.
	EXPECT_EQ(ProfileDrawer::PathFinderLine(1, 5 | (std::int64_t(2) << 32)), "[6] (QT)PFS-updates queued: {5, 2}");
	EXPECT_EQ(ProfileDrawer::PathFinderLine(0, 0), "[6] (HA)PFS-updates queued: {0, 0}");
	EXPECT_EQ(ProfileDrawer::PathFinderLine(7, 0), std::nullopt) << "an unknown path finder leaves the line out";
	// The literal is split because a hex escape takes in all hex digits that follow it; joined,
	// \x01 would swallow the 50.
	EXPECT_EQ(ProfileDrawer::PeakText(0.5f, true), "\xff\xff\x01\x01"
	                                               "50.00%");
	EXPECT_EQ(ProfileDrawer::PeakText(0.5f, false), "\xff\xff\xff\xff"
	                                                "50.00%");
}

TEST(ProfileDrawer, StatisticsLines)
{
	// A colour prefix goes directly before the number it tints. In the first line below, 2.25 is
	// an exact tie in binary and prints as 2.2, rounded to the even digit.
	const std::string red = "\xff\xff\x01\x01";
	// each time turns red only above its own limit: 16, 30 and 16 ms
	EXPECT_EQ(ProfileDrawer::FrameTimeLine(16.0f, 30.0f, 16.0f, 2.25f),
	          "[3] {Sim,Update,Draw}FrameTime={16.0, 30.0, 16.0 (GL=2.2)}ms");
	EXPECT_EQ(ProfileDrawer::FrameTimeLine(16.1f, 30.1f, 17.0f, 0.0f),
	          "[3] {Sim,Update,Draw}FrameTime={" + red + "16.1, " + red + "30.1, " + red + "17.0 (GL=0.0)}ms");
	EXPECT_EQ(ProfileDrawer::ProjectilesLine(12, 340, 5000, 0.5f),
	          "[5] {Synced,Unsynced}Projectiles={12,340} Particles=5000 Saturation=0.5");
	EXPECT_EQ(ProfileDrawer::LuaMemoryLine(3 * 1024 * 1024 + 512 * 1024, 1500, 42, 3),
	          "[7] Lua-allocated memory: 3.5MB (1.5K allocs : 00042 usecs : 3 states)");
	// Both inputs are in KB, and the first figure shown is their difference: 4096 - 1024 = 3072
	// MB.
	EXPECT_EQ(ProfileDrawer::GpuMemoryLine(std::array<int, 2>{4096 * 1024, 1024 * 1024}),
	          "[8] GPU-allocated memory: 3072.0MB / 4096.0MB");
	EXPECT_EQ(ProfileDrawer::GpuMemoryLine(std::nullopt), "[8] GPU-allocated memory: 0.0MB / 0.0MB")
	    << "a driver without the query shows zeros";
	EXPECT_EQ(ProfileDrawer::PoolMemoryLine({{{1000.0f, 250.5f}, {0.0f, 0.0f}, {2.0f, 1.0f}, {4.0f, 4.0f}}}),
	          "[9] SOP-allocated memory: {U,F,P,W}={1000.0/250.5, 0.0/0.0, 2.0/1.0, 4.0/4.0}KB");
}

TEST(ProfileDrawer, RenderBufferStatisticsLines)
{
	// The cut is at the last underscore; at the first one, TYPE_2DTC would be left.
	EXPECT_EQ(ProfileDrawer::BufferStatsName("VA_TYPE_2DTC"), "2DTC");
	EXPECT_EQ(ProfileDrawer::BufferStatsName("plain"), "plain") << "no underscore: the whole name";
	EXPECT_EQ(ProfileDrawer::BufferStatsLine("FONTS", 120, 180, 3, 2), "\tFONTS={e=120 i=180 subs{e,i}={3,2}}");
}

TEST(ProfileDrawer, TableRowsHitInclusively)
{
	// The table spans x from 0.6 to 0.99 and hangs down from y = 0.95, 0.013 per row. Three rows
	// reach down to 0.911, so 0.90 misses, and with no rows nothing is hit.
	const struct {
		float mx, my;
		std::size_t n;
		bool hit;
	} cases[] = {
	    {0.6f, 0.94f, 3, true},
	    {0.99f, 0.94f, 3, true},
	    {0.599f, 0.94f, 3, false},
	    {0.991f, 0.94f, 3, false},
	    {0.7f, 0.95f - 3 * 0.013f, 3, true},
	    {0.7f, 0.90f, 3, false},
	    {0.7f, 0.94f, 0, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.mx << ", " << c.my << " of " << c.n);
		EXPECT_EQ(ProfileDrawer::TableHit(c.mx, c.my, c.n), c.hit);
	}
}

TEST(ProfileDrawer, OneOverlayRecordsWhileEnabled)
{
	ProfileDrawer::SetEnabled(false);
	// The lists are static and may already hold samples, so later checks count from here.
	const std::size_t before = ProfileDrawer::Slices(DbgTimingInfoType::Draw).size();
	eventHandler.DbgTimingInfo(DbgTimingInfoType::Draw, tarnel_time::FromNanoSecs(1), tarnel_time::FromNanoSecs(2));
	EXPECT_EQ(ProfileDrawer::Slices(DbgTimingInfoType::Draw).size(), before) << "disabled: dropped";

	// Enabling twice must not register a second overlay, which would store the next event twice.
	ProfileDrawer::SetEnabled(true);
	ProfileDrawer::SetEnabled(true);
	EXPECT_TRUE(ProfileDrawer::IsEnabled());
	eventHandler.DbgTimingInfo(DbgTimingInfoType::Draw, tarnel_time::FromNanoSecs(1), tarnel_time::FromNanoSecs(2));
	EXPECT_EQ(ProfileDrawer::Slices(DbgTimingInfoType::Draw).size(), before + 1) << "one overlay, one sample";
	ProfileDrawer::SetEnabled(false);
	ProfileDrawer::SetEnabled(false);
	EXPECT_FALSE(ProfileDrawer::IsEnabled());
	EXPECT_EQ(ProfileDrawer::Slices(DbgTimingInfoType::Draw).size(), before + 1) << "the lists outlive the overlay";
}
