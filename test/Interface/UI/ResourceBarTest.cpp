/*
 * Drives the resource strip with mouse events in window pixels and checks its box, its tooltip and
 * the set-share messages it sends. The helper At measures from the strip's current corner, so a
 * point stays valid wherever the strip is. Reading net.Sent() also empties it, so each check sees
 * only what was sent since the previous read.
 */
#include "Interface/UI/ResourceBar.h"

#include "PanelNetEnv.h"
#include "PanelTestEnv.h"
#include "Sim/Teams/Team.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
/// The two levels of a set-share message.
std::pair<float, float> ShareLevels(const std::vector<std::uint8_t>& bytes)
{
	// One type byte, the player and the team come first, then two floats at offsets 3 and 7, which
	// makes 11 bytes. These are EXPECT checks because ASSERT cannot be used in a function that
	// returns a value.
	EXPECT_EQ(bytes.size(), 11u);
	EXPECT_EQ(bytes[0], NETMSG_SETSHARE);
	std::pair<float, float> levels;
	// Offset 3 is not aligned for a float, so the bytes are copied rather than read through a cast
	// pointer.
	std::memcpy(&levels.first, bytes.data() + 3, 4);
	std::memcpy(&levels.second, bytes.data() + 7, 4);
	return levels;
}
} // namespace

TEST(FloatToSmallString, ShortensByMagnitude)
{
	// Below 10 one decimal is kept, from 10 none, from 10000 thousands are shown, and later
	// millions. The form is chosen before rounding, so 9.96 becomes 10.0 and not 10. Zero has
	// neither decimal nor sign.
	const struct {
		float value;
		const char* text;
	} cases[] = {
	    {0.0f, "0"},       {-0.0f, "0"},         {9.96f, "10.0"},     {-3.0f, "-3.0"},
	    {-2.5f, "-2.5"},   {10.0f, "10"},        {9999.4f, "9999"},   {10000.0f, "10k"},
	    {12345.0f, "12k"}, {12345678.0f, "12M"}, {-12345.0f, "-12k"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(FloatToSmallString(c.value), c.text);
	}
}

namespace {
class ResourceBarTest : public PanelTestBase {
protected:
	// Two different levels, so a message shows which one a press changed and which one was passed
	// along.
	ResourceBarTest() { teamHandler.Team(0)->resShare = {0.25f, 0.75f}; }

	/// Window pixels of a point inside the strip, in fractions of the strip's own corner.
	static std::pair<int, int> At(const CResourceBar& bar, float dx, float dy)
	{
		return {PixelX(bar.GetBox().x1 + dx), PixelY(bar.GetBox().y1 + dy)};
	}

	ScopedPanelNet net;
	CResourceBar bar;
};
} // namespace

TEST_F(ResourceBarTest, BarBoxesComeOutOfTheStripsCorner)
{
	// Exact float comparison: the value carries rounding error, so even reordering the arithmetic
	// behind the box can fail this.
	EXPECT_EQ(bar.GetMetalBarBox().y2, 0.03999997f);
	EXPECT_EQ(bar.GetEnergyBarBox().y2, 0.03999997f);
	// Bar boxes are relative to the strip's corner: metal ends at 0.34 and energy at 0.71 of a
	// strip 0.74 wide.
	EXPECT_EQ(bar.GetMetalBarBox().x2, 0.37f - 0.03f);
	EXPECT_EQ(bar.GetEnergyBarBox().x2, (1.0f - 0.26f) - 0.03f);
}

TEST_F(ResourceBarTest, PressesOffTheBarsDragAndOnABarSendThatLevel)
{
	const TRectangle<float> metal = bar.GetMetalBarBox();
	const TRectangle<float> energy = bar.GetEnergyBarBox();
	const float yMid = (metal.y1 + metal.y2) * 0.5f;

	auto [ox, oy] = At(bar, 0.05f, 0.02f);
	EXPECT_FALSE(bar.MousePress(ox, PixelY(0.5f), 1)) << "below the strip";
	EXPECT_FALSE(bar.IsDragging());
	EXPECT_TRUE(bar.MousePress(ox, oy, 1)) << "in the strip, left of the metal bar";
	EXPECT_TRUE(bar.IsDragging());
	EXPECT_TRUE(net.Sent().empty());

	const float f = 0.4f;
	auto [mx, my] = At(bar, metal.x1 + f * (metal.x2 - metal.x1), yMid);
	EXPECT_TRUE(bar.MousePress(mx, my, 1));
	EXPECT_FALSE(bar.IsDragging()) << "a press on a bar ends a drag";
	// Mouse positions are whole pixels, so the level may be off by the share of the bar that one
	// pixel covers.
	const float pixelShare = 1.0f / (ViewX * (metal.x2 - metal.x1));
	auto sent = net.Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0][1], 0) << "player";
	EXPECT_EQ(sent[0][2], 0) << "team";
	EXPECT_NEAR(ShareLevels(sent[0]).first, f, pixelShare);
	EXPECT_EQ(ShareLevels(sent[0]).second, 0.75f) << "the energy level goes along unchanged";

	auto [ex, ey] = At(bar, energy.x2 - 0.001f, yMid);
	EXPECT_TRUE(bar.MousePress(ex, ey, 1));
	sent = net.Sent();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(ShareLevels(sent[0]).first, 0.25f);
	EXPECT_NEAR(ShareLevels(sent[0]).second, 1.0f, 2.0f / (ViewX * (energy.x2 - energy.x1)));
}

TEST_F(ResourceBarTest, SpectatorsAndAHiddenBarSendNothing)
{
	const TRectangle<float> metal = bar.GetMetalBarBox();
	auto [mx, my] = At(bar, (metal.x1 + metal.x2) * 0.5f, (metal.y1 + metal.y2) * 0.5f);
	gu->spectating = true;
	EXPECT_TRUE(bar.MousePress(mx, my, 1));
	EXPECT_TRUE(bar.IsDragging()) << "a spectator only drags";
	EXPECT_TRUE(net.Sent().empty());

	// Spectating is switched off first, so that only the disabled bar can explain the missing
	// message.
	gu->spectating = false;
	bar.enabled = false;
	EXPECT_FALSE(bar.IsAbove(mx, my));
	EXPECT_FALSE(bar.MousePress(mx, my, 1));
	EXPECT_TRUE(net.Sent().empty());
}

TEST_F(ResourceBarTest, DraggingKeepsTheStripOnScreen)
{
	auto [ox, oy] = At(bar, 0.05f, 0.02f);
	ASSERT_TRUE(bar.MousePress(ox, oy, 1));
	// The fourth and fifth arguments are movements in pixels, with positive y going down. Each
	// move overshoots an edge, and the box must stop there with its size of 0.74 by 0.03
	// unchanged.
	bar.MouseMove(ox, oy, -ViewX / 2, 0, 1);
	EXPECT_EQ(bar.GetBox(), TRectangle<float>(0.0f, 0.97f, 0.74f, 1.0f)) << "past the left edge";
	bar.MouseMove(ox, oy, 0, -100, 1);
	EXPECT_EQ(bar.GetBox(), TRectangle<float>(0.0f, 0.97f, 0.74f, 1.0f)) << "past the top";
	bar.MouseMove(ox, oy, 0, ViewY * 2, 1);
	EXPECT_EQ(bar.GetBox(), TRectangle<float>(0.0f, 0.0f, 0.74f, 0.03f)) << "past the bottom";
	bar.MouseMove(ox, oy, ViewX * 2, 0, 1);
	EXPECT_FLOAT_EQ(bar.GetBox().x1, 0.26f);
	EXPECT_EQ(bar.GetBox().x2, 1.0f) << "past the right edge";
}

TEST_F(ResourceBarTest, TooltipNamesTheResourceByTheStripsMiddle)
{
	// The middle is 0.74 / 2 = 0.37: a point at 0.35 names metal, and the middle itself already
	// counts as energy.
	const std::string metal = bar.GetTooltip(At(bar, 0.35f, 0.0f).first, 0);
	const std::string energy = bar.GetTooltip(At(bar, 0.37f, 0.0f).first, 0);
	// rfind with position 0 can only match at the start, so a result of 0 means the text begins
	// this way.
	EXPECT_EQ(metal.rfind("Shows your stored metal as well as\nincome(\xff\x40\xff\x40green", 0), 0u);
	EXPECT_EQ(energy.rfind("Shows your stored energy as well as", 0), 0u);
	EXPECT_NE(metal.find("\nClick in the bar to select your\nAutoShareLevel."), std::string::npos);
}
