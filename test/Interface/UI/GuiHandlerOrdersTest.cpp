/*
 * Checks how CGuiHandler turns button presses, drags, picked targets and modifier keys into
 * commands. A test arms one command, stores a press ray in the fake peers and then asks the menu
 * for the command that a release elsewhere gives, so the press must be in place before GetCommand
 * runs. Multi-building drags are checked through the positions left in buildInfos and the orders
 * waiting in commandsToGive. Modifier keys live in static KeyInput state that outlasts a test,
 * which is why the fixture clears them on both sides.
 */
#include "Interface/UI/GuiHandler.h"

#include "FakeGuiHandlerPeers.h"
#include "Records/Keys/KeyInput.h"
#include "Sim/Units/UnitDef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
using GuiTest::Desc;

class GuiHandlerOrdersTest : public ::testing::Test {
protected:
	void SetUp() override { KeyInput::SetKeyModState(0x0FC3, false); }
	void TearDown() override { KeyInput::SetKeyModState(0x0FC3, false); }

	/// Arms the only command of the menu.
	void Arm(const SCommandDescription& cd)
	{
		// The list must be filled before the layout and the layout done before arming, because
		// index 0 refers to the command list the layout builds. The description is copied, so
		// changing it later has no effect until it is armed again.
		peers.offered.commands = {cd};
		menu.LayoutIcons(false);
		menu.SetActiveCommandIndex(0);
		// Marks the command as picked from the menu. A ground unload with no radius is accepted in
		// this state and refused when the value is -1.
		menu.explicitCommand = 0;
	}
	/// A drag of the left button from straight above `from`, released straight above `to`.
	Command Drag(const float3& from, const float3& to, int button = 1)
	{
		// Both rays point straight down, so x and z of the ground hit equal those of the points
		// passed in, whatever the height of the ground.
		peers.presses[button] = {float3(from.x, 1000.0f, from.z), float3(0.0f, -1.0f, 0.0f), 50};
		return menu.GetCommand(500, 500, button, false, float3(to.x, 1000.0f, to.z), float3(0.0f, -1.0f, 0.0f));
	}
	Command Click(const float3& at, int button = 1)
	{
		peers.presses[button] = {float3(at.x, 1000.0f, at.z), float3(0.0f, -1.0f, 0.0f), 0};
		return menu.GetCommand(500, 500, button, false, float3(at.x, 1000.0f, at.z), float3(0.0f, -1.0f, 0.0f));
	}
	// Sizes count in steps of 8 world units: an xsize of 3 makes a building 24 wide, as the
	// expected positions below show. The tests hand on the address of the result, so they keep it
	// in a local.
	static UnitDef MakeDef(int id, int xsize, int zsize)
	{
		UnitDef def;
		def.id = id;
		def.xsize = xsize;
		def.zsize = zsize;
		return def;
	}

	// Declared before the menu, which is built with a reference to it; members are destroyed in
	// reverse order, so the peers also outlive the menu.
	GuiTest::CFakePeers peers;
	CGuiHandler menu{peers};
};

// The options join the button passed in with the modifier state. Inverting flips shift alone: no
// shift gives SHIFT_KEY and shift gives 0, but a held left button suspends the flip.
TEST_F(GuiHandlerOrdersTest, OptionsFollowButtonsAndModifiers)
{
	struct Case {
		int mods;
		bool right;
		bool invert;
		bool leftHeld;
		uint8_t options;
		const char* why;
	};
	const Case cases[] = {
	    {0, false, false, false, 0, "nothing"},
	    {0, true, false, false, RIGHT_MOUSE_KEY, "the right button"},
	    {KeyInput::ShiftMask, false, false, false, SHIFT_KEY, "shift queues"},
	    {KeyInput::CtrlMask | KeyInput::AltMask | KeyInput::GuiMask, false, false, false,
	     CONTROL_KEY | ALT_KEY | META_KEY, "the other modifiers"},
	    {0, false, true, false, SHIFT_KEY, "inverted: queued without shift"},
	    {KeyInput::ShiftMask, false, true, false, 0, "inverted: shift does not queue"},
	    {0, false, true, true, 0, "inverted: not while a button is held"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The key state carries over from the previous case, so it is cleared before the case's
		// own modifiers are set.
		KeyInput::SetKeyModState(0x0FC3, false);
		KeyInput::SetKeyModState(c.mods, true);
		menu.invertQueueKey = c.invert;
		peers.buttons[1] = c.leftHeld;
		EXPECT_EQ(menu.CreateOptions(c.right), c.options);
	}
}

// The kind of command decides what a click yields: the id of the unit under the pointer, a ground
// position, or a number read from the pointer's place across the view.
TEST_F(GuiHandlerOrdersTest, TargetsOfUnitMapAndNumberCommands)
{
	Arm(Desc(25, false, SCommandDescription::ICON_UNIT));
	EXPECT_EQ(Click({10, 0, 10}).GetID(), CGuiHandler::FailedCommandID) << "a unit command over open ground";
	// The second value is the unit id and the third the feature id, with -1 for none.
	peers.pick = {900.0f, 42, -1};
	const Command onUnit = Click({10, 0, 10});
	ASSERT_EQ(onUnit.GetNumParams(), 1u);
	EXPECT_EQ(onUnit.GetParam(0), 42.0f);

	peers.pick = {};
	Arm(Desc(10, false, SCommandDescription::ICON_MAP));
	EXPECT_EQ(Click({10, 0, 20}).GetPos(0), float3(10, 0, 20));

	SCommandDescription number = Desc(300, false, SCommandDescription::NUMBER);
	// The params are the ends of the range. Pointer x 500 lies halfway across the view, so 10 +
	// 0.5 * (20 - 10) = 15.
	number.params = {"10", "20"};
	peers.pointer = {500, 0};
	EXPECT_FLOAT_EQ(menu.GetNumberInput(number), 15.0f);
	peers.pointer = {0, 0};
	EXPECT_FLOAT_EQ(menu.GetNumberInput(number), 10.0f);
	// A view this narrow has no width to take a fraction of, so the result must fall back to the
	// minimum rather than become a nan.
	peers.view = {0, 0, 1, 1};
	EXPECT_FLOAT_EQ(menu.GetNumberInput(number), 10.0f) << "a one-pixel view gives the minimum";
}

// An area command carries a centre in its first three params and the radius in the fourth. A
// picked target replaces the area with a single id.
TEST_F(GuiHandlerOrdersTest, AreaCommandsNeedADragOrATarget)
{
	SCommandDescription reclaim = Desc(90, false, SCommandDescription::ICON_UNIT_FEATURE_OR_AREA);
	Arm(reclaim);
	EXPECT_EQ(Click({0, 0, 0}).GetID(), CGuiHandler::FailedCommandID) << "no zero radius for reclaim";
	const Command area = Drag({0, 0, 0}, {2000, 0, 0});
	ASSERT_EQ(area.GetNumParams(), 4u);
	EXPECT_EQ(area.GetParam(3), 2000.0f);
	peers.pick = {900.0f, -1, 7};
	EXPECT_EQ(Click({0, 0, 0}).GetParam(0), 7.0f + 32000.0f) << "features follow the unit ids";

	peers.pick = {};
	// The param limits the radius: the same drag of 2000 now gives 500.
	reclaim.params = {"500"};
	Arm(reclaim);
	EXPECT_EQ(Drag({0, 0, 0}, {2000, 0, 0}).GetParam(3), 500.0f);

	SCommandDescription unload = Desc(80, false, SCommandDescription::ICON_UNIT_OR_AREA);
	Arm(unload);
	menu.buildFacing = 2;
	// The drag is 30 by 40, so the radius is the hypotenuse, 50. The build facing follows it as a
	// fifth param.
	const Command u = Drag({0, 0, 0}, {30, 0, 40});
	ASSERT_EQ(u.GetNumParams(), 5u);
	EXPECT_EQ(u.GetParam(3), 50.0f);
	EXPECT_EQ(u.GetParam(4), 2.0f);
	EXPECT_EQ(Click({5, 0, 5}).GetNumParams(), 5u) << "a ground unload has radius 0";
	menu.explicitCommand = -1;
	EXPECT_EQ(Click({5, 0, 5}).GetID(), CGuiHandler::FailedCommandID) << "not from a default right click";
}

// A rectangle holds its two corners, six params in all. A front also takes six when dragged, but a
// click gives just the position.
TEST_F(GuiHandlerOrdersTest, RectanglesAndFronts)
{
	Arm(Desc(20, false, SCommandDescription::ICON_UNIT_OR_RECTANGLE));
	const Command box = Drag({0, 0, 0}, {100, 0, 50});
	ASSERT_EQ(box.GetNumParams(), 6u);
	EXPECT_EQ(box.GetPos(3), float3(100, 0, 50));

	SCommandDescription front = Desc(16, false, SCommandDescription::ICON_FRONT);
	// Limits the length of the front, so the drag of 1000 below ends at 400.
	front.params = {"400"};
	Arm(front);
	const Command f = Drag({0, 0, 0}, {1000, 0, 0});
	ASSERT_EQ(f.GetNumParams(), 6u);
	EXPECT_NEAR(f.GetParam(3), 400.0f, 0.01f);
	EXPECT_EQ(Click({3, 0, 4}).GetNumParams(), 3u);
	// With this set the drag marks the two ends of the front: 0 to 300 puts the first position at
	// 150. Otherwise the front starts from the pressed point.
	menu.frontByEnds = true;
	EXPECT_NEAR(Drag({0, 0, 0}, {300, 0, 0}).GetParam(0), 150.0f, 0.01f) << "by its ends: from the middle";
	// A press ray that meets nothing gives no front.
	peers.presses[1] = {float3(0, 1000, 0), float3(0, 1, 0), 50};
	EXPECT_EQ(menu.GetCommand(0, 0, 1, false, float3(0, 1000, 0), float3(0, -1, 0)).GetID(),
	          CGuiHandler::FailedCommandID);
}

// A command the selection does not allow fails, unless shift queues it or nothing is selected.
TEST_F(GuiHandlerOrdersTest, SelectionTestSparesQueuedOrders)
{
	peers.selection = true;
	peers.allows = false;
	EXPECT_EQ(menu.CheckCommand(Command(10, 0)).GetID(), CGuiHandler::FailedCommandID);
	EXPECT_EQ(menu.CheckCommand(Command(10, SHIFT_KEY)).GetID(), 10);
	peers.selection = false;
	EXPECT_EQ(menu.CheckCommand(Command(10, 0)).GetID(), 10);
}

// A gather-wait trails the move by one GiveCommandsNow, so two calls are needed before its absence
// proves anything.
TEST_F(GuiHandlerOrdersTest, GatherModeFollowsMovesUnlessLuaTookThem)
{
	menu.gatherMode = true;
	menu.GiveCommand(Command(CMD_MOVE), true);
	menu.GiveCommand(Command(CMD_STOP), true);
	menu.GiveCommandsNow();
	ASSERT_EQ(peers.given.size(), 2u);
	menu.GiveCommandsNow();
	ASSERT_EQ(peers.given.size(), 3u) << "the gather-wait comes one update later";
	EXPECT_EQ(peers.given[2].first.GetID(), CMD_GATHERWAIT);
	EXPECT_FALSE(peers.given[2].second);

	// Lua takes the move here, so neither the move nor a gather-wait may reach the peers and the
	// count stays at 3.
	peers.consume = [](const Command& c) { return c.GetID() == CMD_MOVE; };
	menu.GiveCommand(Command(CMD_MOVE), true);
	menu.GiveCommandsNow();
	menu.GiveCommandsNow();
	EXPECT_EQ(peers.given.size(), 3u);
}

// GetBuildPositions returns a count and leaves the positions in buildInfos. A 3x3 building steps
// by 24; one unit of spacing adds 8 on both sides, making 40, so a drag of 48 holds two buildings
// instead of three.
TEST_F(GuiHandlerOrdersTest, DraggedBuildsFillRowsBySpacing)
{
	const UnitDef def = MakeDef(5, 3, 3);
	const BuildInfo start(&def, float3(0, 0, 0), 0);
	struct Case {
		int spacing;
		float3 end;
		int mods;
		// The expected x of the positions, in the order in which they are to be built.
		std::vector<float> xs;
		const char* why;
	};
	const Case cases[] = {
	    {0, {48, 0, 0}, 0, {0, 24, 48}, "three 3x3 buildings in 48 units"},
	    {1, {48, 0, 0}, 0, {0, 40}, "spacing widens the step"},
	    {0, {0, 0, 0}, 0, {0}, "a click"},
	    {0, {-48, 0, 0}, 0, {0, -24, -48}, "leftwards"},
	    {0, {24, 0, 24}, 0, {0, 24}, "a diagonal runs along z"},
	    {0, {48, 0, 24}, KeyInput::CtrlMask, {0, 24, 48}, "ctrl keeps a line straight"},
	    {0, {48, 0, 24}, KeyInput::AltMask, {0, 24, 48, 48, 24, 0}, "a filled rectangle zigzags"},
	    {0, {0, 0, 48}, KeyInput::AltMask | KeyInput::CtrlMask, {0, 0, 0}, "a hollow one of one column"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		KeyInput::SetKeyModState(0x0FC3, false);
		KeyInput::SetKeyModState(c.mods, true);
		menu.buildSpacing = c.spacing;
		const BuildInfo end(&def, c.end, 0);
		// Fatal on a mismatch, since the loop below indexes buildInfos by the expected length.
		ASSERT_EQ(menu.GetBuildPositions(start, end, float3(), float3(0, -1, 0)), c.xs.size());
		for (size_t i = 0; i < c.xs.size(); ++i)
			EXPECT_FLOAT_EQ(menu.buildInfos[i].pos.x, c.xs[i]) << i;
	}
}

// A 1x1 building steps by 8, so a drag of 16 spans three cells a side and the border has 9 - 1 = 8
// of them. The walk starts next to the pressed corner and reaches that corner last.
TEST_F(GuiHandlerOrdersTest, HollowRectanglesWalkTheBorder)
{
	const UnitDef def = MakeDef(5, 1, 1);
	KeyInput::SetKeyModState(KeyInput::AltMask | KeyInput::CtrlMask, true);
	const size_t n = menu.GetBuildPositions(BuildInfo(&def, float3(0, 0, 0), 0), BuildInfo(&def, float3(16, 0, 16), 0),
	                                        float3(), float3(0, -1, 0));
	ASSERT_EQ(n, 8u) << "a 3 by 3 border";
	std::vector<std::pair<float, float>> cells;
	for (const BuildInfo& bi : menu.buildInfos)
		cells.emplace_back(bi.pos.x, bi.pos.z);
	const std::vector<std::pair<float, float>> expected = {{0, 8},  {0, 16}, {8, 16}, {16, 16},
	                                                       {16, 8}, {16, 0}, {8, 0},  {0, 0}};
	EXPECT_EQ(cells, expected);
}

// The target is 32 wide and spans 84 to 116; the small building is 16 wide. The ring around it is
// 64 * 64 - 32 * 32 = 3072 in area, which twelve places of 16 * 16 fill exactly.
TEST_F(GuiHandlerOrdersTest, RingsAroundABuildingSkipCancelledPlaces)
{
	const UnitDef target = MakeDef(6, 4, 4);
	const UnitDef small = MakeDef(5, 2, 2);
	// With shift and ctrl held, the building under the pointer decides the positions, so the start
	// passed in may lie elsewhere.
	peers.buildTarget = BuildInfo(&target, float3(100, 0, 100), 0);
	KeyInput::SetKeyModState(KeyInput::ShiftMask | KeyInput::CtrlMask, true);
	const BuildInfo start(&small, float3(0, 0, 0), 0);
	EXPECT_EQ(menu.GetBuildPositions(start, start, float3(), float3(0, -1, 0)), 12u) << "rows of 3 on each side";
	std::vector<int> facings;
	for (const BuildInfo& bi : menu.buildInfos)
		facings.push_back(bi.buildFacing);
	EXPECT_EQ(facings, (std::vector<int>{3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0}));
	// The first place touches the target's +x side: 100 + 16 + 8 = 124. Its z of 92 is 84 + 8,
	// level with the target's lower edge.
	EXPECT_FLOAT_EQ(menu.buildInfos[0].pos.x, 124.0f);
	EXPECT_FLOAT_EQ(menu.buildInfos[0].pos.z, 92.0f);

	// Matches just the first place, so one of the twelve drops out.
	peers.willCancel = [](const Command& c) { return c.GetParam(0) == 124.0f && c.GetParam(2) == 92.0f; };
	EXPECT_EQ(menu.GetBuildPositions(start, start, float3(), float3(0, -1, 0)), 11u);
}

// A build command's id is the negated unit def id. Of the positions 0, 24 and 48 the last is
// returned as the command, while the other two go to commandsToGive.
TEST_F(GuiHandlerOrdersTest, BuildOrdersComeFromTheDrag)
{
	const UnitDef def = MakeDef(5, 3, 3);
	peers.unitDefs[5] = &def;
	Arm(Desc(-5, false, SCommandDescription::ICON_BUILDING));
	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	const Command last = Drag({0, 0, 0}, {48, 0, 0});
	EXPECT_EQ(last.GetID(), -5);
	EXPECT_EQ(last.GetParam(0), 48.0f);
	ASSERT_EQ(menu.commandsToGive.size(), 2u) << "every position but the last is ordered at once";
	EXPECT_EQ(menu.commandsToGive[0].first.GetParam(0), 0.0f);
	EXPECT_EQ(menu.commandsToGive[0].first.GetOpts(), SHIFT_KEY);

	// A press ray that meets nothing starts the drag where the pointer is.
	menu.commandsToGive.clear();
	// Start and end are now both at 48, so there is one position and nothing is left to queue.
	peers.presses[1] = {float3(0, 1000, 0), float3(0, 1, 0), 50};
	const Command single = menu.GetCommand(0, 0, 1, false, float3(48, 1000, 0), float3(0, -1, 0));
	EXPECT_EQ(single.GetParam(0), 48.0f);
	EXPECT_TRUE(menu.commandsToGive.empty());

	KeyInput::SetKeyModState(KeyInput::ShiftMask, false);
	peers.buildable = false;
	EXPECT_EQ(Click({0, 0, 0}).GetID(), CGuiHandler::FailedCommandID) << "one refused position";
}

// 16384 / 8 + 1 = 2049 cells a side would make over four million positions, so the count must stop
// at the limit.
TEST_F(GuiHandlerOrdersTest, WholeMapDragsAreCapped)
{
	const UnitDef def = MakeDef(5, 1, 1);
	KeyInput::SetKeyModState(KeyInput::AltMask, true);
	const size_t n = menu.GetBuildPositions(BuildInfo(&def, float3(0, 0, 0), 0),
	                                        BuildInfo(&def, float3(16384, 0, 16384), 0), float3(), float3(0, -1, 0));
	EXPECT_EQ(n, CGuiHandler::MaxBuildPositions);
}
} // namespace
