/*
 * Checks how CGuiHandler builds its command menu: reading the layout text, splitting commands into
 * pages, placing icons, applying a layout answered by Lua, and keeping the armed command over a
 * rebuild. The tests usually load a configuration, set what the fake peers offer, call LayoutIcons
 * and then read the menu's fields. Icons refer to commands by index, and a rebuild can shift those
 * indices, so the tests look up ids afterwards. The fake peers also record the calls made to them,
 * which shows side effects such as freeing or queueing the Lua interface.
 */
#include "Interface/UI/GuiHandler.h"

#include "FakeGuiHandlerPeers.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Positions are sums of several floats, so they are compared with a tolerance.
constexpr float Eps = 1e-5f;
using GuiTest::Desc;
using GuiTest::Descs;

class GuiHandlerTest : public ::testing::Test {
protected:
	// Must precede the menu, which takes a reference to it on construction.
	GuiTest::CFakePeers peers;
	CGuiHandler menu{peers};
};

// Text without any setting must leave the built-in grid of 2 columns and 8 rows. Slots count along
// the rows, so the page arrows in 14 and 15 fill the bottom row.
TEST_F(GuiHandlerTest, EmptyLayoutGivesTheDefaultGrid)
{
	for (const char* text : {"", "// only a comment\n   \n\t// another\n"}) {
		SCOPED_TRACE(text);
		menu.LoadDefaults();
		menu.LoadConfig(text);
		EXPECT_EQ(menu.xIcons, 2);
		EXPECT_EQ(menu.yIcons, 8);
		EXPECT_FLOAT_EQ(menu.xIconSize, 0.06f);
		EXPECT_FLOAT_EQ(menu.xPos, 0.0f);
		EXPECT_FLOAT_EQ(menu.yPos, 0.175f);
		EXPECT_EQ(menu.iconsPerPage, 16);
		EXPECT_EQ(menu.prevPageSlot, 14);
		EXPECT_EQ(menu.nextPageSlot, 15);
		EXPECT_EQ(menu.deadIconSlot, -1);
		// The number sits between the two arrows: x is half the box width of 0.138, and y is the
		// centre of the bottom row, 0.709 - 0.036 - 7 * 0.066 = 0.211.
		EXPECT_NEAR(menu.pageNumberPos.first, 0.069f, Eps);
		EXPECT_NEAR(menu.pageNumberPos.second, 0.211f, Eps);
		EXPECT_NEAR(menu.buttonBox.x1, 0.0f, Eps);
		EXPECT_NEAR(menu.buttonBox.y1, 0.175f, Eps);
		// Frame and icon borders are 0.003 and an icon step is 0.066, so the width is 2 * 0.003 +
		// 2 * 0.066 = 0.138. In the same way the height is 0.006 + 8 * 0.066 = 0.534, which puts
		// the top at 0.175 + 0.534 = 0.709.
		EXPECT_NEAR(menu.buttonBox.x2, 0.138f, Eps);
		EXPECT_NEAR(menu.buttonBox.y2, 0.709f, Eps);
	}

	peers.offered.commands = Descs(1);
	menu.LayoutIcons(false);
	const CGuiHandler::IconInfo& slot0 = menu.icons[0];
	EXPECT_EQ(slot0.commandsID, 0);
	// The icon lies one frame border and one icon border inside the box. Its y1 is the upper edge
	// and y2 the lower, the opposite of buttonBox, whose y1 is the bottom.
	EXPECT_NEAR(slot0.visual.x1, 0.006f, Eps);
	EXPECT_NEAR(slot0.visual.y1, 0.703f, Eps);
	EXPECT_NEAR(slot0.visual.x2, 0.066f, Eps);
	EXPECT_NEAR(slot0.visual.y2, 0.643f, Eps);
	EXPECT_EQ(slot0.selection, slot0.visual) << "with select gaps only the icon takes a click";
}

// Loads the layout file of the base content instead of a text written here, so a change to that
// file can fail this test.
TEST_F(GuiHandlerTest, BaseContentLayoutKeepsTheMenuClearOfTheTooltipAndTheMinimap)
{
	std::ifstream file(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/ctrlpanel.txt");
	// Fatal, because a missing file would give empty text and the checks would then measure the
	// built-in grid.
	ASSERT_TRUE(file.good());
	std::stringstream text;
	text << file.rdbuf();
	menu.LoadDefaults();
	menu.LoadConfig(text.str());
	// The tooltip panel's default geometry ("TooltipGeometry"), view fractions from the bottom.
	constexpr float TooltipTop = 0.125f + 0.1f;
	EXPECT_GT(menu.buttonBox.y1, TooltipTop) << "the bottom row and its page arrows stand above the tooltip";
	// The minimap's default geometry ("MiniMapGeometry" 2 2 200 200): pixels from the top left.
	struct SView {
		int width;
		int height;
	};
	for (const SView v : {SView{1024, 768}, SView{1920, 1080}}) {
		SCOPED_TRACE(testing::Message() << v.width << " x " << v.height);
		// The minimap ends 2 + 200 pixels below the top, turned here into a fraction from the
		// bottom: about 0.737 at a height of 768 and 0.813 at 1080. The smaller view leaves the
		// menu less room.
		const float miniMapBottom = 1.0f - 202.0f / static_cast<float>(v.height);
		EXPECT_LT(menu.buttonBox.y2, miniMapBottom) << "the menu's top stays below the minimap";
		// a command icon still shows a picture big enough to tell apart
		EXPECT_GE(menu.yIconSize * static_cast<float>(v.height), 40.0f);
	}
	EXPECT_EQ(menu.nextPageSlot, menu.iconsPerPage - 1) << "the page arrows in the bottom row";
}

// A number outside its range is moved to the nearest limit, while text that gives no finite number
// leaves the field as it was. When both counts are huge, the columns take 50 and the rows shrink
// to 2, so the page stays within MaxIconsPerPage.
TEST_F(GuiHandlerTest, LayoutValuesAreClampedAndBadNumbersKeepTheField)
{
	struct Case {
		const char* text;
		int xIcons;
		int yIcons;
		float xIconSize;
		float iconBorder;
		const char* why;
	};
	const Case cases[] = {
	    {"xicons 1", 2, 8, 0.06f, 0.003f, "fewer than two columns"},
	    {"iconborder -1", 2, 8, 0.06f, 0.0f, "a negative border"},
	    {"xiconsize wide", 2, 8, 0.06f, 0.003f, "not a number keeps the width"},
	    {"xiconsize 0.001", 2, 8, 0.01f, 0.003f, "a tiny icon"},
	    {"XICONS 4\nyicons 3 // three rows", 4, 3, 0.06f, 0.003f, "keys in capitals and a comment"},
	    {"xicons 1000000\nyicons 1000000", 50, 2, 0.06f, 0.003f, "a huge grid is capped"},
	    {"yicons 50000", 2, 50, 0.06f, 0.003f, "many rows are capped too"},
	    {"xiconsize nan", 2, 8, 0.06f, 0.003f, "not finite"},
	    {"xicons", 2, 8, 0.06f, 0.003f, "a key without a value"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Starts from the built-in values, so that no field keeps what an earlier case loaded.
		menu.LoadDefaults();
		menu.LoadConfig(c.text);
		EXPECT_EQ(menu.xIcons, c.xIcons);
		EXPECT_EQ(menu.yIcons, c.yIcons);
		EXPECT_LE(menu.iconsPerPage, CGuiHandler::MaxIconsPerPage);
		EXPECT_FLOAT_EQ(menu.xIconSize, c.xIconSize);
		EXPECT_FLOAT_EQ(menu.iconBorder, c.iconBorder);
	}
}

// The page number stands midway between the two page slots if they are neighbours, or in the dead
// slot if there is one. Otherwise its position is (-1, -1).
TEST_F(GuiHandlerTest, PageSlotsAndThePageNumber)
{
	struct Case {
		const char* text;
		int prev;
		int next;
		int dead;
		// The two slots whose centres are averaged. The same slot twice means its own centre, and
		// -1 means that no number is shown.
		int pageNumberSlotA;
		int pageNumberSlotB;
		const char* why;
	};
	const Case cases[] = {
	    {"prevpageslot none\nnextpageslot none", -1, -1, -1, -1, -1, "no page slots, no number"},
	    {"nextpageslot a0\nprevpageslot B0", 2, 0, -1, 2, 0, "neighbours a row apart"},
	    {"nextpageslot a0\nprevpageslot c1", 5, 0, -1, -1, -1, "not neighbours"},
	    {"deadiconslot h0", 14, 15, 14, 14, 14, "the dead slot holds the number"},
	    {"prevpageslot z9", -1, 15, -1, -1, -1, "an invalid slot"},
	    {"prevpageslot AUTO", 14, 15, -1, 14, 15, "auto in capitals"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		menu.LoadDefaults();
		menu.LoadConfig(c.text);
		EXPECT_EQ(menu.prevPageSlot, c.prev);
		EXPECT_EQ(menu.nextPageSlot, c.next);
		EXPECT_EQ(menu.deadIconSlot, c.dead);
		if (c.pageNumberSlotA < 0) {
			EXPECT_EQ(menu.pageNumberPos, (std::pair{-1.0f, -1.0f}));
			continue;
		}
		// The centre of a slot is where a one-command page puts that slot's icon.
		const auto centre = [&](int slot) {
			// The column is the slot modulo xIcons and the row the slot divided by it. Slot 5 of a
			// grid two wide is column 1, row 2. Columns count from the box's left edge and rows
			// from its top.
			const float x = menu.buttonBox.x1 + menu.frameBorder + menu.iconBorder + menu.xIconSize / 2 +
			                static_cast<float>(slot % menu.xIcons) * menu.xIconStep;
			const float y = menu.buttonBox.y2 - (menu.frameBorder + menu.iconBorder + menu.yIconSize / 2 +
			                                     static_cast<float>(slot / menu.xIcons) * menu.yIconStep);
			return std::pair{x, y};
		};
		const auto a = centre(c.pageNumberSlotA);
		const auto b = centre(c.pageNumberSlotB);
		EXPECT_NEAR(menu.pageNumberPos.first, (a.first + b.first) / 2, Eps);
		EXPECT_NEAR(menu.pageNumberPos.second, (a.second + b.second) / 2, Eps);
	}
	// A later load does not keep the slots of an earlier one.
	menu.LoadConfig("");
	// Loading empty text without LoadDefaults still brings back the automatic slots and drops the
	// dead one.
	EXPECT_EQ(menu.prevPageSlot, 14);
	EXPECT_EQ(menu.deadIconSlot, -1);
}

// A slot is a row letter in either case followed by a column number, so b1 is 1 * 2 + 1 = 3. The
// number may have a space or a plus sign before it, but it must lie inside the grid.
TEST_F(GuiHandlerTest, SlotsAndFillOrders)
{
	struct SlotCase {
		const char* text;
		int slot;
	};
	const SlotCase slots[] = {{"a0", 0},  {"A1", 1},   {"h1", 15}, {"b 1", 3}, {"b+1", 3}, {"i0", -1},
	                          {"a2", -1}, {"a-1", -1}, {"a", -1},  {"0a", -1}, {"", -1}};
	for (const SlotCase& c : slots) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(menu.ParseIconSlot(c.text), c.slot);
	}

	std::vector<int> identity(16);
	for (int i = 0; i < 16; ++i)
		identity[static_cast<size_t>(i)] = i;
	const std::string reversed = "h1 h0 g1 g0 f1 f0 e1 e0 d1 d0 c1 c0 b1 b0 a1 a0";
	// A valid order names the 16 slots once each; its first entry, h1, is slot 15.
	menu.ParseFillOrder(reversed);
	ASSERT_EQ(menu.iconFillOrder.size(), 16u);
	EXPECT_EQ(menu.iconFillOrder.front(), 15);
	EXPECT_EQ(menu.iconFillOrder.back(), 0);
	// A repeated slot, a list one short and an unknown slot. Any of these discards the whole order
	// and restores the plain one, with no partial result.
	for (const std::string& bad : {std::string("h1 h1 g1 g0 f1 f0 e1 e0 d1 d0 c1 c0 b1 b0 a1 a0"), reversed.substr(3),
	                               std::string("h1 h0 g1 g0 f1 f0 e1 e0 d1 d0 c1 c0 b1 b0 a1 x0")}) {
		SCOPED_TRACE(bad);
		menu.ParseFillOrder(bad);
		EXPECT_EQ(menu.iconFillOrder, identity);
	}
}

// Two of the 16 slots go to the page arrows, which leaves 14 commands a page. The 20 visible
// commands therefore need two pages, or 32 icons.
TEST_F(GuiHandlerTest, CommandsSplitIntoPagesAroundThePageIcons)
{
	peers.offered.commands = Descs(20);
	peers.offered.commands.insert(peers.offered.commands.begin() + 3, Desc(999, true));
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.iconsCount, 32);
	EXPECT_EQ(menu.maxPage, 1);
	// 20 visible commands, then the two page entries, then the hidden one. It was offered at index
	// 3, so the layout has to move it to the end.
	ASSERT_EQ(menu.commands.size(), 23u);
	EXPECT_EQ(menu.commands[20].type, SCommandDescription::PREV);
	EXPECT_EQ(menu.commands[20].action, "prevmenu");
	EXPECT_EQ(menu.commands[21].type, SCommandDescription::NEXT);
	EXPECT_EQ(menu.commands[21].tooltip, "Next menu");
	EXPECT_EQ(menu.commands[22].id, 999) << "hidden commands come last, without an icon";
	EXPECT_EQ(menu.icons[14].commandsID, 20);
	EXPECT_EQ(menu.icons[15].commandsID, 21);
	// Icon 16 is the first slot of the second page and continues with command 14. The last
	// command, 19, lands on icon 21.
	EXPECT_EQ(menu.icons[16].commandsID, 14);
	EXPECT_EQ(menu.icons[21].commandsID, 19);
	EXPECT_EQ(menu.icons[22].commandsID, -1);
	// An unused icon gets a rectangle outside the view, so that no pointer position can hit it.
	EXPECT_EQ(menu.icons[22].selection, (TRectangle<float>{-1.0f, -1.0f, -1.0f, -1.0f}));
	// Slot 14 of the second page: 16 + 14. The pages share one pair of page entries.
	EXPECT_EQ(menu.icons[30].commandsID, 20);
	for (const CGuiHandler::IconInfo& icon : menu.icons)
		EXPECT_NE(icon.commandsID, 22) << "no icon shows a hidden command";

	// Exactly one page's worth: no page entries are added, and the arrow slots stay blank.
	peers.offered.commands = Descs(14);
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.iconsCount, 16);
	EXPECT_EQ(menu.maxPage, 0);
	EXPECT_EQ(menu.commands.size(), 14u);
	EXPECT_EQ(menu.icons[14].commandsID, -1);
	EXPECT_EQ(menu.icons[15].commandsID, -1);
	EXPECT_EQ(menu.icons[14].selection.x1, -1.0f);

	peers.offered.commands.clear();
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.iconsCount, 0);
	EXPECT_EQ(menu.maxPage, 0);
}

// The order lists slots by preference, so the first command goes to b1, slot 3, and the second to
// a0, slot 0.
TEST_F(GuiHandlerTest, FillOrderDecidesWhichSlotGetsTheFirstCommand)
{
	menu.LoadConfig("fillorder b1 a0 a1 b0 c0 c1 d0 d1 e0 e1 f0 f1 g0 g1 h0 h1\nselectgaps 0");
	peers.offered.commands = Descs(2);
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.icons[3].commandsID, 0);
	EXPECT_EQ(menu.icons[0].commandsID, 1);
	const CGuiHandler::IconInfo& icon = menu.icons[3];
	// How far the click area reaches beyond the picture. Both x1 and y2 shrink by it, because y2
	// is the lower edge and y grows upwards.
	const float g = menu.iconBorder + 0.0005f;
	EXPECT_NEAR(icon.selection.x1, icon.visual.x1 - g, Eps) << "without select gaps the gap takes the click";
	EXPECT_NEAR(icon.selection.y2, icon.visual.y2 - g, Eps);
}

// The conversion goes by id as well as type: command 21 has the same type as 20 but must stay as
// it is. The list is changed in place.
TEST_F(GuiHandlerTest, AttackCommandsAreConverted)
{
	SCommandDescription attack = Desc(20);
	attack.type = SCommandDescription::ICON_UNIT_OR_MAP;
	struct Case {
		const char* config;
		int type;
	};
	const Case cases[] = {
	    {"", SCommandDescription::ICON_UNIT_OR_AREA},
	    {"attackrect 1", SCommandDescription::ICON_UNIT_OR_RECTANGLE},
	    {"newattackmode 0", SCommandDescription::ICON_UNIT_OR_MAP},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.config);
		menu.LoadDefaults();
		menu.LoadConfig(c.config);
		std::vector<SCommandDescription> list = {attack, Desc(21)};
		list[1].type = SCommandDescription::ICON_UNIT_OR_MAP;
		menu.ConvertCommands(list);
		EXPECT_EQ(list[0].type, c.type);
		EXPECT_EQ(list[1].type, SCommandDescription::ICON_UNIT_OR_MAP);
	}
}

// Indices change when the offered commands do, so the armed command has to be found again by its
// identity.
TEST_F(GuiHandlerTest, ReLayoutKeepsTheArmedCommandAndItsPage)
{
	peers.offered.commands = Descs(20);
	menu.LayoutIcons(false);
	menu.activePage = 1;
	// Descs numbers its commands from 100, so index 16 is id 116. With 14 commands a page it lies
	// on the second one.
	menu.SetActiveCommandIndex(16);
	ASSERT_EQ(menu.FindInCommandPage(), 1);
	// The same commands in another order: the armed one moves to another index.
	std::rotate(peers.offered.commands.begin(), peers.offered.commands.begin() + 1, peers.offered.commands.end());
	// Drops the record of the first arming, so that the check below sees the changes of this
	// layout alone.
	peers.activeChanges.clear();
	menu.LayoutIcons(true);
	ASSERT_GE(menu.inCommand, 0);
	EXPECT_EQ(menu.commands[static_cast<size_t>(menu.inCommand)].id, 116);
	EXPECT_EQ(menu.inCommand, 15);
	EXPECT_EQ(menu.activePage, 1);
	// The layout disarms first and arms the command again at its new index, so the peers see -1
	// and then the id.
	EXPECT_EQ(peers.activeChanges, (std::vector<int>{-1, 116}));

	// Armed while another page shows: the page stays, the command is re-armed.
	menu.activePage = 0;
	peers.offered.commandPage = 0;
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.activePage, 0);
	EXPECT_EQ(menu.commands[static_cast<size_t>(menu.inCommand)].id, 116);

	// A remembered default command of a right press is kept as the default, not armed.
	menu.SetActiveCommandIndex(-1);
	// After the rotation index 2 holds id 103, which is what must still be remembered at the end.
	menu.defaultCmdMemory = 2;
	peers.rightPress = true;
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.inCommand, -1);
	ASSERT_GE(menu.defaultCmdMemory, 0);
	EXPECT_EQ(menu.commands[static_cast<size_t>(menu.defaultCmdMemory)].id, 103);
}

// A forced layout takes the page the selection asks for. 40 commands at 14 a page need three
// pages, so the last is page 2, and asking for 1000 ends there. With fewer commands the active
// page has to come down too.
TEST_F(GuiHandlerTest, ForcedLayoutTakesTheSelectionsPage)
{
	peers.offered.commands = Descs(40);
	peers.offered.commandPage = 1;
	menu.LayoutIcons(true);
	EXPECT_EQ(menu.maxPage, 2);
	EXPECT_EQ(menu.activePage, 1);
	peers.offered.commandPage = 1000;
	menu.LayoutIcons(true);
	EXPECT_EQ(menu.activePage, 2) << "clamped to the last page";
	peers.offered.commands = Descs(3);
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.activePage, 0);
}

// Lua answers with edits by index and with pairs of icon slot and command index. Removal comes
// first, so the later indices count in the shortened list: renaming index 1 hits id 102, not 101.
// Bad indices are logged and skipped, and the rest still applies.
TEST_F(GuiHandlerTest, LuaLayoutPlacesButtonsAndEditsCommands)
{
	peers.luaExists = true;
	peers.offered.commands = Descs(3);
	// A reference, so the edits below reach the next layout without being stored again.
	SLuaMenuLayout& answer = peers.luaAnswer;
	answer.xIcons = 3;
	answer.yIcons = 2;
	answer.removeCmds = {1, 99};
	answer.customCmds = {Desc(500)};
	answer.onlyTextureCmds = {0, -4};
	answer.reNamedCmds = {{1, "renamed"}, {50, "bad"}};
	// Slot 0 shows the previous-page entry and slot 7 the first command. Slot 8 names a missing
	// command, yet it still counts towards the number of pages.
	answer.buttonList = {{0, 2}, {7, 0}, {8, 77}};
	answer.menuName = "Lua menu";
	CLogCapture log;
	menu.LayoutIcons(false);

	ASSERT_EQ(peers.luaGiven.size(), 5u) << "the commands with the page entries";
	EXPECT_EQ(peers.luaGiven[3].type, SCommandDescription::PREV);
	// Left: cmd100, cmd102, prev, next, then the custom one.
	ASSERT_EQ(menu.commands.size(), 5u);
	EXPECT_EQ(menu.commands[1].id, 102);
	EXPECT_EQ(menu.commands[1].name, "renamed");
	EXPECT_TRUE(menu.commands[0].onlyTexture);
	EXPECT_EQ(menu.commands[4].id, 500);
	EXPECT_FALSE(menu.commands[2].hidden);
	EXPECT_FALSE(menu.commands[0].hidden);
	EXPECT_TRUE(menu.commands[1].hidden) << "no button shows it";
	EXPECT_EQ(menu.iconsPerPage, 6);
	// Six icons a page and a farthest button in slot 8 make two pages, so 12 icons.
	EXPECT_EQ(menu.iconsCount, 12);
	EXPECT_EQ(menu.maxPage, 1);
	EXPECT_EQ(menu.icons[0].commandsID, 2);
	EXPECT_EQ(menu.icons[7].commandsID, 0);
	EXPECT_EQ(menu.icons[8].commandsID, -1) << "a button naming no command";
	EXPECT_EQ(menu.xIcons, 3);
	EXPECT_EQ(menu.menuName, "Lua menu");
	// Slots restart on each page: 7 - 6 = 1 is the second column, so x is 0.006 + 0.066 = 0.072.
	EXPECT_NEAR(menu.icons[7].visual.x1, 0.072f, Eps) << "slot 1 of the second page";
	const std::string logged = log.AllText();
	for (const char* expected : {"[GUIHandler::LayoutCustomIcons] skipping bad removeCmd (99)",
	                             "[GUIHandler::LayoutCustomIcons] skipping bad onlyTexture (-4)",
	                             "[GUIHandler::LayoutCustomIcons] skipping bad reNamed (50)"})
		EXPECT_NE(logged.find(expected), std::string::npos) << expected;

	answer.buttonList.clear();
	menu.LayoutIcons(false);
	EXPECT_EQ(menu.iconsCount, 0);
	// Without buttons there is no page at all, unlike the built-in layout, which reports page 0
	// for an empty list.
	EXPECT_EQ(menu.maxPage, -1);
	EXPECT_EQ(menu.activePage, -1);
}

// A refused answer frees the Lua interface and lays the menu out the built-in way. Inside a
// call-in the interface cannot be freed while it is running, so it stays and the menu is left
// empty.
TEST_F(GuiHandlerTest, BadLuaLayoutsFallBackToTheBuiltInOne)
{
	struct Case {
		int xIcons;
		int yIcons;
		int farthestButton;
		bool inCallIn;
		const char* why;
	};
	const Case cases[] = {
	    {1, 8, 0, false, "one column"},
	    {2, 1, 0, false, "one row"},
	    {1000, 1000, 0, false, "a grid beyond any screen"},
	    {2, 8, 2000000000, false, "a button far beyond any page"},
	    {1, 8, 0, true, "refused inside a call-in: the menu stays empty"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Restored for each case, because the fallback of the case before cleared it.
		peers.luaExists = true;
		peers.luaInCallIn = c.inCallIn;
		peers.frees = 0;
		peers.offered.commands = Descs(3);
		peers.luaAnswer = SLuaMenuLayout();
		peers.luaAnswer.xIcons = c.xIcons;
		peers.luaAnswer.yIcons = c.yIcons;
		// The far slot fits an int, but a list of icons reaching that far would be enormous, so it
		// must be refused before anything is sized by it.
		peers.luaAnswer.buttonList = {{c.farthestButton, 0}};
		CLogCapture log;
		menu.LayoutIcons(false);
		const std::string logged = log.AllText();
		EXPECT_NE(logged.find("[GUIHandler::LayoutCustomIcons] bad xIcons or yIcons"), std::string::npos);
		if (c.inCallIn) {
			EXPECT_TRUE(peers.luaExists);
			EXPECT_TRUE(menu.commands.empty());
			EXPECT_NE(logged.find("[GUIHandler] can not load default GUI from a LuaUI callin"), std::string::npos);
			continue;
		}
		EXPECT_EQ(peers.frees, 1);
		EXPECT_FALSE(peers.luaExists);
		EXPECT_EQ(menu.xIcons, 2);
		EXPECT_EQ(menu.commands.size(), 3u);
		EXPECT_EQ(menu.icons[0].commandsID, 0);
	}
}

// Outside a call-in a switch happens at once and the result tells whether it did. Inside one it is
// queued and reported as done, while the interface stays as it was.
TEST_F(GuiHandlerTest, LuaUISwitching)
{
	peers.luaLayout = false;
	CLogCapture log;
	EXPECT_FALSE(menu.DisableLuaUI(true));
	peers.reloadSucceeds = false;
	EXPECT_FALSE(menu.EnableLuaUI(true));
	peers.reloadSucceeds = true;
	EXPECT_TRUE(menu.EnableLuaUI(true));
	EXPECT_TRUE(peers.luaExists);
	EXPECT_FALSE(menu.EnableLuaUI(true));
	peers.luaInCallIn = true;
	EXPECT_TRUE(menu.EnableLuaUI(false));
	EXPECT_TRUE(menu.DisableLuaUI(true));
	// The enabling request was queued as 0 and the disabling one as 1, in call order.
	EXPECT_EQ(peers.queued, (std::vector<int>{0, 1}));
	peers.luaInCallIn = false;
	EXPECT_TRUE(menu.DisableLuaUI(true));
	EXPECT_FALSE(peers.luaExists);
	// The lines follow the calls: a needless disable, a reload that fails, one that succeeds, and
	// a needless enable. The queued requests and the final disable log nothing.
	EXPECT_EQ(log.AllText(), "Warning: [GUIHandler] LuaUI is already disabled\n"
	                         "[GUIHandler] Reloading LuaUI/RmlGui\n"
	                         "Warning: [GUIHandler] loading LuaUI failed; using default config\n"
	                         "[GUIHandler] Reloading LuaUI/RmlGui\n"
	                         "Warning: [GUIHandler] LuaUI is already enabled\n");
}

// Arming a build command looks up the unit def under its negated id, and a def that extracts metal
// turns the metal view on. Arming another command or disarming turns it off again.
TEST_F(GuiHandlerTest, AutoShowMetalFollowsExtractorBuilds)
{
	menu.autoShowMetal = true;
	UnitDef mine;
	mine.id = 7;
	mine.extractsMetal = 0.002f;
	UnitDef plant;
	plant.id = 8;
	peers.unitDefs = {{7, &mine}, {8, &plant}};
	SCommandDescription extractor = Desc(-7);
	extractor.type = SCommandDescription::ICON_BUILDING;
	SCommandDescription other = Desc(-8);
	other.type = SCommandDescription::ICON_BUILDING;
	peers.offered.commands = {extractor, other};
	menu.LayoutIcons(false);
	menu.SetActiveCommandIndex(0);
	EXPECT_TRUE(peers.metal);
	menu.SetActiveCommandIndex(1);
	EXPECT_FALSE(peers.metal);
	menu.SetActiveCommandIndex(0);
	menu.SetActiveCommandIndex(-1);
	EXPECT_FALSE(peers.metal);
	// With the setting off, arming the same extractor must leave the view alone.
	menu.autoShowMetal = false;
	menu.SetActiveCommandIndex(0);
	EXPECT_FALSE(peers.metal);
}
} // namespace
