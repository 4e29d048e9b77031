/*
 * Checks what the command menu decides about drawing, without drawing anything. The functions
 * under test are nearly all static and return data: which textures to use, what label and lights a
 * button gets, and which range rings belong to a unit or its type. Ring colours are compared by
 * their address in cmdColors, so two rings of equal colour still count as different. The order of
 * the rings is checked as well as their radii.
 */
#include "Interface/UI/GuiHandler.h"

#include "FakeGuiHandlerPeers.h"
#include "Interface/UI/CommandColors.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
	// A composite name is "&", the x and y insets joined by "x", then the overlay and the
	// background, each after another "&". The rejected names lack the background, use "y" as the
	// separator, leave out the first number or stop before the textures.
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
		// A name that does not parse leaves nothing to compare, and reading the empty optional
		// would be undefined.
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
		// The lookup is passed in as a function, so missing textures can be played through without
		// a graphics context.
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
	// The first parameter is the index of the current option and the others are the labels, so "1"
	// picks "On".
	mode.params = {"1", "Off", "On"};
	EXPECT_EQ(CGuiHandler::GetIconLabel(mode), "On");
	auto lights = CGuiHandler::GetOptionLEDColors(mode);
	ASSERT_EQ(lights.size(), 2u);
	EXPECT_EQ(lights[0], (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.5f}));
	EXPECT_EQ(lights[1], (std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.75f})) << "the second lit green";

	mode.params = {"1", "Hold", "Return", "Fire"};
	// The colour depends on the number of options: the second of two is green, the second of three
	// is yellow.
	EXPECT_EQ(CGuiHandler::GetOptionLEDColors(mode)[1], (std::array<float, 4>{1.0f, 1.0f, 0.0f, 0.75f}));
	mode.params = {"7", "Hold", "Return"};
	// Index 7 has no label among the two, so the command's own name is shown.
	EXPECT_EQ(CGuiHandler::GetIconLabel(mode), "cmd85") << "an index outside the list";
	mode.params = {"0", "Only"};
	// A single option offers no choice and gets no lights.
	EXPECT_TRUE(CGuiHandler::GetOptionLEDColors(mode).empty());
}

TEST(GuiHandlerDraw, FrameAlphaSelectionTextAndCorners)
{
	GuiTest::CFakePeers peers;
	CGuiHandler menu(peers);
	EXPECT_FLOAT_EQ(menu.GetFrameAlpha(), CInputReceiver::guiAlpha);
	// Zero is a real setting, fully transparent, and must not be taken as "not set", which would
	// bring back guiAlpha.
	menu.frameAlpha = 0.0f;
	EXPECT_FLOAT_EQ(menu.GetFrameAlpha(), 0.0f);
	EXPECT_EQ(CGuiHandler::GetSelectionInfoText(3, 2), "Selected units 3 [Group 2]");
	// A group of -1 means none, so the bracket is left out. With nothing selected the text is
	// empty, whatever the group.
	EXPECT_EQ(CGuiHandler::GetSelectionInfoText(3, -1), "Selected units 3");
	EXPECT_EQ(CGuiHandler::GetSelectionInfoText(0, 2), "");
	// The first entry that begins with the tag wins, and the tag is cut off: "$ne$5" gives "5".
	EXPECT_EQ(CGuiHandler::FindCornerText("$ne$", {"x", "$ne$5", "$ne$6"}), "5");
	EXPECT_EQ(CGuiHandler::FindCornerText("$sw$", {"x"}), "");
}
} // namespace

namespace {
/// The rings as (radius, colour) pairs, colours by address among the command colours.
std::vector<std::pair<float, const std::array<float, 4>*>> Rings(const std::vector<CGuiHandler::SRangeRing>& rings)
{
	std::vector<std::pair<float, const std::array<float, 4>*>> out;
	for (const CGuiHandler::SRangeRing& r : rings)
		out.emplace_back(r.radius, r.color);
	return out;
}
using RingList = std::vector<std::pair<float, const std::array<float, 4>*>>;

TEST(GuiHandlerDraw, UnitTypeRingsInTheirOrder)
{
	WeaponDef boom;
	// The self-destruct ring takes its radius from this area of effect.
	boom.damages.damageAreaOfEffect = 48.0f;
	UnitDef def;
	def.builder = true;
	def.buildDistance = 120.0f;
	def.onOffable = true;
	def.radarDistance = 700;
	def.seismicDistance = 300;
	def.kamikazeDist = 40.0f;
	def.selfDExplosion = &boom;
	// Without a unit, the radii come from the type: 700 for radar and 300 for seismic.
	EXPECT_EQ(Rings(CGuiHandler::UnitDefRings(def, nullptr, nullptr)),
	          (RingList{{120.0f, &cmdColors.rangeBuild},
	                    {700.0f, &cmdColors.rangeRadar},
	                    {300.0f, &cmdColors.rangeSeismic},
	                    {40.0f, &cmdColors.rangeKamikaze},
	                    {48.0f, &cmdColors.rangeSelfDestruct}}));

	// The first value is radar and the fourth is jammer. They replace the type's figures, so radar
	// drops from 700 to 350 and the seismic ring vanishes, because a radius of 0 gives no ring.
	const CGuiHandler::SSensorRadii now{350, 0, 0, 90, 0};
	EXPECT_EQ(Rings(CGuiHandler::UnitDefRings(def, &def, &now)), (RingList{{120.0f, &cmdColors.rangeBuild},
	                                                                       {350.0f, &cmdColors.rangeRadar},
	                                                                       {90.0f, &cmdColors.rangeJammer},
	                                                                       {40.0f, &cmdColors.rangeKamikaze},
	                                                                       {48.0f, &cmdColors.rangeSelfDestruct}}))
	    << "a unit of that type shows its radii of now";

	UnitDef passive = def;
	passive.onOffable = passive.activateWhenBuilt = false;
	// selfDExplosion is still set, so the missing ring shows that a kamikaze distance of 0 is
	// enough to drop it.
	passive.kamikazeDist = 0.0f;
	EXPECT_EQ(Rings(CGuiHandler::UnitDefRings(passive, nullptr, nullptr)), (RingList{{120.0f, &cmdColors.rangeBuild}}))
	    << "sensors only for a type that switches on; self-destruct only with kamikaze";
}

TEST(GuiHandlerDraw, PointedUnitShowsWhatTheViewerMayKnow)
{
	UnitDef real;
	real.onOffable = true;
	real.radarDistance = 900;
	real.maxCoverage = 500.0f;
	UnitDef decoy;
	decoy.onOffable = true;
	decoy.sonarDistance = 200;
	// Lets the decoy pass for the other type; its own 200 of sonar and current 210 are what would
	// give it away.
	decoy.decoyDef = &real;
	const CGuiHandler::SSensorRadii realSensors{850, 0, 0, 0, 0};
	const CGuiHandler::SSensorRadii decoySensors{0, 210, 0, 0, 0};

	struct Case {
		const UnitDef* def;
		int allyTeam;
		bool fullView;
		bool emptyInterceptor;
		RingList type;
		const std::array<float, 4>* coverage;
		const char* why;
	};
	// The viewer is ally-team 0, so team 1 is an enemy. For an enemy decoy the radar ring is the
	// imitated type's 900, as the unit's current radii would reveal it. Its owner and a full view
	// get the current 210 of sonar, and no coverage ring because the decoy has no coverage.
	const Case cases[] = {
	    {&decoy,
	     1,
	     false,
	     false,
	     {{900.0f, &cmdColors.rangeRadar}},
	     &cmdColors.rangeInterceptorOn,
	     "an enemy decoy shows the rings of what it imitates"},
	    {&decoy, 0, false, false, {{210.0f, &cmdColors.rangeSonar}}, nullptr, "an own decoy shows its own"},
	    {&decoy, 1, true, false, {{210.0f, &cmdColors.rangeSonar}}, nullptr, "a full view sees through it"},
	    {&real,
	     1,
	     false,
	     true,
	     {{850.0f, &cmdColors.rangeRadar}},
	     &cmdColors.rangeInterceptorOff,
	     "an enemy interceptor without shots"},
	    {&real,
	     0,
	     false,
	     true,
	     {{850.0f, &cmdColors.rangeRadar}},
	     &cmdColors.rangeInterceptorOn,
	     "an own interceptor without shots still shows on"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Every case has a decloak distance of 75, while the current radii follow the real type
		// and not the imitated one.
		const CGuiHandler::SPointedUnit unit{c.def, c.allyTeam, (c.def == &decoy) ? decoySensors : realSensors, 75.0f,
		                                     c.emptyInterceptor};
		const CGuiHandler::SPointedRings rings = CGuiHandler::PointedUnitRings(unit, c.fullView, 0);
		EXPECT_EQ(Rings(rings.type), c.type);
		ASSERT_TRUE(rings.decloak.has_value()) << "the real decloak distance always";
		EXPECT_EQ(rings.decloak->radius, 75.0f);
		// Compared before the colour is read, since a unit without coverage has no ring to look
		// at.
		EXPECT_EQ(rings.coverage.has_value(), c.coverage != nullptr);
		if (rings.coverage) {
			EXPECT_EQ(rings.coverage->color, c.coverage);
		}
	}
}
} // namespace
