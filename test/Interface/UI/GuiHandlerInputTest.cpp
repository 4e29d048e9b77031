/*
 * Drives the command menu with clicks, keys and text actions and checks what it arms, which orders
 * it queues and what it reports back, with fake peers in place of the game. A test first offers
 * command descriptions and has them laid out, since the menu's icons and its own command list come
 * from that step. Input then either arms a command, held as an index into that list, or appends an
 * order to the menu's queue, which a later update hands to the peers. Expected values therefore
 * mix two numberings: indices for what is armed, command ids for what is ordered.
 */
#include "Interface/UI/GuiHandler.h"

#include "FakeGuiHandlerPeers.h"
#include "Records/Keys/KeyInput.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using GuiTest::Desc;

// Holds one menu over one set of fake peers, built anew for each test. Tests reach into the menu's
// state directly, both to set up a situation and to check the result.
class GuiHandlerInputTest : public ::testing::Test {
protected:
	// The modifier state belongs to KeyInput and outlives the fixture, so it is cleared on both
	// sides of a test. A Shift left down would change the options of the next test's orders.
	void SetUp() override { KeyInput::SetKeyModState(0x0FC3, false); }
	void TearDown() override { KeyInput::SetKeyModState(0x0FC3, false); }

	/// Lays the commands out; icon i sits in slot i.
	void Offer(std::vector<SCommandDescription> list)
	{
		// The menu works on its own copy of these descriptions. A test that edits menu.commands
		// must do so after this call, because another layout rebuilds the copy from what the peers
		// offer.
		peers.offered.commands = std::move(list);
		menu.LayoutIcons(false);
	}
	/// The pixel at the centre of slot 0 (the view is 1000 by 1000 pixels), then of slot 1.
	static constexpr int Slot0X = 36, Slot1X = 102, SlotY = 327;

	// Must stay declared before the menu, which is constructed from it and has to be destroyed
	// first.
	GuiTest::CFakePeers peers;
	CGuiHandler menu{peers};
};

TEST_F(GuiHandlerInputTest, HitTestsFollowTheShownPage)
{
	// Twenty commands do not fit on one page. A page has 16 slots, two of them taken by the
	// page-turning icons, which leaves 14 commands.
	std::vector<SCommandDescription> list;
	for (int i = 0; i < 20; ++i)
		list.push_back(Desc(100 + i));
	Offer(list);
	EXPECT_EQ(menu.IconAtPos(Slot0X, SlotY), 0);
	EXPECT_EQ(menu.IconAtPos(Slot1X, SlotY), 1);
	EXPECT_EQ(menu.IconAtPos(3, SlotY), -1) << "in the frame, not on an icon";
	EXPECT_EQ(menu.IconAtPos(900, 900), -1);
	// The frame counts as the menu even between icons, so this holds at a point where IconAtPos
	// finds nothing.
	EXPECT_TRUE(menu.IsAbove(3, SlotY));
	EXPECT_FALSE(menu.IsAbove(900, 900));
	menu.activePage = 1;
	// Icon numbers run on across pages and include the page-turning icons, while command numbers
	// skip them. Slot 0 of page 1 is thus icon 16 but command 14.
	EXPECT_EQ(menu.IconAtPos(Slot0X, SlotY), 16);
	EXPECT_EQ(menu.GetIconPosCommand(0), 14);
	menu.selectThrough = true;
	EXPECT_FALSE(menu.IsAbove(3, SlotY)) << "clicks between icons fall through";
	EXPECT_TRUE(menu.IsAbove(Slot0X, SlotY));
	peers.view = {0, 0, 0, 0};
	EXPECT_EQ(menu.IconAtPos(Slot0X, SlotY), -1) << "a view without size";
}

TEST_F(GuiHandlerInputTest, EscapeDisarmsOrPassesTheKeyOn)
{
	Offer({Desc(10, false, SCommandDescription::ICON_MAP)});
	EXPECT_FALSE(menu.KeyPressed(27, 0, false)) << "nothing armed";
	menu.SetActiveCommand(0, false);
	ASSERT_EQ(menu.inCommand, 0);
	EXPECT_TRUE(menu.KeyPressed(27, 0, false));
	EXPECT_EQ(menu.inCommand, -1);
	// A press in progress is enough for Escape to be taken, even with no command armed. The key
	// cancels the press.
	menu.activeMousePress = true;
	EXPECT_TRUE(menu.KeyPressed(27, 0, false));
	EXPECT_FALSE(menu.activeMousePress);
}

TEST_F(GuiHandlerInputTest, RightClickOnTheMapGivesTheDefaultCommand)
{
	// The wanted command sits at index 1, so its index and its id 10 cannot be mistaken for each
	// other in the checks below.
	Offer({Desc(5), Desc(10, false, SCommandDescription::ICON_MAP)});
	peers.defaultCmd = 10;
	peers.selection = true;
	EXPECT_TRUE(menu.MousePress(500, 600, 3));
	EXPECT_EQ(menu.defaultCmdMemory, 1);
	EXPECT_EQ(menu.inCommand, -1);
	menu.MouseRelease(500, 600, 3);
	ASSERT_EQ(menu.commandsToGive.size(), 1u);
	const Command& c = menu.commandsToGive[0].first;
	EXPECT_EQ(c.GetID(), 10);
	EXPECT_EQ(c.GetOpts(), RIGHT_MOUSE_KEY);
	EXPECT_EQ(c.GetPos(0), float3(0.0f, 0.0f, 0.0f));
	// The peers are told command ids, with -1 for none. The default is remembered at the press and
	// armed just for the release, which is why inCommand was still -1 in between.
	EXPECT_EQ(peers.activeChanges, (std::vector<int>{10, -1})) << "armed for the release, then disarmed";
	EXPECT_EQ(menu.defaultCmdMemory, -1);

	// A left press over the map with nothing armed is not the menu's.
	EXPECT_FALSE(menu.MousePress(500, 600, 1));
}

TEST_F(GuiHandlerInputTest, ARightClickWithABuildingArmedCancelsItAndGivesNothing)
{
	Offer({Desc(-3, false, SCommandDescription::ICON_BUILDING), Desc(10, false, SCommandDescription::ICON_MAP)});
	peers.defaultCmd = 10;
	peers.selection = true;
	// A right click with nothing armed first: its remembered default must not outlive it.
	EXPECT_TRUE(menu.MousePress(500, 600, 3));
	menu.MouseRelease(500, 600, 3);
	// Drops the first click's move, so that the final check sees what the second click gives.
	menu.commandsToGive.clear();

	menu.SetActiveCommand(0, false);
	ASSERT_EQ(menu.inCommand, 0);
	EXPECT_TRUE(menu.MousePress(500, 600, 3)) << "the armed command's press";
	// Laying out again in mid-click must not turn the release into an order. Command 10 is still
	// the default here, so a leftover index would send a move.
	menu.LayoutIcons(false);
	menu.MouseRelease(500, 600, 3);
	EXPECT_EQ(menu.inCommand, -1) << "the building is no longer armed";
	EXPECT_TRUE(menu.commandsToGive.empty()) << "no move that would replace the builder's queue";
}

// With the interface hidden nothing on the screen takes the pointer: the command comes
// from what the camera's ray meets, whatever receiver or minimap would be there.
TEST_F(GuiHandlerInputTest, TheHiddenInterfacePicksTheDefaultCommandAlongTheRay)
{
	Offer({Desc(5), Desc(10, false, SCommandDescription::ICON_MAP)});
	peers.defaultCmd = 10;
	peers.selection = true;
	peers.guiHidden = true;
	peers.mapEdge = 100.0f;
	const float3 down(0.0f, -1.0f, 0.0f);
	// From the camera this ray meets the ground past the edge at 100, while the straight one lands
	// inside the map.
	const float3 aslant = float3(1.0f, -1.0f, 0.0f).Normalize();
	// The asked pair is the unit and feature the default command was requested for: {-1, -1} means
	// asked with neither, {-2, -2} means never asked. The last two rows share one ray. The map's
	// edge rules out bare ground, but a unit out there is still a valid target.
	const struct {
		const char* what;
		SRayPick pick;
		SMiniMapPoint miniMap;
		bool otherReceiver;
		float3 dir;
		int expected;
		std::pair<int, int> asked;
	} cases[] = {
	    {"the ground inside the map", {}, {}, false, down, 1, {-1, -1}},
	    {"a unit on the ray", {400.0f, 3, -1}, {}, false, down, 1, {3, -1}},
	    {"a feature on the ray", {400.0f, -1, 9}, {}, false, down, 1, {-1, 9}},
	    {"a receiver where the pointer is", {400.0f, 3, -1}, {}, true, down, 1, {3, -1}},
	    {"the minimap in full proxy where the pointer is", {400.0f, 3, -1}, {true, true, 7}, false, down, 1, {3, -1}},
	    {"the ground beyond the map's edge", {}, {}, false, aslant, -1, {-2, -2}},
	    {"a unit beyond the map's edge", {2000.0f, 4, -1}, {}, false, aslant, 1, {4, -1}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		peers.pick = c.pick;
		peers.miniMap = c.miniMap;
		peers.otherReceiver = c.otherReceiver;
		// A value no real query produces, so an untouched pair proves that the peers were not
		// asked.
		peers.lastDefaultQuery = {-2, -2};
		EXPECT_EQ(menu.GetDefaultCommand(20, 20, peers.cameraPos, c.dir), c.expected);
		EXPECT_EQ(peers.lastDefaultQuery, c.asked);
	}
	// The same pick as in the receiver row above, now with the interface shown: the receiver
	// blocks the pointer and the unit behind it no longer counts.
	peers.guiHidden = false;
	peers.pick = {400.0f, 3, -1};
	peers.otherReceiver = true;
	EXPECT_EQ(menu.GetDefaultCommand(20, 20, peers.cameraPos, down), -1) << "shown, the receiver takes it";
}

TEST_F(GuiHandlerInputTest, ARightClickOnTheMiniMapOrdersAtItsMapPoint)
{
	Offer({Desc(5), Desc(10, false, SCommandDescription::ICON_MAP)});
	peers.defaultCmd = 10;
	peers.selection = true;
	// The camera's ray through the minimap's corner of the view meets unit 3.
	peers.pick.unitID = 3;
	peers.pick.dist = 500.0f;
	// Unit 3 on the camera's ray is a decoy. In full proxy the minimap's own answer must win, even
	// when that answer is no unit; without it the ray decides and finds unit 3.
	const struct {
		const char* what;
		SMiniMapPoint miniMap;
		std::pair<int, int> asked;
	} cases[] = {
	    {"full proxy, no unit at its point", {true, true, -1}, {-1, -1}},
	    {"full proxy, a unit at its point", {true, true, 7}, {7, -1}},
	    {"no full proxy: along the ray", {true, false, -1}, {3, -1}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		peers.miniMap = c.miniMap;
		EXPECT_EQ(menu.GetDefaultCommand(20, 20, peers.cameraPos, peers.pointerDir), 1);
		EXPECT_EQ(peers.lastDefaultQuery, c.asked);
	}
	peers.otherReceiver = true;
	peers.miniMap = {};
	EXPECT_EQ(menu.GetDefaultCommand(20, 20, peers.cameraPos, peers.pointerDir), -1) << "another receiver";
	peers.otherReceiver = false;

	// The minimap passes the click on with the button negated and a ray straight down
	// from its map point; the move goes there.
	peers.pick = {};
	peers.miniMap = {true, true, -1};
	EXPECT_TRUE(menu.MousePress(20, 20, -3));
	EXPECT_EQ(menu.defaultCmdMemory, 1);
	// The ray given here replaces the camera's. From (300, 200, 400) straight down it meets the
	// ground at (300, 0, 400), the position expected in the order.
	menu.MouseRelease(20, 20, -3, float3(300.0f, 200.0f, 400.0f), float3(0.0f, -1.0f, 0.0f));
	ASSERT_EQ(menu.commandsToGive.size(), 1u);
	const Command& c = menu.commandsToGive[0].first;
	EXPECT_EQ(c.GetID(), 10);
	EXPECT_EQ(c.GetPos(0), float3(300.0f, 0.0f, 400.0f));
}

TEST_F(GuiHandlerInputTest, IconClicksArmOrGiveAndOtherIconsCountAsOffTheMenu)
{
	Offer({Desc(10, false, SCommandDescription::ICON_MAP), Desc(5)});
	EXPECT_TRUE(menu.MousePress(Slot0X, SlotY, 1));
	menu.MouseRelease(Slot0X, SlotY, 1);
	EXPECT_EQ(menu.inCommand, 0) << "a map command is armed";

	// Disarms the map command first, since with one armed a click can become an order for it, as
	// the third part of this test shows.
	menu.SetActiveCommandIndex(-1);
	EXPECT_TRUE(menu.MousePress(Slot1X, SlotY, 1));
	menu.MouseRelease(Slot1X, SlotY, 1);
	ASSERT_EQ(menu.commandsToGive.size(), 1u) << "a plain command is given at once";
	EXPECT_EQ(menu.commandsToGive[0].first.GetID(), 5);

	// Armed, pressed on one icon and released on another: an order for the armed command.
	menu.commandsToGive.clear();
	menu.SetActiveCommand(0, false);
	EXPECT_TRUE(menu.MousePress(Slot1X, SlotY, 1));
	// No ray is passed to the release, so the camera's is used. It looks straight down from (30,
	// 500, 40), which puts the order at (30, 0, 40).
	peers.cameraPos = {30.0f, 500.0f, 40.0f};
	menu.MouseRelease(Slot0X, SlotY, 1);
	ASSERT_EQ(menu.commandsToGive.size(), 1u);
	EXPECT_EQ(menu.commandsToGive[0].first.GetID(), 10);
	EXPECT_EQ(menu.commandsToGive[0].first.GetPos(0), float3(30.0f, 0.0f, 40.0f));
	EXPECT_EQ(menu.inCommand, -1);

	// A release without an accepted press does nothing.
	menu.commandsToGive.clear();
	menu.MouseRelease(Slot1X, SlotY, 1);
	EXPECT_TRUE(menu.commandsToGive.empty());
}

TEST_F(GuiHandlerInputTest, FailedOrdersPlayTheSoundAndStayArmed)
{
	// This command needs a unit as its target and none lies under the pointer, so no order can be
	// built. The command stays armed, and the next click can try again.
	Offer({Desc(25, false, SCommandDescription::ICON_UNIT)});
	menu.SetActiveCommand(0, false);
	EXPECT_TRUE(menu.MousePress(500, 600, 1));
	menu.MouseRelease(500, 600, 1);
	EXPECT_EQ(peers.failedSounds, 1);
	EXPECT_EQ(menu.inCommand, 0);
	EXPECT_TRUE(menu.commandsToGive.empty());
}

TEST_F(GuiHandlerInputTest, QueuedClicksKeepTheCommandUntilShiftGoesUp)
{
	Offer({Desc(10, false, SCommandDescription::ICON_MAP)});
	menu.SetActiveCommand(0, false);
	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	menu.MousePress(500, 600, 1);
	menu.MouseRelease(500, 600, 1);
	EXPECT_EQ(menu.inCommand, 0);
	// Records that the command stays armed because of Shift. While the key is down an update
	// leaves it alone; the first update after its release disarms it.
	EXPECT_TRUE(menu.needShift);
	EXPECT_EQ(menu.commandsToGive[0].first.GetOpts(), SHIFT_KEY);
	menu.Update();
	EXPECT_EQ(menu.inCommand, 0);
	KeyInput::SetKeyModState(KeyInput::ShiftMask, false);
	menu.Update();
	EXPECT_EQ(menu.inCommand, -1);
	EXPECT_FALSE(menu.needShift);
	// Two updates ran but one order arrived, so the first update emptied the queue and the second
	// did not give it again.
	ASSERT_EQ(peers.given.size(), 1u) << "the update gave the order";
}

TEST_F(GuiHandlerInputTest, OneHotkeyWalksThroughItsCommands)
{
	Offer({Desc(10, false, SCommandDescription::ICON_MAP), Desc(16, false, SCommandDescription::ICON_MAP),
	       Desc(15, false, SCommandDescription::ICON_MAP)});
	menu.commands[0].action = "move";
	menu.commands[1].action = "fight";
	menu.commands[2].action = "patrol";
	// All three actions are bound to whichever key is pressed. Each press of the same key goes on
	// from the action that armed the last command, and the fourth wraps to the first.
	peers.actions = {Action("move"), Action("fight"), Action("patrol")};
	const std::vector<int> expected = {0, 1, 2, 0};
	for (size_t press = 0; press < expected.size(); ++press) {
		SCOPED_TRACE(press);
		EXPECT_TRUE(menu.KeyPressed('x', 0, false));
		EXPECT_EQ(menu.inCommand, expected[press]);
		EXPECT_EQ(menu.curKeyCommand, expected[press]) << "the action that armed it";
	}
	// Command 0 is armed at this point, so carrying on the walk would arm 1. Getting 0 again shows
	// that a different key starts over.
	EXPECT_TRUE(menu.KeyPressed('y', 0, false));
	EXPECT_EQ(menu.inCommand, 0) << "another key starts at the first action";
	peers.actions.clear();
	EXPECT_FALSE(menu.KeyPressed('z', 0, false));
}

TEST_F(GuiHandlerInputTest, BuildKeyArgumentsChooseTheOptions)
{
	Offer({Desc(-5)});
	menu.commands[0].action = "buildunit_x";
	struct Case {
		const char* arg;
		uint8_t options;
	};
	// The amounts are sums of option bits: 5 sets 32, 20 sets 64 and 100 sets both, 96. A minus
	// sign adds 16, so -20 gives 16 + 64 = 80. An empty or unlisted amount still gives the order,
	// with no options.
	const Case cases[] = {{"+5", 32},  {"+20", 64},   {"+100", 96}, {"-1", 16}, {"-5", 48},
	                      {"-20", 80}, {"-100", 112}, {"", 0},      {"7", 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arg);
		menu.commandsToGive.clear();
		EXPECT_TRUE(menu.SetActiveCommand(Action(std::string("buildunit_x ") + c.arg), CKeySet(), 0));
		ASSERT_EQ(menu.commandsToGive.size(), 1u);
		EXPECT_EQ(menu.commandsToGive[0].first.GetOpts(), c.options);
	}
	EXPECT_FALSE(menu.SetActiveCommand(Action("nosuchaction"), CKeySet(), 0));
}

TEST_F(GuiHandlerInputTest, ModeCommandsCycleTheirCopy)
{
	SCommandDescription mode = Desc(85, false, SCommandDescription::ICON_MODE);
	// The first parameter is the current mode and the rest are the mode names, so the valid modes
	// here are 0 and 1. Stepping on from 1 reaches 2, which wraps to 0.
	mode.params = {"1", "Off", "On"};
	mode.action = "onoff";
	SCommandDescription broken = Desc(86, false, SCommandDescription::ICON_MODE);
	// A current mode with no names after it leaves nothing to cycle through, so the step must not
	// wrap by a count of zero.
	broken.params = {"0"};
	Offer({mode, broken});
	EXPECT_TRUE(menu.SetActiveCommand(0, false));
	EXPECT_EQ(menu.commands[0].params[0], "0") << "past the last mode wraps to the first";
	ASSERT_EQ(menu.commandsToGive.size(), 1u);
	EXPECT_EQ(menu.commandsToGive[0].first.GetParam(0), 0.0f);
	EXPECT_TRUE(menu.forceLayoutUpdate);
	// A number after the action picks the mode directly instead of stepping. A number past the
	// last mode, such as 9, selects mode 0.
	EXPECT_TRUE(menu.SetActiveCommand(Action("onoff 1"), CKeySet(), 0));
	EXPECT_EQ(menu.commands[0].params[0], "1");
	EXPECT_TRUE(menu.SetActiveCommand(Action("onoff 9"), CKeySet(), 0));
	EXPECT_EQ(menu.commands[0].params[0], "0") << "out of range";

	menu.commandsToGive.clear();
	EXPECT_TRUE(menu.SetActiveCommand(1, false)) << "no mode names: handled, nothing read";
	EXPECT_TRUE(menu.commandsToGive.empty());
}

TEST_F(GuiHandlerInputTest, PagesWrap)
{
	std::vector<SCommandDescription> list;
	for (int i = 0; i < 30; ++i)
		list.push_back(Desc(100 + i));
	Offer(list);
	// With 14 commands to a page, 30 commands fill pages 0 and 1 and leave two for page 2.
	ASSERT_EQ(menu.maxPage, 2);
	// The page-turning entries follow the offered commands: index 30 is the previous page and 31
	// the next. Going back from page 0 lands on page 2, and going on from there returns to 0.
	const int prev = static_cast<int>(list.size());
	EXPECT_TRUE(menu.SetActiveCommand(prev, false));
	EXPECT_EQ(menu.activePage, 2);
	EXPECT_TRUE(menu.SetActiveCommand(prev + 1, false));
	EXPECT_EQ(menu.activePage, 0);
	EXPECT_EQ(peers.commandPages.back(), 0);
	EXPECT_FALSE(menu.SetActiveCommand(1000, false));
}

TEST_F(GuiHandlerInputTest, BuildActionsTurnAndSpace)
{
	CLogCapture log;
	// Facings run from 0 to 3, so four steps come back to the start. The step down that follows
	// wraps from 0 to 3, and its capitals show that case is ignored.
	for (int i = 0; i < 4; ++i)
		EXPECT_TRUE(menu.ProcessBuildActions(Action("buildfacing inc")));
	EXPECT_EQ(menu.buildFacing, 0);
	EXPECT_TRUE(menu.ProcessBuildActions(Action("buildfacing DEC")));
	EXPECT_EQ(menu.buildFacing, 3);
	EXPECT_TRUE(menu.ProcessBuildActions(Action("buildfacing north")));
	EXPECT_EQ(menu.buildFacing, 2);
	// An unknown word is refused and leaves the facing as it was.
	EXPECT_FALSE(menu.ProcessBuildActions(Action("buildfacing sideways")));
	EXPECT_EQ(menu.buildFacing, 2);
	EXPECT_NE(log.AllText().find("Buildings set to face North\n"), std::string::npos);
	EXPECT_TRUE(menu.ProcessBuildActions(Action("buildspacing dec")));
	EXPECT_EQ(menu.buildSpacing, 0);
	EXPECT_TRUE(menu.ProcessBuildActions(Action("buildspacing inc")));
	EXPECT_EQ(menu.buildSpacing, 1);
	EXPECT_FALSE(menu.ProcessBuildActions(Action("buildspacing wide")));
}

TEST_F(GuiHandlerInputTest, LocalActions)
{
	EXPECT_FALSE(menu.ProcessLocalActions(Action("firstmenu"))) << "no icons yet";
	Offer({Desc(-5, false, SCommandDescription::ICON_BUILDING)});
	// Build actions are tried here because the armed command is a building.
	menu.SetActiveCommand(0, false);
	EXPECT_TRUE(menu.ProcessLocalActions(Action("buildfacing east"))) << "an armed build takes build actions";
	EXPECT_EQ(menu.buildFacing, 1);
	// Both forms change the menu's flag and store it with the peers, so the two are checked
	// together each time.
	EXPECT_TRUE(menu.ProcessLocalActions(Action("invqueuekey")));
	EXPECT_TRUE(menu.invertQueueKey);
	EXPECT_TRUE(peers.storedInvert);
	EXPECT_TRUE(menu.ProcessLocalActions(Action("invqueuekey 0")));
	EXPECT_FALSE(menu.invertQueueKey);
	EXPECT_FALSE(peers.storedInvert);
	EXPECT_TRUE(menu.ProcessLocalActions(Action("buildiconsfirst")));
	EXPECT_EQ(peers.buildIconsFirstToggles, 1);
	CLogCapture log;
	EXPECT_TRUE(menu.ProcessLocalActions(Action("showcommands")));
	EXPECT_NE(log.AllText().find("  command: 0, id = -5, action = "), std::string::npos);
	EXPECT_FALSE(menu.ProcessLocalActions(Action("somethingelse")));
}

TEST_F(GuiHandlerInputTest, CustomScriptsTestAndForceModifiers)
{
	Offer({Desc(1)});
	struct Case {
		const char* line;
		bool shiftHeld;
		bool right;
		bool runs;
		const char* why;
	};
	// Between the at signs a lower-case letter tests a modifier, and a minus asks for the next one
	// to be up. In "@-Rs@act" the R uses up the minus, so s demands Shift down and the script does
	// not run; with the minus still pending it would have run.
	const Case cases[] = {
	    {"@-s@act", false, false, true, "shift must be up and is"},
	    {"@-s@act", true, false, false, "shift must be up and is not"},
	    {"@s@act", true, false, true, "shift must be down"},
	    {"@r@act", false, true, true, "the right button"},
	    {"@-r@act", false, true, false, "not the right button"},
	    {"@-Rs@act", false, false, false, "R drops the pending up"},
	    {"act", false, false, false, "no at sign"},
	    {"@s", true, false, false, "no second at sign"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		peers.gameActions.clear();
		KeyInput::SetKeyModState(KeyInput::ShiftMask, c.shiftHeld);
		menu.RunCustomCommands({c.line}, c.right);
		EXPECT_EQ(peers.gameActions.size(), c.runs ? 1u : 0u);
	}

	KeyInput::SetKeyModState(KeyInput::ShiftMask, false);
	bool shiftDuring = false;
	// The state is sampled while the action runs, the one moment when the capital S holds Shift
	// down.
	peers.onGameAction = [&] { shiftDuring = KeyInput::GetKeyModState(KeyInput::ShiftMask); };
	menu.RunCustomCommands({"@S@act"}, false);
	EXPECT_TRUE(shiftDuring);
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::ShiftMask)) << "restored afterwards";

	peers.onGameAction = [] { throw std::runtime_error("action failed"); };
	EXPECT_THROW(menu.RunCustomCommands({"@S@act"}, false), std::runtime_error);
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::ShiftMask)) << "restored when the action throws";

	int depth = 0;
	// Each action runs the script again, so without a limit this would never end. A count left
	// raised by the throw above would also make the depth fall short of the limit.
	peers.onGameAction = [&] {
		++depth;
		menu.RunCustomCommands({"@@again"}, false);
	};
	menu.RunCustomCommands({"@@again"}, false);
	EXPECT_EQ(depth, CGuiHandler::MaxCustomCommandDepth);
	// The callback must go before the last run, or the script would nest again and more than one
	// action would be recorded.
	peers.onGameAction = nullptr;
	peers.gameActions.clear();
	menu.RunCustomCommands({"@@again"}, false);
	EXPECT_EQ(peers.gameActions.size(), 1u) << "the counter came back down after the throw and the nesting";
}

TEST_F(GuiHandlerInputTest, ModifierFormRestoresTheState)
{
	Offer({Desc(5)});
	// The right button and Ctrl are really held, yet must not show in the order. The call's own
	// flags, Shift and Alt, stand in for them while it runs, and afterwards the held state has to
	// be back.
	peers.buttons[3] = true;
	KeyInput::SetKeyModState(KeyInput::CtrlMask, true);
	EXPECT_TRUE(menu.SetActiveCommand(0, 1, false, false, true, false, false, true));
	ASSERT_EQ(menu.commandsToGive.size(), 1u);
	EXPECT_EQ(menu.commandsToGive[0].first.GetOpts(), SHIFT_KEY | ALT_KEY);
	EXPECT_TRUE(peers.buttons[3]);
	EXPECT_TRUE(KeyInput::GetKeyModState(KeyInput::CtrlMask));
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::AltMask));
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::ShiftMask));
}

TEST_F(GuiHandlerInputTest, UpdateReLaysOutOnChangesAndSetsTheCursor)
{
	Offer({Desc(10, false, SCommandDescription::ICON_MAP)});
	menu.commands[0].mouseicon = "Move";
	peers.offered.commands.push_back(Desc(11));
	// This flag makes the update lay the commands out again; the second command was offered after
	// the first layout.
	peers.commandsChanged = true;
	menu.gatherMode = true;
	menu.SetActiveCommand(0, false);
	menu.Update();
	// Gather mode takes precedence over the armed command's own cursor, "Move".
	EXPECT_EQ(peers.cursors.back(), "GatherWait");
	EXPECT_EQ(menu.commands.size(), 2u);
	// With another receiver under the pointer the cursor is the normal one, whatever is armed.
	peers.otherReceiver = true;
	menu.Update();
	EXPECT_EQ(peers.cursors.back(), "cursornormal");
}

TEST_F(GuiHandlerInputTest, TooltipsNameTheHotkeys)
{
	SCommandDescription move = Desc(10, false, SCommandDescription::ICON_MAP);
	move.tooltip = "Move: go there";
	move.action = "move";
	Offer({move, Desc(11)});
	// Hotkeys are looked up by the command's action text. The second command has none listed, so
	// its tooltip gets no hotkey line.
	peers.hotkeys["move"] = {"m", "Ctrl+m"};
	EXPECT_EQ(menu.GetTooltip(Slot0X, SlotY), "Move: go there\nHotkeys: m Ctrl+m");
	EXPECT_EQ(menu.GetTooltip(Slot1X, SlotY), "cmd11");
	EXPECT_EQ(menu.GetTooltip(900, 900), "");
}
} // namespace
