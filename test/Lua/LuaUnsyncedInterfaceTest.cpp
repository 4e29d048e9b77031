// The command-menu, marker, console, window and input functions of the unsynced API,
// over a command menu with stand-in peers, the map-mark test world, the info console,
// a local client connection that keeps what would reach the server, the mouse handler
// and a minimap without a window.
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "Game/InMapDrawTestWorld.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/FakeGuiHandlerPeers.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/InfoConsole.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Records/Keys/ScanCodes.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/LocalConnection.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
// Each test here hands a line of Lua to Run and compares the text that comes back, then looks at
// the C++ globals the call should have changed. This base builds what every such call needs:
// settings in a temporary directory, the Lua memory pool and a script handle with the API
// installed. The derived fixtures call this SetUp first and this TearDown last, so their menu,
// marker store or window state comes and goes while the handle still exists.
class LuaUnsyncedInterfaceTest : public testing::Test {
protected:
	void SetUp() override
	{
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		LuaMemPool::InitStatic(true);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		gs->frameNum = 10;
		gs->noHelperAIs = false;
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		gu->spectating = false;
	}

	void TearDown() override
	{
		// The menu pointer is a global that outlives the test, so it is null before the handle
		// goes. The steps after it undo SetUp in reverse: handle, pool, settings.
		guihandler = nullptr;
		handle.reset();
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
		// The player fields and the helper flag keep what the test left in them; the next SetUp
		// writes them again before any Lua runs.
		gs->frameNum = 0;
	}

	// Both halves of the API land in one table. PushEntries fills the table on top of the stack
	// and has to leave it there, because lua_setglobal pops the top value and gives it the name.
	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	/// The results joined by tabs, or "error: " and the message without the chunk position.
	std::string Run(const std::string& code)
	{
		// An error raised in the one-line chunk reads like 'error: [string "x"]:1: bad'. The
		// marker "]:1: " is five characters long, so the text after at + 5 is "bad" and the result
		// is "error: bad". Both conditions are needed: a normal result that happens to contain the
		// marker, and an error that carries no position, come back unchanged.
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	lua_State* L() { return handle->State(); }

	// Declared before the handle and so destroyed after it; the settings file lies in this
	// directory.
	CTempDir dir;
	std::unique_ptr<CScriptHandle> handle;
};

// Adds a command menu with four entries to the base. Lua counts the entries from 1 and the menu
// from 0, so the entry Lua calls 2 is commands[1]; the tests below depend on that shift and on the
// order of this list.
class LuaUnsyncedCommandMenuTest : public LuaUnsyncedInterfaceTest {
protected:
	void SetUp() override
	{
		LuaUnsyncedInterfaceTest::SetUp();
		menu = std::make_unique<CGuiHandler>(peers);
		// Commands armed on the map, the third one disabled; id 101 is listed twice.
		menu->commands = {GuiTest::Desc(100, false, SCommandDescription::ICON_MAP),
		                  GuiTest::Desc(101, false, SCommandDescription::ICON_MAP),
		                  GuiTest::Desc(102, false, SCommandDescription::ICON_MAP),
		                  GuiTest::Desc(101, false, SCommandDescription::ICON_UNIT)};
		// An action name lets SetActiveCommand('attack') find this entry by text as well as by its
		// place.
		menu->commands[1].action = "attack";
		menu->commands[2].disabled = true;
		guihandler = menu.get();
	}
	void TearDown() override
	{
		// The global lets go before the menu is destroyed, so the handle, which is closed later in
		// the base TearDown, finds no dangling pointer.
		guihandler = nullptr;
		menu.reset();
		LuaUnsyncedInterfaceTest::TearDown();
	}

	// Declared before the menu, which is built on it, and so destroyed after it. It records the
	// game actions and command pages the menu passes on, and the tests read them from here.
	GuiTest::CFakePeers peers;
	std::unique_ptr<CGuiHandler> menu;
};
} // namespace

TEST_F(LuaUnsyncedInterfaceTest, WithoutTheMenuItsFunctionsAnswerNothingAndReadNoArgument)
{
	// Several arguments have the wrong type on purpose, such as 'x' for a facing. A function that
	// read its argument before looking for the menu would raise, and Run would return an error
	// text instead of "0".
	const char* calls[] = {
	    "Tarnel.GetActiveCommand()",
	    "Tarnel.GetDefaultCommand()",
	    "Tarnel.GetActiveCmdDescs()",
	    "Tarnel.GetActiveCmdDesc('x')",
	    "Tarnel.GetCmdDescIndex({})",
	    "Tarnel.GetBuildFacing()",
	    "Tarnel.GetBuildSpacing()",
	    "Tarnel.GetGatherMode()",
	    "Tarnel.GetActivePage()",
	    "Tarnel.GetInvertQueueKey()",
	    "Tarnel.SetActiveCommand({})",
	    "Tarnel.SendCommands(5)",
	    "Tarnel.SetBuildFacing('x')",
	    "Tarnel.SetBuildSpacing('x')",
	    "Tarnel.LoadCtrlPanelConfig()",
	    "Tarnel.ForceLayoutUpdate()",
	    "Tarnel.Ping('x')",
	    "Tarnel.SetDrawSelectionInfo('x')",
	};
	// select('#', ...) counts the returned values, which separates no value at all (0) from a
	// single nil (1). Printing the result alone would not test that difference as strictly.
	for (const char* call : calls)
		EXPECT_EQ(Run(std::string("return select('#', ") + call + ")"), "0") << call;
	// This getter differs from the ones above: without the menu it still returns a value, false.
	EXPECT_EQ(Run("return Tarnel.GetDrawSelectionInfo()"), "false");
	EXPECT_EQ(Run("return select('#', Tarnel.GetSelectionBox()), Tarnel.GetSelectionBox()"), "1\tnil")
	    << "no box: exactly one nil";
}

TEST_F(LuaUnsyncedInterfaceTest, CommandColoursLoadWithoutTheMenuUpToTheFirstZeroByte)
{
	// The colours are a global that outlives the test. The old scale is kept here and loaded again
	// below, so that later tests in the same process see it.
	const float before = cmdColors.StartAlphaScale();
	// The doubled backslash reaches Lua as \0, a real zero byte inside the string. If the text
	// behind it were read as well, the scale would end at 0.75 instead of 0.25.
	EXPECT_EQ(Run("Tarnel.LoadCmdColorsConfig('restartAlpha 0.25\\0restartAlpha 0.75')"), "");
	EXPECT_FLOAT_EQ(cmdColors.StartAlphaScale(), 0.25f);
	EXPECT_EQ(Run("Tarnel.LoadCmdColorsConfig('restartAlpha " + std::to_string(before) + "')"), "");
	// rfind with start 0 can match only at the beginning, so comparing it with 0 is a prefix test.
	// The rest of the message is left open.
	EXPECT_EQ(Run("Tarnel.LoadCmdColorsConfig()").rfind("error: bad argument #1", 0), 0u);
}

TEST_F(LuaUnsyncedCommandMenuTest, BuildFacingKeepsItsTwoLowBitsAndSpacingIsNeverNegative)
{
	// Facing keeps value & 3: 6 is binary 110 and gives 2, -1 has all bits set and gives 3, 5 is
	// 101 and gives 1. Spacing is cut at zero, so -4 gives 0. Each row lists both fields to show
	// that one setter leaves the other field alone.
	const struct {
		const char* call;
		int facing;
		int spacing;
	} cases[] = {
	    {"Tarnel.SetBuildFacing(6)", 2, 0},   {"Tarnel.SetBuildFacing(-1)", 3, 0}, {"Tarnel.SetBuildFacing(5)", 1, 0},
	    {"Tarnel.SetBuildSpacing(-4)", 0, 0}, {"Tarnel.SetBuildSpacing(7)", 0, 7},
	};
	for (const auto& c : cases) {
		// Both fields go back to zero for each row, so a value from the row before cannot pass for
		// the result of this one.
		menu->buildFacing = 0;
		menu->buildSpacing = 0;
		EXPECT_EQ(Run(c.call), "") << c.call;
		EXPECT_EQ(menu->buildFacing, c.facing) << c.call;
		EXPECT_EQ(menu->buildSpacing, c.spacing) << c.call;
	}
	menu->buildFacing = 3;
	menu->buildSpacing = 4;
	EXPECT_EQ(Run("return Tarnel.GetBuildFacing(), Tarnel.GetBuildSpacing()"), "3\t4");
	EXPECT_EQ(Run("Tarnel.SetBuildFacing('x')").rfind("error: bad argument #1 to 'SetBuildFacing'", 0), 0u);
}

TEST_F(LuaUnsyncedCommandMenuTest, ActiveCommandIsArmedClearedAndReadBack)
{
	EXPECT_EQ(Run("return select('#', Tarnel.GetActiveCommand()), Tarnel.GetActiveCommand()"), "1\t0")
	    << "nothing armed: exactly one 0";
	// The rows run on one menu and build on each other, so their order matters. Place 2 arms index
	// 1; 0, nil and a missing argument disarm, shown as -1. Place 5 lies past the four entries and
	// place 3 is disabled, so both answer false. The string '2' counts as a number, while 'attack'
	// is looked up by action. The last three rows raise and leave index 3 armed, as the row before
	// them set it.
	const struct {
		const char* call;
		const char* result;
		int armed;
	} cases[] = {
	    {"return Tarnel.SetActiveCommand(2)", "true", 1},
	    {"return Tarnel.SetActiveCommand(0)", "true", -1},
	    {"return Tarnel.SetActiveCommand(5)", "false", -1},
	    {"return Tarnel.SetActiveCommand(3)", "false", -1},
	    {"return Tarnel.SetActiveCommand('2')", "true", 1},
	    {"return Tarnel.SetActiveCommand()", "true", -1},
	    {"return Tarnel.SetActiveCommand('attack')", "true", 1},
	    {"return Tarnel.SetActiveCommand(nil)", "true", -1},
	    {"return Tarnel.SetActiveCommand('nosuch')", "false", -1},
	    {"return Tarnel.SetActiveCommand('attack', 'Ctrl+a')", "true", 1},
	    {"return Tarnel.SetActiveCommand(1, 1, true, false, false, false, false, false)", "true", 0},
	    {"return Tarnel.SetActiveCommand(4, 3)", "true", 3},
	    {"return Tarnel.SetActiveCommand({})", "error: [SetActiveCommand] incorrect argument type", 3},
	    {"return Tarnel.SetActiveCommand('attack', {})", "error: [SetActiveCommand] incorrect argument type", 3},
	    {"return Tarnel.SetActiveCommand(1, 1, true)",
	     "error: bad argument #4 to 'SetActiveCommand' (boolean expected, got no value)", 3},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.call), c.result) << c.call;
		EXPECT_EQ(menu->inCommand, c.armed) << c.call;
	}
	// Index 3 is still armed from the table above. The answer is its Lua place 4, its id 101, its
	// type 12 and its name.
	EXPECT_EQ(Run("return Tarnel.GetActiveCommand()"), "4\t101\t12\tcmd101");

	// Every machine runs a synced caller: the menu still arms, the answer is false.
	luaContextData::Get(L())->synced = true;
	EXPECT_EQ(Run("return Tarnel.SetActiveCommand(1)"), "false");
	EXPECT_EQ(menu->inCommand, 0);
	// The flag sits in the handle's context and would hold for every later call of the test, so it
	// is dropped once the check is done.
	luaContextData::Get(L())->synced = false;
}

TEST_F(LuaUnsyncedCommandMenuTest, DescriptionsAreListedInMenuOrder)
{
	EXPECT_EQ(Run("local d = Tarnel.GetActiveCmdDescs() return #d, d[1].id, d[2].action, d[3].disabled, d[4].type"),
	          "4\t100\tattack\ttrue\t12");
	EXPECT_EQ(Run("return Tarnel.GetActiveCmdDesc(2).name"), "cmd101");
	// 0 and 5 lie just outside the places 1 to 4. They give no value rather than nil, so a caller
	// that indexes the result gets a Lua error.
	EXPECT_EQ(Run("return select('#', Tarnel.GetActiveCmdDesc(0)), select('#', Tarnel.GetActiveCmdDesc(5))"), "0\t0");
	EXPECT_EQ(Run("return Tarnel.GetCmdDescIndex(101), select('#', Tarnel.GetCmdDescIndex(7))"), "2\t0")
	    << "an id listed twice: its first place";
	// The page numbers come back as the menu stores them, with no shift to counting from 1. The
	// gather mode arrives as the number 1, while the queue key stays a boolean. The Lua code puts
	// the two page values in locals first, because a call in the middle of a return list is cut to
	// one value.
	menu->activePage = 1;
	menu->maxPage = 2;
	menu->gatherMode = true;
	menu->invertQueueKey = true;
	EXPECT_EQ(Run("local page, last = Tarnel.GetActivePage() "
	              "return page, last, Tarnel.GetGatherMode(), Tarnel.GetInvertQueueKey()"),
	          "1\t2\t1\ttrue");
	EXPECT_EQ(Run("Tarnel.ForceLayoutUpdate()"), "");
	EXPECT_TRUE(menu->forceLayoutUpdate);

	EXPECT_EQ(Run("Tarnel.SetDrawSelectionInfo(false) return Tarnel.GetDrawSelectionInfo()"), "false");
	EXPECT_FALSE(menu->drawSelectionInfo);
	// The flag must be a real boolean; the number 1 is refused, not taken as true.
	EXPECT_EQ(Run("Tarnel.SetDrawSelectionInfo(1)").rfind("error: bad argument #1 to 'SetDrawSelectionInfo'", 0), 0u);
}

TEST_F(LuaUnsyncedCommandMenuTest, LayoutTextResetsThePages)
{
	// Starts on a page other than 0, since otherwise the reset could not be seen.
	menu->activePage = 2;
	EXPECT_EQ(Run("Tarnel.LoadCtrlPanelConfig('xIcons 3\\0yIcons 9')"), "");
	EXPECT_EQ(menu->activePage, 0);
	EXPECT_EQ(menu->xIcons, 3);
	EXPECT_NE(menu->yIcons, 9) << "read up to the first zero byte";
	// Stops the test here if no page was recorded, because back() on an empty vector is undefined.
	ASSERT_FALSE(peers.commandPages.empty());
	EXPECT_EQ(peers.commandPages.back(), 0) << "the selection's page too";
}

TEST_F(LuaUnsyncedCommandMenuTest, SendCommandsRunsTheLeadingStringsAsGameActions)
{
	// The two forms treat a value that is no string differently. As plain arguments, the 5 ends
	// the list and 'pause' behind it does not run. In a table, the 7 is skipped and 'togglelos'
	// behind it still runs. Numbers are not turned into strings in either form.
	const struct {
		const char* call;
		std::vector<std::string> actions;
	} cases[] = {
	    {"Tarnel.SendCommands('togglelos', 5, 'pause')", {"togglelos"}},
	    {"Tarnel.SendCommands({'pause', 7, 'togglelos'})", {"pause", "togglelos"}},
	    {"Tarnel.SendCommands({})", {}},
	};
	for (const auto& c : cases) {
		peers.gameActions.clear();
		EXPECT_EQ(Run(c.call), "") << c.call;
		EXPECT_EQ(peers.gameActions, c.actions) << c.call;
	}
	// With a menu present, a first argument that is neither string nor table raises. Without the
	// menu the same call returns quietly, as the first test shows.
	EXPECT_EQ(Run("Tarnel.SendCommands(5)"), "error: Incorrect arguments to SendCommands()");

	gs->noHelperAIs = true;
	peers.gameActions.clear();
	EXPECT_EQ(Run("Tarnel.SendCommands('pause')"), "");
	EXPECT_TRUE(peers.gameActions.empty()) << "no helpers, no commands";
}

TEST_F(LuaUnsyncedCommandMenuTest, CustomCommandLooksAreStoredAndRemoved)
{
	// The colour table gives two of its four components; the missing blue and alpha become 1. The
	// numeric look 10 is stored as it is.
	EXPECT_EQ(Run("Tarnel.SetCustomCommandDrawData(5000, 10, {0.5, 0.25}, true)"), "");
	const CCommandColors::DrawData* data = cmdColors.GetCustomCommandDrawData(5000);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->drawType, 10);
	EXPECT_EQ(data->color, (CCommandColors::Color{0.5f, 0.25f, 1.0f, 1.0f}));
	EXPECT_TRUE(data->showArea);

	// The second call replaces the entry instead of merging into it: the area flag set before is
	// gone because this call leaves it out. The cursor name itself goes to cursorIcons under the
	// command's id.
	EXPECT_EQ(Run("Tarnel.SetCustomCommandDrawData(5000, 'Attack')"), "");
	data = cmdColors.GetCustomCommandDrawData(5000);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->drawType, 5000) << "a cursor name: the command's own icon";
	EXPECT_FALSE(data->showArea);
	EXPECT_EQ(cursorIcons.customTypes[5000], "Attack");

	EXPECT_EQ(Run("Tarnel.SetCustomCommandDrawData(5000, true)"),
	          "error: Incorrect arguments to SetCustomCommandDrawData");
	// An explicit nil removes the look from both places that hold it, the command colours and the
	// cursor icons.
	EXPECT_EQ(Run("Tarnel.SetCustomCommandDrawData(5000, nil)"), "");
	EXPECT_EQ(cmdColors.GetCustomCommandDrawData(5000), nullptr);
	EXPECT_EQ(cursorIcons.customTypes.count(5000), 0u);
}

TEST_F(LuaUnsyncedInterfaceTest, DrawUnitCommandsWantsNumericIds)
{
	// By default the table's values are the ids, so {'x'} raises. With true as second argument the
	// keys are the ids, so {[3] = 'x'} passes and its value is not looked at. An entry whose key
	// is no number is skipped, as in {x = 'y'}. Numbers far beyond the int range are accepted in
	// the later arguments.
	const struct {
		const char* call;
		const char* result;
	} cases[] = {
	    {"Tarnel.DrawUnitCommands(-1)", ""},
	    {"Tarnel.DrawUnitCommands({[3] = 'x'}, true)", ""},
	    {"Tarnel.DrawUnitCommands({x = 'y'})", ""},
	    {"Tarnel.DrawUnitCommands('x')", "error: [ParseRawUnit] ID parameter in DrawUnitCommands() not a number\n"},
	    {"Tarnel.DrawUnitCommands({'x'})", "error: [ParseRawUnit] ID parameter in DrawUnitCommands() not a number\n"},
	    {"Tarnel.DrawUnitCommands(-1, 1e30)", ""},
	    {"Tarnel.DrawUnitCommands({}, false, -1e30)", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.call), c.result) << c.call;
}

namespace {
// Adds a marker store and both ends of a local connection. A marker call can therefore end in two
// places: in the store, counted through the test world, or in the connection, read through Sent.
class LuaUnsyncedMarkersTest : public LuaUnsyncedInterfaceTest {
protected:
	void SetUp() override
	{
		LuaUnsyncedInterfaceTest::SetUp();
		world = std::make_unique<CInMapDrawTestWorld>();
		clientNet = new CNetProtocol();
		clientNet->InitLocalClient();
		server = std::make_unique<netcode::CLocalConnection>();
		inMapDrawer = new CInMapDraw();
	}
	void TearDown() override
	{
		// The pieces go in the reverse order of SetUp, and both globals are set to null so that
		// the next test does not start with a stale pointer.
		delete inMapDrawer;
		inMapDrawer = nullptr;
		server.reset();
		delete clientNet;
		clientNet = nullptr;
		world.reset();
		LuaUnsyncedInterfaceTest::TearDown();
	}
	std::vector<std::vector<std::uint8_t>> Sent()
	{
		std::vector<std::vector<std::uint8_t>> sent;
		// Reading takes each packet off the connection until none is left, so a second call
		// returns just what was sent since the first. The bytes are copied because the packet is
		// released at the end of each round.
		while (std::shared_ptr<const netcode::RawPacket> p = server->GetData())
			sent.emplace_back(p->data, p->data + p->length);
		return sent;
	}

	std::unique_ptr<CInMapDrawTestWorld> world;
	std::unique_ptr<netcode::CLocalConnection> server;
};
} // namespace

TEST_F(LuaUnsyncedMarkersTest, LocalMarkersStayInThisClientsStoreAndSentOnesLeaveAsMessages)
{
	EXPECT_EQ(Run("Tarnel.MarkerAddPoint(100, 0, 100, 'here', true)"), "");
	EXPECT_EQ(Run("Tarnel.MarkerAddLine(10, 0, 10, 50, 0, 50, true, 1)"), "");
	EXPECT_EQ(Run("Tarnel.MarkerAddPoint(300, 0, 300, 'nobody', true, 99)"), "") << "no such player: nothing";
	EXPECT_EQ(Run("Tarnel.MarkerAddPoint(300, 0, 300, 'far', true, 1e30)"), "") << "a player past the int range";
	// Of the three points above only the first is stored, since the other two name players that do
	// not exist. They are dropped without an error.
	EXPECT_EQ(CInMapDrawTestWorld::StoredPoints(), 1u);
	EXPECT_EQ(CInMapDrawTestWorld::StoredLines(), 1u);
	EXPECT_TRUE(Sent().empty());
	EXPECT_EQ(Run("Tarnel.MarkerErasePosition(100, 0, 100, nil, true)"), "");
	EXPECT_EQ(CInMapDrawTestWorld::StoredPoints(), 0u);

	// Without the local flag, the same three functions write a message and leave the store
	// untouched. Nothing in this test carries messages back from the server end.
	EXPECT_EQ(Run("Tarnel.MarkerAddPoint(-40, 0, 6, 'hi')"), "");
	EXPECT_EQ(Run("Tarnel.MarkerAddLine(1, 0, 2, 3, 0, 258)"), "");
	EXPECT_EQ(Run("Tarnel.MarkerErasePosition(5, 0, 6)"), "");
	const std::vector<std::vector<std::uint8_t>> sent = Sent();
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{0x20, 16, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 'h', 'i', 0}))
	    << "negative x clamps at 0; from Lua";
	EXPECT_EQ(sent[1][3], 2u) << "a line";
	EXPECT_EQ(sent[2][3], 1u) << "an erase";
	EXPECT_EQ(CInMapDrawTestWorld::StoredPoints(), 0u) << "sent markers arrive only through the server";

	EXPECT_EQ(Run("Tarnel.MarkerAddPoint(1, 0)").rfind("error: bad argument #3", 0), 0u);
	// Removed early to test the calls without it. TearDown deletes it again, which does nothing
	// because the pointer is null by then.
	delete inMapDrawer;
	inMapDrawer = nullptr;
	EXPECT_EQ(Run("Tarnel.MarkerAddPoint()"), "") << "no marker input: no argument is read";
}

TEST_F(LuaUnsyncedMarkersTest, ConsoleLinesAndMessagePositionsReadBack)
{
	CInfoConsole::InitStatic();
	for (const char* text : {"one", "two", "three"})
		infoConsole->RecordLogMessage(40, "Test", text);
	// A count returns the newest lines, still oldest first: 2 of the 3 lines start at "two". Zero
	// gives an empty table, while a negative count or one above the stored number gives all three.
	// The position list has ten places even before a position is set, and they read as zeros.
	const struct {
		const char* call;
		const char* result;
	} cases[] = {
	    {"local b = Tarnel.GetConsoleBuffer() return #b, b[1].text, b[1].priority, b[3].text", "3\tone\t40\tthree"},
	    {"local b = Tarnel.GetConsoleBuffer(2) return #b, b[1].text", "2\ttwo"},
	    {"return #Tarnel.GetConsoleBuffer(0)", "0"},
	    {"return #Tarnel.GetConsoleBuffer(-1)", "3"},
	    {"return #Tarnel.GetConsoleBuffer(9)", "3"},
	    {"local p = Tarnel.GetLastMessagePositions() return #p, p[1][1], p[10][3]", "10\t0\t0"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.call), c.result) << c.call;

	// Three positions fill ten places: the reader goes from the newest to the oldest and then
	// starts over, which gives 3 2 1 three times and a final 3.
	EXPECT_EQ(Run("Tarnel.SetLastMessagePosition(1, 0, 0) Tarnel.SetLastMessagePosition(2, 0, 0) "
	              "Tarnel.SetLastMessagePosition(3, 0, 0)"),
	          "");
	EXPECT_EQ(Run("local t = {} for i, p in ipairs(Tarnel.GetLastMessagePositions()) do t[i] = p[1] end "
	              "return table.concat(t, ' ')"),
	          "3 2 1 3 2 1 3 2 1 3")
	    << "newest first, round again";
	// The console belongs to this test and not to the fixture, so it is released here. The checks
	// above are all EXPECT, so a failed one does not skip this line.
	CInfoConsole::KillStatic();
}

TEST_F(LuaUnsyncedMarkersTest, SkirmishAIMessagesAreNoSyncedAct)
{
	// Even when no AI answers, the second result is a table; #replies would raise on nil.
	EXPECT_EQ(Run("local ok, replies = Tarnel.SendSkirmishAIMessage(-1, 'hello') return ok, #replies"), "false\t0")
	    << "no AI runs";
	luaContextData::Get(L())->synced = true;
	EXPECT_EQ(Run("return select('#', Tarnel.SendSkirmishAIMessage(-1, 'hello'))"), "0");
	luaContextData::Get(L())->synced = false;
	EXPECT_EQ(Run("return Tarnel.GetCurrentTooltip()"), "") << "no mouse: no tooltip";
	EXPECT_EQ(Run("Tarnel.SendLuaMenuMsg()"), "") << "no menu environment: no argument is read";
}

namespace {
// Adds a view of 800 by 600 at the origin, a mouse handler and a minimap. The fixture owns the two
// objects, and the globals mouse and minimap just point at them, so a test may set a global to
// null without losing the object.
class LuaUnsyncedWindowTest : public LuaUnsyncedInterfaceTest {
protected:
	void SetUp() override
	{
		LuaUnsyncedInterfaceTest::SetUp();
		CGlobalRendering::InitStatic();
		globalRendering->viewPosX = 0;
		globalRendering->viewPosY = 0;
		globalRendering->viewSizeX = 800;
		globalRendering->viewSizeY = 600;
		cursor = std::make_unique<CMouseHandler>();
		mouse = cursor.get();
		map = std::make_unique<CMiniMap>();
		minimap = map.get();
	}
	void TearDown() override
	{
		// Each global is cleared before its object is destroyed, and the rendering state, set up
		// first, goes last.
		minimap = nullptr;
		map.reset();
		mouse = nullptr;
		cursor.reset();
		CGlobalRendering::KillStatic();
		LuaUnsyncedInterfaceTest::TearDown();
	}

	std::unique_ptr<CMouseHandler> cursor;
	std::unique_ptr<CMiniMap> map;
};
} // namespace

TEST_F(LuaUnsyncedWindowTest, ThePointerCountsUpwardsFromTheBottomLeftOfTheView)
{
	// The row is turned over with the view height: 600 - 1 - 0 = 599. In the same way a warp to
	// 599 stores row 0, and GetMouseState turns it back.
	EXPECT_EQ(Run("Tarnel.WarpMouse(0, 0)"), "");
	EXPECT_EQ(mouse->lastX, 0);
	EXPECT_EQ(mouse->lastY, 599) << "the engine counts from the top";
	EXPECT_EQ(Run("local x, y = Tarnel.GetMouseState() return x, y"), "0\t0");
	EXPECT_EQ(Run("Tarnel.WarpMouse(10, 599) local x, y = Tarnel.GetMouseState() return x, y"), "10\t599");
	EXPECT_EQ(mouse->lastY, 0);

	// The press is written straight into the handler. The start position below returns this x and
	// y as stored, 7 and 8, without turning the y over.
	mouse->buttons[1].pressed = true;
	mouse->buttons[1].pressX = 7;
	mouse->buttons[1].pressY = 8;
	// The two functions treat a bad index differently. For the pressed state, 0 raises and 11
	// reads as false; for the start position, both give no value. The last row also leaves the
	// cursor name and scale in the handler, where the checks after the loop find them.
	const struct {
		const char* call;
		const char* result;
	} cases[] = {
	    {"return Tarnel.GetMouseButtonsPressed(1, 11)", "true\tfalse"},
	    {"return Tarnel.GetMouseButtonsPressed(3)", "false"},
	    {"return Tarnel.GetMouseButtonsPressed(0)", "error: 0: bad button index"},
	    {"return Tarnel.GetMouseButtonsPressed()", "error: Need to pass some button indexes."},
	    {"return select('#', Tarnel.GetMouseStartPosition(0)), select('#', Tarnel.GetMouseStartPosition(11))", "0\t0"},
	    {"local x, y = Tarnel.GetMouseStartPosition(1) return x, y, select('#', Tarnel.GetMouseStartPosition(1))",
	     "7\t8\t8"},
	    {"Tarnel.SetMouseCursor('cursornormal', 2) return select('#', Tarnel.GetMouseCursor())", "2"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.call), c.result) << c.call;
	EXPECT_EQ(mouse->requestedCursor, "cursornormal");
	EXPECT_EQ(mouse->cursorScale, 2.0f);
}

TEST_F(LuaUnsyncedWindowTest, MiniMapRotationTakesTheNearestQuarterTurn)
{
	// With 0 here the minimap accepts a rotation from Lua; the later part of the test sets 1 and
	// the same call changes nothing.
	minimap->canFlip = 0;
	// The angle is rounded to quarter turns and wrapped to 0 to 3. 7 * pi / 4 is 3.5 quarters,
	// rounds to 4 and wraps to 0. 0.8 is about 0.51 quarters and gives 1, -0.7 is about -0.45 and
	// gives 0. 5 * pi is 10 quarters and wraps to 2.
	const struct {
		const char* angle;
		int index;
	} cases[] = {
	    {"-math.pi / 2", 3}, {"7 * math.pi / 4", 0}, {"math.pi", 2}, {"0.8", 1}, {"-0.7", 0}, {"5 * math.pi", 2},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(std::string("Tarnel.SetMiniMapRotation(") + c.angle + ")"), "") << c.angle;
		EXPECT_EQ(static_cast<int>(minimap->GetRotation()), c.index) << c.angle;
	}
	EXPECT_EQ(Run("return Tarnel.GetMiniMapRotation() == math.pi"), "true");
	minimap->canFlip = 1;
	EXPECT_EQ(Run("Tarnel.SetMiniMapRotation(0)"), "");
	EXPECT_EQ(static_cast<int>(minimap->GetRotation()), 2) << "a minimap that turns with the camera keeps its own";
	EXPECT_EQ(Run("return select('#', Tarnel.GetMiniMapGeometry()), Tarnel.GetMiniMapDualScreen()"), "6\tfalse");

	// Just the global is cleared; the fixture still owns the minimap and destroys it. The setter
	// then does nothing and the getters return no values.
	minimap = nullptr;
	EXPECT_EQ(Run("Tarnel.SetMiniMapRotation(1) return select('#', Tarnel.GetMiniMapRotation()), "
	              "select('#', Tarnel.IsAboveMiniMap(1, 1)), select('#', Tarnel.GetMiniMapGeometry())"),
	          "0\t0\t0");
}

TEST_F(LuaUnsyncedWindowTest, WindowCallsWithoutAWindowAnswerFalseAndABadDisplayRaises)
{
	EXPECT_EQ(Run("return Tarnel.SetWindowMinimized(), Tarnel.SetWindowMaximized()"), "false\tfalse");
	EXPECT_EQ(Run("Tarnel.SetWindowGeometry(99, 0, 0, 640, 480, false, false)"),
	          "error: [SetWindowGeometry] Invalid function parameters\n");
	// Six arguments are given, so the seventh, a boolean, is missing. That raises a plain argument
	// error.
	EXPECT_EQ(Run("Tarnel.SetWindowGeometry(1, 0, 0, 640, 480, false)").rfind("error: bad argument #7", 0), 0u);
	luaContextData::Get(L())->synced = true;
	EXPECT_EQ(Run("Tarnel.SetWindowGeometry(99, 0, 0, 640, 480, false, false)"), "") << "silent for synced code";
	luaContextData::Get(L())->synced = false;
	// Without a window the geometry still has its eight values, while the display mode has none.
	EXPECT_EQ(Run("return select('#', Tarnel.GetWindowGeometry()), select('#', Tarnel.GetWindowDisplayMode())"),
	          "8\t0");
}

TEST_F(LuaUnsyncedWindowTest, KeyNamesAndModifiers)
{
	// The key tables are globals, so they are set back to their defaults before names such as 'a'
	// are looked up.
	keyCodes.Reset();
	scanCodes.Reset();
	EXPECT_EQ(Run("return Tarnel.GetModKeyState()"), "false\tfalse\tfalse\tfalse");
	KeyInput::SetKeyModState(KeyInput::CtrlMask, true);
	EXPECT_EQ(Run("return Tarnel.GetModKeyState()"), "false\ttrue\tfalse\tfalse");
	// The modifier state is static and outlives the test, so the key is released again.
	KeyInput::SetKeyModState(KeyInput::CtrlMask, false);
	// GetKeySymbol returns two values, which is why three fields come back.
	EXPECT_EQ(Run("return Tarnel.GetKeyCode('a'), Tarnel.GetKeySymbol(97)"), "97\ta\ta");
	// A missing and an unknown name both give an empty string, so the joined result is just the
	// tab between them.
	EXPECT_EQ(Run("return Tarnel.GetKeyFromScanSymbol(), Tarnel.GetKeyFromScanSymbol('nosuch')"), "\t");
	EXPECT_EQ(Run("return type(Tarnel.GetPressedKeys()), type(Tarnel.GetKeyBindings()), "
	              "#Tarnel.GetActionHotKeys('nosuchaction')"),
	          "table\ttable\t0");
}
