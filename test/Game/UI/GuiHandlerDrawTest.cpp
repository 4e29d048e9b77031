/*
 * Checks the static helpers that settle what a command icon shows, mostly through tables of cases.
 * ParseTextureName splits a composite name into background, overlay and inset, and ChooseTextures
 * then takes that result and picks what can be drawn. Only the last test builds a handler, over
 * fake peers.
 */
#include "Game/UI/GuiHandler.h"

#include "FakeGuiHandlerPeers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
TEST(GuiHandlerDraw, CompositeTextureNames)
{
	struct Case {
		const char* name;
		bool parses;
		const char* background;
		const char* overlay;
		float xScale;
	};
	// In "&0.1x0.2&A&B" the last name, B, becomes the background and A the overlay, with 0.1 as
	// xScale. A plain name is its own background at scale 1.
	const Case cases[] = {
	    {"plain", true, "plain", "", 1.0f},  {"&0.1x0.2&A&B", true, "B", "A", 0.1f},
	    {"&0.1x0.2&A", false, "", "", 0.0f}, {"&0.1y0.2&A&B", false, "", "", 0.0f},
	    {"&x0.2&A&B", false, "", "", 0.0f},  {"&0.1x0.2&", false, "", "", 0.0f},
	    {"", false, "", "", 0.0f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const auto spec = CGuiHandler::ParseTextureName(c.name);
		ASSERT_EQ(spec.has_value(), c.parses);
		// Expected rejections end here, since an empty optional must not be dereferenced.
		if (!spec)
			continue;
		EXPECT_EQ(spec->background, c.background);
		EXPECT_EQ(spec->overlay, c.overlay);
		EXPECT_FLOAT_EQ(spec->xScale, c.xScale);
	}
}

TEST(GuiHandlerDraw, MissingTexturesFallBack)
{
	const CGuiHandler::STextureSpec spec = *CGuiHandler::ParseTextureName("&0.1x0.1&A&B");
	struct Case {
		std::set<std::string> bindable;
		const char* fill;
		const char* overlay;
		bool textured;
		const char* why;
	};
	const Case cases[] = {
	    {{"A", "B"}, "B", "A", true, "both: A is inset over B"},
	    {{"A"}, "A", "", true, "no B: A fills the icon"},
	    {{"B"}, "B", "", false, "no A: B is drawn but the icon counts as untextured"},
	    {{}, "", "", false, "neither"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The case's set answers whether a name can be bound, so no real texture is needed.
		const auto choice =
		    CGuiHandler::ChooseTextures(spec, [&](const std::string& n) { return c.bindable.count(n) != 0; });
		EXPECT_EQ(choice.fill, c.fill);
		EXPECT_EQ(choice.overlay, c.overlay);
		EXPECT_EQ(choice.textured, c.textured);
	}
}

TEST(GuiHandlerDraw, ModeLabelsAndLights)
{
	SCommandDescription mode = GuiTest::Desc(85, false, SCommandDescription::ICON_MODE);
	// The first param is the zero-based index of the current option and the rest are the labels,
	// so "1" picks "On".
	mode.params = {"1", "Off", "On"};
	EXPECT_EQ(CGuiHandler::GetIconLabel(mode), "On");
	auto lights = CGuiHandler::GetOptionLEDColors(mode);
	ASSERT_EQ(lights.size(), 2u);
	EXPECT_EQ(lights[0], (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.5f}));
	EXPECT_EQ(lights[1], (std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.75f})) << "the second lit green";

	mode.params = {"1", "Hold", "Return", "Fire"};
	// The lit colour depends on the option count too: index 1 is green among two but yellow among
	// three.
	EXPECT_EQ(CGuiHandler::GetOptionLEDColors(mode)[1], (std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.75f}));
	mode.params = {"7", "Hold", "Return"};
	EXPECT_EQ(CGuiHandler::GetIconLabel(mode), "cmd85") << "an index outside the list";
	mode.params = {"0", "Only"};
	EXPECT_TRUE(CGuiHandler::GetOptionLEDColors(mode).empty());
}

TEST(GuiHandlerDraw, FrameAlphaSelectionTextAndCorners)
{
	GuiTest::CFakePeers peers;
	CGuiHandler menu(peers);
	EXPECT_FLOAT_EQ(menu.GetFrameAlpha(), CInputReceiver::guiAlpha);
	// Zero is a valid alpha of its own and must not fall back to guiAlpha.
	menu.frameAlpha = 0.0f;
	EXPECT_FLOAT_EQ(menu.GetFrameAlpha(), 0.0f);
	EXPECT_EQ(CGuiHandler::GetSelectionInfoText(3, 2), "Selected units 3 [Group 2]");
	EXPECT_EQ(CGuiHandler::GetSelectionInfoText(3, -1), "Selected units 3");
	EXPECT_EQ(CGuiHandler::GetSelectionInfoText(0, 2), "");
	// The first entry with the prefix wins, and the prefix is cut off.
	EXPECT_EQ(CGuiHandler::FindCornerText("$ne$", {"x", "$ne$5", "$ne$6"}), "5");
	EXPECT_EQ(CGuiHandler::FindCornerText("$sw$", {"x"}), "");
}
} // namespace
