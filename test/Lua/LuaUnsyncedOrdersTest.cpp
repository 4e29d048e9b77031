// The unsynced API's orders and selection over the synced API's small unit world:
// who may order, how orders, parameters and options are read, the bytes of the
// AI-command messages that carry them (captured where the client connection would
// take them), which units the local selection takes, the teams' drawn colours, and
// the local messages, chat lines and Lua messages. No order reaches a unit
// here: orders only leave as messages.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Transport/RawPacket.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {
/// A NETMSG_AICOMMANDS as the reader sees it.
struct SAICommands {
	uint8_t player = 0, aiID = 0;
	bool pairwise = false;
	std::vector<int16_t> units;
	// ids, options and params run in parallel: entry i of each belongs to command i. The unit list
	// has its own length.
	std::vector<int32_t> ids;
	std::vector<uint8_t> options;
	std::vector<std::vector<float>> params;
};

// Reads the message the way its receiver would: first a header with values common to all commands,
// then the units, then for each command just the values that are not common. The caller has to
// pass a NETMSG_AICOMMANDS packet, since the message id is not checked here. Reading starts at
// byte 3, behind the id byte and the two-byte size.
SAICommands ReadAICommands(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	netcode::UnpackPacket p(packet, 3);
	SAICommands m;
	uint8_t pairwise = 0;
	int32_t commonID = 0;
	uint8_t commonOptions = 0;
	uint16_t commonCount = 0, unitCount = 0, commandCount = 0;
	p >> m.player >> m.aiID >> pairwise >> commonID >> commonOptions >> commonCount >> unitCount;
	m.pairwise = pairwise != 0;
	// Reading into a vector fills the size it already has, so it must be resized to the count from
	// the header first. The parameter values below follow the same rule.
	m.units.resize(unitCount);
	p >> m.units >> commandCount;
	for (int i = 0; i < commandCount; ++i) {
		int32_t id = commonID;
		uint8_t options = commonOptions;
		uint16_t count = commonCount;
		// Three common values double as marks: id 0, options 255 and count 65535 say that the real
		// value stands with each command. For the commands 10 and 20 with options 0 and 32, both
		// id and options are read in every round. The order id, options, count is part of the
		// layout.
		if (commonID == 0)
			p >> id;
		if (commonOptions == 255)
			p >> options;
		if (commonCount == 65535)
			p >> count;
		std::vector<float> values(count);
		p >> values;
		m.ids.push_back(id);
		m.options.push_back(options);
		m.params.push_back(values);
	}
	// Bytes left over mean that a field was read with the wrong width or skipped, even if the
	// values before it look right.
	EXPECT_EQ(p.GetRemaining(), 0u);
	return m;
}

// Runs the unsynced API against the unit world of the base class, with hooks in place of the local
// player's real surroundings. Orders to the selection end in given, network messages in sent, and
// selection calls change selection. The tests run Lua and then inspect these lists. Rights decides
// what the handle may control and select.
class LuaUnsyncedOrdersTest : public CLuaApiTest {
protected:
	void SetUp() override
	{
		CLuaApiTest::SetUp();
		// The base's handle is destroyed first. Assigning directly would build the new handle
		// while the old one is still alive.
		handle.reset();
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		Rights(0, 0);
		// The hooks are installed for the whole program, so the present ones are kept and put back
		// in TearDown.
		saved = InstalledHooks<SLuaLocalPlayerHooks>();
		SLuaLocalPlayerHooks hooks;
		hooks.controlsTeam = [](int team) { return controlled.count(team) != 0; };
		// An order to the selection arrives here as a command, while orders addressed to units
		// arrive as packets in the send hook. A test must therefore look in the right list.
		hooks.giveCommand = [](const Command& c) { given.push_back(c); };
		hooks.send = [](std::shared_ptr<const netcode::RawPacket> packet) { sent.push_back(std::move(packet)); };
		// Returns the address of the set itself, so a read from Lua sees what the select and
		// deselect hooks changed before it.
		hooks.selection = []() -> const SelectionSet* { return &selection; };
		hooks.select = [](CUnit* unit) { selection.insert(unit->id); };
		hooks.deselect = [](CUnit* unit) { selection.erase(unit->id); };
		hooks.clearSelection = [] { selection.clear(); };
		// Player 1 left the game; player 2 has no name.
		hooks.playerCount = [] { return 4; };
		// The array has exactly as many names as the player count above allows. A number of 4 or
		// more would read past its end, so the two must change together.
		hooks.activePlayerName = [](int player) {
			const char* names[] = {"Alice", "", "", "Carol"};
			return std::string(names[player]);
		};
		InstallHooks(hooks);
		savedMyTeam = gu->myTeam;
		gu->myTeam = 0;
		gu->myPlayerNum = 3;
		gu->spectating = false;
		gs->frameNum = 0;
		gs->noHelperAIs = false;
		gs->godMode = 0;
		u1 = Spawn("tank", 100, 100);
		u2 = Spawn("tank", 140, 100);
		u3 = Spawn("post", 200, 200);
		// This unit belongs to team 2, while the local player and the handle's rights are on team
		// 0.
		foreign = Spawn("tank", 300, 300, 2);
		// The unit ids are known only after spawning. Storing them as Lua globals lets the test
		// strings say U1 or F.
		const std::pair<const char*, const CUnit*> names[] = {{"U1", u1}, {"U2", u2}, {"U3", u3}, {"F", foreign}};
		for (const auto& [name, unit] : names)
			Run(std::string(name) + " = " + std::to_string(unit->id));
	}

	void TearDown() override
	{
		// The old hooks return first; the lists are emptied after that because they are static and
		// would carry over into the next test.
		InstallHooks(saved);
		given.clear();
		sent.clear();
		selection.clear();
		controlled.clear();
		gu->myTeam = savedMyTeam;
		gu->myPlayerNum = 0;
		gs->frameNum = -1;
		CLuaApiTest::TearDown();
	}

	/// The handle's rights as LuaUI derives them: control team, select team.
	void Rights(int ctrlTeam, int selectTeam)
	{
		// A control team of -2 stands for every team and also sets fullCtrl; -1, used in one case
		// below, controls none. Reading is left unrestricted, so a refusal in these tests comes
		// from control or selection rights and not from units the caller cannot see.
		luaContextData& d = handle->Context();
		d.synced = false;
		d.ctrlTeam = ctrlTeam;
		d.fullCtrl = (ctrlTeam == -2);
		d.selectTeam = selectTeam;
		d.readAllyTeam = -2;
		d.fullRead = true;
		d.readTeam = -2;
	}

	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

	// These are static because the hook lambdas capture nothing and could not reach members of the
	// fixture object.
	static inline std::vector<Command> given;
	static inline std::vector<std::shared_ptr<const netcode::RawPacket>> sent;
	using SelectionSet = emilib::HashSet<int, tarnel::synced_hash<int>>;
	/// The selection's ids, whatever their order.
	static std::set<int> Selected() { return {selection.begin(), selection.end()}; }
	static inline SelectionSet selection;
	static inline std::set<int> controlled;

	SLuaLocalPlayerHooks saved;
	int savedMyTeam = 0;
	CUnit* u1 = nullptr;
	CUnit* u2 = nullptr;
	CUnit* u3 = nullptr;
	CUnit* foreign = nullptr;
};
} // namespace

TEST_F(LuaUnsyncedOrdersTest, OrdersNeedARunningGameHelpersAndTheLocalPlayersTeam)
{
	struct Case {
		const char* why;
		int frameNum;
		bool noHelperAIs;
		bool spectating;
		int ctrlTeam;
		std::set<int> controlledTeams;
		bool permitted;
	};
	// Each refused row breaks one condition of the first row. A spectator is permitted as soon as
	// the controlsTeam hook accepts the handle's control team. The hook is asked about that number
	// as it stands, so for every team it must accept -2 itself.
	const Case cases[] = {
	    {"the local team", 0, false, false, 0, {}, true},
	    {"before the first frame", -1, false, false, 0, {}, false},
	    {"helpers forbidden", 0, true, false, 0, {}, false},
	    {"a spectator's own team", 0, false, true, 0, {}, false},
	    {"a spectator controlling the team", 0, false, true, 0, {0}, true},
	    {"another team", 0, false, false, 2, {}, false},
	    {"no team", 0, false, false, -1, {}, false},
	    {"every team, held by the player", 0, false, false, -2, {-2}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		gs->frameNum = c.frameNum;
		gs->noHelperAIs = c.noHelperAIs;
		gu->spectating = c.spectating;
		controlled = c.controlledTeams;
		Rights(c.ctrlTeam, c.ctrlTeam);
		given.clear();
		sent.clear();
		const std::string expected = c.permitted ? "true" : "false";
		EXPECT_EQ(Run("return Tarnel.GiveOrder(0, {}, 0)"), expected);
		EXPECT_EQ(Run("return Tarnel.GiveOrderToUnit(U1, 0, {}, 0)"), expected);
		// Two orders were given, but just the first goes through giveCommand; the one to a unit
		// leaves as a packet. Hence one entry and not two.
		EXPECT_EQ(given.size(), c.permitted ? 1u : 0u);
		// Refused before the command is read: no error for a bad one.
		if (!c.permitted) {
			// 'bad' is no valid command id and would raise if it were read, so a plain false shows
			// that the rights are checked first.
			EXPECT_EQ(Run("return Tarnel.GiveOrderToUnitArray({U1}, 'bad')"), "false");
		}
	}
}

// Without the command menu (the headless program) a rules' or interface's command lines
// are accepted and run nowhere: the synced one would reach no game, the unsynced ones no menu.
TEST_F(LuaUnsyncedOrdersTest, CommandLinesWithoutTheCommandMenuAreAcceptedAndDoNothing)
{
	Rights(0, 0);
	sent.clear();
	EXPECT_EQ(Run("return select('#', Tarnel.SendCommands('cheat', 'give 4 tank @300,0,300'))"), "0");
	EXPECT_EQ(Run("return select('#', Tarnel.SendCommands({'pause', 5}))"), "0");
	EXPECT_EQ(Run("return select('#', Tarnel.SendCommands())"), "0") << "nothing is read: no error";
	EXPECT_TRUE(sent.empty());
	// The first call above contained 'cheat'; the flag shows that the line did not take effect by
	// a direct path either.
	EXPECT_FALSE(gs->cheatEnabled);
}

TEST_F(LuaUnsyncedOrdersTest, ParametersAndOptionsAreReadAsTheMouseWouldGiveThem)
{
	struct Case {
		const char* call;
		std::vector<float> params;
		int options;
	};
	// Shift is 32 and ctrl 64, so both together are 96, whether given as a list or as named flags;
	// a name set to false adds nothing. 'internal' is not accepted from Lua and leaves 0. A number
	// keeps its low eight bits: 264 - 256 = 8. In the parameter table, the gap at 2 closes to {10,
	// 30} and the key x is skipped. A single number is one parameter, and nil options are 0.
	const Case cases[] = {
	    {"Tarnel.GiveOrder(10, {}, {'shift', 'ctrl'})", {}, 96},
	    {"Tarnel.GiveOrder(10, {}, {shift = true, ctrl = true, alt = false})", {}, 96},
	    {"Tarnel.GiveOrder(10, {}, {internal = true})", {}, 0},
	    {"Tarnel.GiveOrder(10, {}, 264)", {}, 8},
	    {"Tarnel.GiveOrder(10, {[1] = 10, [3] = 30, x = 5}, 0)", {10, 30}, 0},
	    {"Tarnel.GiveOrder(10, 7, nil)", {7}, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		given.clear();
		ASSERT_EQ(Run(std::string("return ") + c.call), "true");
		// ASSERT and not EXPECT, because the lines below index given[0] and would read past an
		// empty vector. The parameter count is asserted for the same reason.
		ASSERT_EQ(given.size(), 1u);
		EXPECT_EQ(given[0].GetID(), 10);
		EXPECT_EQ(given[0].GetOpts(), c.options);
		ASSERT_EQ(given[0].GetNumParams(), c.params.size());
		for (size_t i = 0; i < c.params.size(); ++i)
			EXPECT_EQ(given[0].GetParam(i), c.params[i]);
	}
	// Malformed input raises a Lua error with the function's name in it, unlike missing rights,
	// which answer false. The index in the first message is the Lua key of the bad entry.
	const std::pair<const char*, const char*> errors[] = {
	    {"Tarnel.GiveOrder(10, {1, 'a'}, 0)", "GiveOrder(): expected <number idx=2, number value> in params-table"},
	    {"Tarnel.GiveOrder('x', {}, 0)", "GiveOrder(): bad command ID"},
	    {"Tarnel.GiveOrder(10, true, 0)", "GiveOrder(): bad param (expected table, number or nil)"},
	    {"Tarnel.GiveOrderToUnit('u', 10, {}, 0)", "[ParseRawUnit] ID parameter in GiveOrderToUnit() not a number\n"},
	    {"Tarnel.GiveOrderToUnitMap(5, 10, {}, 0)", "GiveOrderToUnitMap(): error parsing unit map"},
	    {"Tarnel.GiveOrderArrayToUnitArray({U1}, 5)", "GiveOrderArrayToUnitArray(): error parsing command array"},
	};
	for (const auto& [call, error] : errors) {
		SCOPED_TRACE(call);
		sent.clear();
		EXPECT_EQ(Run(std::string("return ") + call), std::string("error: ") + error);
		EXPECT_TRUE(sent.empty());
	}
}

TEST_F(LuaUnsyncedOrdersTest, AnOrderToOneUnitLeavesAsOneAICommandMessage)
{
	ASSERT_EQ(Run("return Tarnel.GiveOrderToUnit(U1, 10, {1, 2, 3}, {'alt'}, 45)"), "true");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0]->data[0], NETMSG_AICOMMAND);
	// Reading starts behind the id byte. The length that follows counts the whole packet, with the
	// id and itself, so it must equal the packet's own length.
	netcode::UnpackPacket p(sent[0], 1);
	uint16_t length = 0;
	uint8_t player = 0, aiID = 0, aiTeam = 0, options = 0;
	int16_t unit = 0;
	int32_t id = 0, timeOut = 0;
	// The parameter count has 32 bits in this message, but 16 in the one for several units.
	uint32_t count = 0;
	p >> length >> player >> aiID >> aiTeam >> unit >> id >> timeOut >> options >> count;
	std::vector<float> params(count);
	p >> params;
	EXPECT_EQ(length, sent[0]->length);
	EXPECT_EQ(player, 3);
	EXPECT_EQ(aiID, 255);
	EXPECT_EQ(aiTeam, 255);
	EXPECT_EQ(unit, u1->id);
	EXPECT_EQ(id, 10);
	EXPECT_EQ(timeOut, 45);
	// Alt is 128; the list form {'alt'} gives the same bit a named flag would.
	EXPECT_EQ(options, 128);
	EXPECT_EQ(params, (std::vector<float>{1, 2, 3}));
	EXPECT_EQ(p.GetRemaining(), 0u);
	EXPECT_TRUE(u1->commandAI->commandQue.empty()) << "the unit hears of it only from the server";

	// A foreign or unselectable unit is not addressed, and its command is never read.
	sent.clear();
	u2->noSelect = true;
	// Four ways to miss: a unit of another team, one marked unselectable, a negative id and an id
	// far above any unit. Each answers false before the command 'bad' is read.
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnit(F, 'bad'), Tarnel.GiveOrderToUnit(U2, 'bad'), "
	              "Tarnel.GiveOrderToUnit(-1, 'bad'), Tarnel.GiveOrderToUnit(1e6, 'bad')"),
	          "false\tfalse\tfalse\tfalse");
	EXPECT_TRUE(sent.empty());
	// More parameters than one message holds: the caller's error, nothing sent.
	EXPECT_EQ(Run("local t = {} for i = 1, 16380 do t[i] = i end return Tarnel.GiveOrderToUnit(U1, 10, t, 0)"),
	          "error: [BaseNetProto::SendAICommand] maximum packet-size exceeded");
	// 16380 parameters of 4 bytes are 65520, and the fields before them take 21 more. The sum of
	// 65541 exceeds 65535, the largest value the 16-bit length can hold.
	EXPECT_TRUE(sent.empty());
}

TEST_F(LuaUnsyncedOrdersTest, UnitTablesAddressTheirUnitsInOneMessage)
{
	struct Case {
		const char* call;
		std::vector<const char*> units;
		bool pairwise;
		size_t commands;
	};
	// An array addresses its values in order and keeps duplicates, so U1 appears twice; 'x' and
	// the foreign unit drop out. A map addresses its keys, and the value does not count, not even
	// false. In a list of commands, an entry that is no table is skipped. The pairwise flag is set
	// just when the last argument is true.
	const Case cases[] = {
	    {"Tarnel.GiveOrderToUnitArray({U1, U1, 'x', U2, F}, 10, {5}, 0)", {"U1", "U1", "U2"}, false, 1},
	    {"Tarnel.GiveOrderToUnitMap({[U1] = false, x = U2}, 10, {5}, 0)", {"U1"}, false, 1},
	    {"Tarnel.GiveOrderArrayToUnit(U2, {{10, {1}}, 'skip', {20, 2, {'shift'}}})", {"U2"}, false, 2},
	    {"Tarnel.GiveOrderArrayToUnitMap({[U1] = 1, [U3] = 1}, {{10, {}}})", {"U1", "U3"}, false, 1},
	    {"Tarnel.GiveOrderArrayToUnitArray({U1, U2, U3}, {{10, {}}, {20, {}}}, true)", {"U1", "U2", "U3"}, true, 2},
	    {"Tarnel.GiveOrderArrayToUnitArray({U1, U2}, {{10, {}}, {20, {}}})", {"U1", "U2"}, false, 2},
	};
	const std::map<std::string, int> ids = {{"U1", u1->id}, {"U2", u2->id}, {"U3", u3->id}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		sent.clear();
		ASSERT_EQ(Run(std::string("return ") + c.call), "true");
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0]->data[0], NETMSG_AICOMMANDS);
		const SAICommands m = ReadAICommands(sent[0]);
		EXPECT_EQ(m.player, 3);
		EXPECT_EQ(m.aiID, 255);
		EXPECT_EQ(m.pairwise, c.pairwise);
		// Narrowed to 16 bits, the width in which the message carries unit ids.
		std::vector<int16_t> expected;
		for (const char* name : c.units)
			expected.push_back(static_cast<int16_t>(ids.at(name)));
		// A map's order is the table's: compare as sets where the keys decide it.
		if (std::string(c.call).find("Map") != std::string::npos) {
			EXPECT_EQ(std::multiset<int16_t>(m.units.begin(), m.units.end()),
			          std::multiset<int16_t>(expected.begin(), expected.end()));
		} else {
			EXPECT_EQ(m.units, expected);
		}
		EXPECT_EQ(m.ids.size(), c.commands);
	}
	// The table above checks how many commands arrive; this one checks their contents. at(0)
	// throws if nothing was sent, where an index would be undefined.
	const SAICommands two = [&] {
		sent.clear();
		Run("Tarnel.GiveOrderArrayToUnit(U2, {{10, {1}}, {20, 2, {'shift'}}})");
		return ReadAICommands(sent.at(0));
	}();
	EXPECT_EQ(two.ids, (std::vector<int32_t>{10, 20}));
	EXPECT_EQ(two.options, (std::vector<uint8_t>{0, 32}));
	EXPECT_EQ(two.params, (std::vector<std::vector<float>>{{1}, {2}}));

	// Nothing addressable, or no command: false and nothing sent; without units the command
	// is never read.
	sent.clear();
	// The first two calls have no unit left to address, the last two no command: an empty list,
	// and a list whose single entry is no table.
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnitArray({F, 'x'}, 'bad'), Tarnel.GiveOrderToUnitMap({}, 'bad'), "
	              "Tarnel.GiveOrderArrayToUnitArray({U1}, {}), Tarnel.GiveOrderArrayToUnit(U1, {5})"),
	          "false\tfalse\tfalse\tfalse");
	EXPECT_TRUE(sent.empty());
}

TEST_F(LuaUnsyncedOrdersTest, AnOversizedMessageIsDroppedWithAWarningAndTheOrderStillAnswersTrue)
{
	CLogCapture capture;
	// 3000 parameters are 12000 bytes, well below what a 16-bit length could express, yet this
	// path drops the message. It also reports differently from the single-unit order, which
	// raises: here the caller gets true and the log gets the warning.
	EXPECT_EQ(Run("local t = {} for i = 1, 3000 do t[i] = i end return Tarnel.GiveOrderToUnitArray({U1}, 10, t, 0)"),
	          "true");
	EXPECT_TRUE(sent.empty());
	EXPECT_NE(capture.AllText().find("[SendCommandsToUnits] discarded oversized (len="), std::string::npos)
	    << capture.AllText();
	// A spectator without god mode sends nothing either, though it may order its controlled team.
	gu->spectating = true;
	// Control of team 0 passes the rights check for a spectator, so the true below shows that the
	// message is held back at a later step.
	controlled = {0};
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnitArray({U1}, 10, {}, 0)"), "true");
	EXPECT_TRUE(sent.empty());
}

TEST_F(LuaUnsyncedOrdersTest, TheSelectionTakesOnlyUnitsTheCallerMaySelect)
{
	struct Case {
		const char* code;
		std::vector<CUnit*> selected;
	};
	// A select call replaces the selection unless its second argument is true, and SelectUnit(nil)
	// empties it. The array form reads the values under any key, so x = U3 counts while 's' is
	// skipped. The map form reads the keys, so U2 is taken although its value is false. The
	// foreign unit is left out in every form.
	const Case cases[] = {
	    {"Tarnel.SelectUnit(U1)", {u1}},
	    {"Tarnel.SelectUnit(U1) Tarnel.SelectUnit(U3, true)", {u1, u3}},
	    {"Tarnel.SelectUnit(U1) Tarnel.SelectUnit(nil)", {}},
	    {"Tarnel.SelectUnitArray({U1, 's', x = U3})", {u1, u3}},
	    {"Tarnel.SelectUnitMap({[U2] = false, [F] = true})", {u2}},
	    {"Tarnel.SelectUnitArray({U1, U2}) Tarnel.DeselectUnitMap({[U1] = 1})", {u2}},
	    {"Tarnel.SelectUnitArray({U1, U2, U3}) Tarnel.DeselectUnitArray({U3}) Tarnel.DeselectUnit(U1)", {u2}},
	    {"Tarnel.SelectUnit(U1) Tarnel.SelectUnitArray({U2}, true) Tarnel.SelectUnitArray({U3})", {u3}},
	    {"Tarnel.SelectUnit(F)", {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		// The set is static and keeps what the row before selected, so each row starts empty.
		selection.clear();
		ASSERT_EQ(Run(c.code), "");
		std::set<int> expected;
		for (const CUnit* unit : c.selected)
			expected.insert(unit->id);
		EXPECT_EQ(Selected(), expected);
	}
	// Full select takes every team's units; a controlled team's units pass as well.
	selection.clear();
	Rights(0, -2);
	Run("Tarnel.SelectUnit(F)");
	EXPECT_EQ(Selected(), (std::set<int>{foreign->id}));
	selection.clear();
	Rights(0, 0);
	// The rights are back at team 0 here, so it is the hook's answer for team 2 that lets the
	// foreign unit in.
	controlled = {2};
	Run("Tarnel.SelectUnit(F)");
	EXPECT_EQ(Selected(), (std::set<int>{foreign->id}));

	// A unit marked unselectable leaves the selection and cannot come back.
	selection = {u1->id, u2->id};
	// The select call passes true to append. Without it, the call would replace the selection and
	// the check on U2 below could not tell a refusal from a replacement.
	EXPECT_EQ(Run("Tarnel.SetUnitNoSelect(U1, true) Tarnel.SelectUnit(U1, true) return Tarnel.GetUnitNoSelect(U1)"),
	          "true");
	EXPECT_EQ(Selected(), (std::set<int>{u2->id}));
	EXPECT_EQ(Run("return Tarnel.SelectUnitArray(5)"), "error: [SelectUnitArray] 1st argument must be a table");
	EXPECT_EQ(Run("return Tarnel.SetUnitNoSelect(U2, 1)").rfind("error: bad argument #2", 0), 0u);
	EXPECT_EQ(Run("return Tarnel.SetUnitNoSelect(F, 1)"), "") << "a foreign unit is ignored before its flag is read";
	EXPECT_EQ(Run("return Tarnel.SelectUnit('x')"),
	          "error: [ParseRawUnit] ID parameter in SelectUnit() not a number\n");
}

TEST_F(LuaUnsyncedOrdersTest, SelectionReadsListSortAndCountByDefinition)
{
	const CUnit* u4 = Spawn("tank", 180, 100);
	Run("U4 = " + std::to_string(u4->id));
	selection = {u1->id, u2->id, u3->id, u4->id};
	// Both Lua tables use the unit definition's id as key, so the numbers are put into the code
	// strings. With the unit spawned above there are three tanks and one post.
	const std::string tank = std::to_string(u1->unitDef->id), post = std::to_string(u3->unitDef->id);
	EXPECT_EQ(Run("return Tarnel.GetSelectedUnitsCount(), #Tarnel.GetSelectedUnits()"), "4\t4");
	// The second result counts the different definitions, here 2, and not the units.
	EXPECT_EQ(Run("local c, n = Tarnel.GetSelectedUnitsCounts() return c[" + tank + "], c[" + post + "], n"),
	          "3\t1\t2");
	EXPECT_EQ(Run("local s, n = Tarnel.GetSelectedUnitsSorted() return #s[" + tank + "], s[" + post + "][1] == U3, n"),
	          "3\ttrue\t2");
	// Three calls but two results: for an id without a unit the function returns no value, where
	// an unselected unit gives false.
	EXPECT_EQ(Run("return Tarnel.IsUnitSelected(U1), Tarnel.IsUnitSelected(F), Tarnel.IsUnitSelected(-1)"),
	          "true\tfalse");
	selection.clear();
	EXPECT_EQ(Run("local c, n = Tarnel.GetSelectedUnitsCounts() return next(c), n, #Tarnel.GetSelectedUnits()"),
	          "nil\t0\t0");
	EXPECT_EQ(Run("Tarnel.SetUnitNoGroup(U1, true) return Tarnel.GetUnitNoGroup(U1), Tarnel.GetUnitNoGroup(U2)"),
	          "true\tfalse");
}

TEST_F(LuaUnsyncedOrdersTest, TeamColoursAreClampedBytesAndTheStartColourStays)
{
	const CTeam* team = teamHandler.Team(1);
	// A copy, not a reference into the team, so that a change of the start colour would show in
	// the comparison below.
	const std::vector<uint8_t> start(std::begin(team->origColor), std::end(team->origColor));
	const std::string startText = Run("return Tarnel.GetTeamOrigColor(1)");
	struct Case {
		const char* call;
		std::vector<uint8_t> color;
	};
	// Components are clamped to 0 to 1, multiplied by 255 and cut to a whole byte: 2 gives 255, -1
	// gives 0, and 0.5 gives 127.5 and so 127. A missing alpha is full, 255, while a given 0 stays
	// 0.
	const Case cases[] = {
	    {"Tarnel.SetTeamColor(1, 2, -1, 0.5)", {255, 0, 127, 255}},
	    {"Tarnel.SetTeamColor(1, 0.2, 0.4, 0.6, 0)", {51, 102, 153, 0}},
	    {"Tarnel.SetTeamColor(1, 0, 1, 1)", {0, 255, 255, 255}},
	    // A bad team reads none of the components.
	    {"Tarnel.SetTeamColor(99, 'x') Tarnel.SetTeamColor(-1, {})", {0, 255, 255, 255}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		ASSERT_EQ(Run(c.call), "");
		EXPECT_EQ(std::vector<uint8_t>(std::begin(team->color), std::end(team->color)), c.color);
	}
	// The colour is the one the third row set, read back as fractions of 255.
	EXPECT_EQ(Run("return Tarnel.GetTeamColor(1)"), "0\t1\t1\t1");
	EXPECT_EQ(std::vector<uint8_t>(std::begin(team->origColor), std::end(team->origColor)), start);
	EXPECT_EQ(Run("return Tarnel.GetTeamOrigColor(1)"), startText);
	EXPECT_EQ(Run("return Tarnel.GetTeamColor(-1)"), "");
	EXPECT_EQ(Run("return Tarnel.GetTeamOrigColor(99)"), "");
	// Besides text, the setter refuses not-a-number (0/0) and infinity (1/0), for alpha too. A
	// clamp alone would let not-a-number through to the byte conversion.
	for (const char* call : {"Tarnel.SetTeamColor(1, 'x', 1, 1)", "Tarnel.SetTeamColor(1, 0/0, 1, 1)",
	                         "Tarnel.SetTeamColor(1, 1, 1, 1, 1/0)"}) {
		SCOPED_TRACE(call);
		EXPECT_EQ(Run(call).rfind("error: bad argument #", 0), 0u);
	}
	EXPECT_EQ(Run("return Tarnel.GetTeamColor(1)"), "0\t1\t1\t1") << "a refused colour changes nothing";
}

TEST_F(LuaUnsyncedOrdersTest, LocalMessagesPutInPlayerNamesAndReachOnlyTheirAddressees)
{
	gu->myAllyTeam = 0;
	struct Case {
		const char* call;
		const char* logged; // null: nothing logged
	};
	// A name replaces each <PLAYERn>, also with a space before the digits; an incomplete start
	// such as '<P' stays as it is. The local player is number 3 on team 0 and ally team 0 and does
	// not spectate, so the last rows tell addressed messages from others. SendMessageToPlayer(1)
	// has no text and still does not raise, because another player is addressed.
	const Case cases[] = {
	    {"Tarnel.SendMessage('<PLAYER0> hi')", "Alice hi"},
	    {"Tarnel.SendMessage('<PLAYER0>')", "Alice"},
	    {"Tarnel.SendMessage('<P')", "<P"},
	    {"Tarnel.SendMessage('a <PLAYER3> and <PLAYER0>, <PLAYER 3>.')", "a Carol and Alice, Carol."},
	    {"Tarnel.SendMessageToPlayer(3, 'to me')", "to me"},
	    {"Tarnel.SendMessageToPlayer(1)", nullptr},
	    {"Tarnel.SendMessageToTeam(0, 'my team')", "my team"},
	    {"Tarnel.SendMessageToAllyTeam(1, 'theirs')", nullptr},
	    {"Tarnel.SendMessageToSpectators('watchers')", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		// A new capture for each row, so that the empty-log check does not see the text of the row
		// before.
		CLogCapture capture;
		ASSERT_EQ(Run(c.call), "");
		if (c.logged != nullptr)
			EXPECT_NE(capture.AllText().find(c.logged), std::string::npos) << capture.AllText();
		else
			EXPECT_TRUE(capture.AllText().empty()) << capture.AllText();
	}
	// Players 1 and 2 both have an empty name and are refused alike. Of an overlong number the
	// first seven digits are used, which keeps it within an int and still names no player.
	const std::pair<const char*, const char*> errors[] = {
	    {"Tarnel.SendMessage('<PLAYERx>')", "Bad message format: <PLAYERx>"},
	    {"Tarnel.SendMessage('hi <PLAYER3')", "Bad message format: hi <PLAYER3"},
	    {"Tarnel.SendMessage('<PLAYER1> left')", "Invalid player number 1 in message"},
	    {"Tarnel.SendMessage('<PLAYER2> nameless')", "Invalid player number 2 in message"},
	    {"Tarnel.SendMessage('<PLAYER99999999999> far')", "Invalid player number 9999999 in message"},
	};
	for (const auto& [call, error] : errors) {
		SCOPED_TRACE(call);
		EXPECT_EQ(Run(call).rfind(std::string("error: ") + error, 0), 0u) << Run(call);
	}
	EXPECT_TRUE(sent.empty()) << "local messages never leave this machine";
}

TEST_F(LuaUnsyncedOrdersTest, ChatAndLuaMessagesLeaveAsNetworkMessagesFromTheLocalPlayer)
{
	struct Case {
		const char* call;
		int destination;
		std::string text;
	};
	// A number is sent as its text, so 12 becomes "12". Lines longer than 127 characters are cut
	// without an error. For a private line the destination field holds the player's number itself.
	const Case cases[] = {
	    {"Tarnel.SendPublicChat('hello')", ChatMessage::TO_EVERYONE, "hello"},
	    {"Tarnel.SendAllyChat(12)", ChatMessage::TO_ALLIES, "12"},
	    // A chat line is a text of the protocol: it ends at its first zero byte.
	    {"Tarnel.SendSpectatorChat('a\\0b')", ChatMessage::TO_SPECTATORS, "a"},
	    {"Tarnel.SendPrivateChat('psst', 3)", 3, "psst"},
	    {"Tarnel.SendPublicChat(string.rep('x', 200))", ChatMessage::TO_EVERYONE, std::string(127, 'x')},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		sent.clear();
		ASSERT_EQ(Run(c.call), "");
		ASSERT_EQ(sent.size(), 1u);
		const ChatMessage chat(sent[0]);
		EXPECT_EQ(chat.fromPlayer, 3);
		EXPECT_EQ(chat.destination, c.destination);
		EXPECT_EQ(chat.msg, c.text);
	}
	sent.clear();
	Run("Tarnel.SendPublicChat('')");
	EXPECT_TRUE(sent.empty()) << "an empty line is not sent";
	// With four players the valid numbers are 0 to 3, so 4 and -1 are the nearest refused ones.
	// The long Lua message is one byte above the limit: 65529 + 7 = 65536, while a 16-bit size
	// ends at 65535.
	const std::pair<const char*, const char*> errors[] = {
	    {"Tarnel.SendPublicChat('a', 'b')", "Incorrect arguments to Tarnel.SendPublicChat(message string)"},
	    {"Tarnel.SendAllyChat({})", "Incorrect arguments to Tarnel.SendAllyChat(message string)"},
	    {"Tarnel.SendPrivateChat('m')", "Incorrect arguments to Tarnel.SendPrivateChat(message string, playerID integer)"},
	    {"Tarnel.SendPrivateChat('m', 4)", "Error in function 'SendPrivateChat': Invalid Player ID 4"},
	    {"Tarnel.SendPrivateChat('m', -1)", "Error in function 'SendPrivateChat': Invalid Player ID -1"},
	    {"Tarnel.SendLuaUIMsg('m', 'x')", "Unknown SendLuaUIMsg() mode"},
	    {"Tarnel.SendLuaRulesMsg(string.rep('x', 65529))",
	     "SendLuaRulesMsg() packet error: [BaseNetProto::SendLuaMsg] maximum packet-size exceeded"},
	};
	for (const auto& [call, error] : errors) {
		SCOPED_TRACE(call);
		sent.clear();
		EXPECT_EQ(Run(call), std::string("error: ") + error);
		EXPECT_TRUE(sent.empty());
	}

	// Lua messages: id, size, player, script, mode, then the bytes as they are.
	struct LuaCase {
		const char* call;
		uint16_t script;
		uint8_t mode;
		size_t bytes;
	};
	// The mode travels as the first letter of the given word, so 'allies' gives 'a', and a missing
	// mode gives 0. Unlike a chat line, the text keeps its zero bytes: 'a\0b' counts as 3. The
	// last row is the longest that fits, 65528 + 7 = 65535.
	const LuaCase luaCases[] = {
	    {"Tarnel.SendLuaUIMsg('hi', 'allies')", 2000, 'a', 2},
	    {"Tarnel.SendLuaUIMsg('hi', 's')", 2000, 's', 2},
	    {"Tarnel.SendLuaUIMsg('hi')", 2000, 0, 2},
	    {"Tarnel.SendLuaGaiaMsg('a\\0b')", 300, 0, 3},
	    {"Tarnel.SendLuaRulesMsg(string.rep('x', 65528))", 100, 0, 65528},
	};
	for (const LuaCase& c : luaCases) {
		SCOPED_TRACE(c.call);
		sent.clear();
		ASSERT_EQ(Run(c.call), "");
		ASSERT_EQ(sent.size(), 1u);
		netcode::UnpackPacket p(sent[0], 1);
		uint16_t size = 0, script = 0;
		uint8_t player = 0, mode = 0;
		p >> size >> player >> script >> mode;
		EXPECT_EQ(sent[0]->data[0], NETMSG_LUAMSG);
		// The 7 are the bytes before the text: one for the id, two for the size, one for the
		// player, two for the script and one for the mode.
		EXPECT_EQ(size, 7 + c.bytes);
		EXPECT_EQ(player, 3);
		EXPECT_EQ(script, c.script);
		EXPECT_EQ(mode, c.mode);
		EXPECT_EQ(p.GetRemaining(), c.bytes);
	}
}
