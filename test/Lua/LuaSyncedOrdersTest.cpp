// Orders and command menus from Lua: option words and numbers, parameter
// tables, deliveries to maps and arrays (pairwise or not), the depth limit of
// orders given from order call-ins, command description edits, and the build
// queue in runs of one definition.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/CommandDescription.h"

namespace {
// Every order the units receive, as "unit:command:options:params" in `orders`.
constexpr const char* RecordOrders = R"(
orders = {}
function OnUnitCommand(unit, def, team, cmd, params, options)
	orders[#orders + 1] = unit .. ':' .. cmd .. ':' .. options.coded .. ':' .. table.concat(params, ',')
end
function Orders() local s = table.concat(orders, ' ') orders = {} return s end
)";
} // namespace

TEST_F(CLuaApiTest, OrdersCarryTheirOptionsAndParameters)
{
	const std::string a = std::to_string(Spawn("tank", 300.0f, 300.0f, 0)->id);
	// Orders() empties the record as it returns it, so each case below sees only its own orders.
	Run(RecordOrders);
	// Options may be a list of words, a table of flags or a plain number. Shift is 32 and alt 128,
	// so both together give 160; a flag set to false and an unknown word add nothing. A bare
	// number as parameters counts as a list of one. The expected text starts at the colon because
	// the unit's id is put in front of it.
	const struct {
		std::string args;
		std::string order;
	} cases[] = {
	    {"5, {}, {'shift'}", ":5:32:"},      {"5, {}, {shift = true}", ":5:32:"}, {"5, {}, 32", ":5:32:"},
	    {"5, {}, {shift = false}", ":5:0:"}, {"5, {}, {'nothing'}", ":5:0:"},    {"5, nil, nil", ":5:0:"},
	    {"5, {}, {'shift', 'alt'}", ":5:160:"}, {"5, 7, 0", ":5:0:7"},           {"5, {1, 2}, 0", ":5:0:1,2"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run("Tarnel.GiveOrderToUnit(" + a + ", " + c.args + ") return Orders()"), a + c.order) << c.args;
	}
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnit(" + a + ", 5, math.huge)"),
	          "error: bad argument #3 to 'GiveOrderToUnit' (number expected, got +-Inf (check your code for div0))");
	// Bad parameters and unknown units raise an error instead of returning false, and the message
	// names the call.
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnit(" + a + ", 5, {'x'})"),
	          "error: GiveOrderToUnit(): expected <number idx=1, number value> in params-table");
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnit(77777, 5)"), "error: [GiveOrderToUnit] invalid unitID");
}

TEST_F(CLuaApiTest, OrdersReachEveryListedUnitOnceEachTime)
{
	const std::string a = std::to_string(Spawn("tank", 300.0f, 300.0f, 0)->id);
	const std::string b = std::to_string(Spawn("tank", 340.0f, 300.0f, 0)->id);
	const std::string c = std::to_string(Spawn("tank", 380.0f, 300.0f, 2)->id);
	Run(RecordOrders);
	// Control over team 0 only, with sight of everything: the third tank can be read but not
	// commanded.
	Access(0, -2);
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnitArray({" + a + ", " + a + ", " + c + "}, 5), Orders()"),
	          "2\t" + a + ":5:0: " + a + ":5:0:")
	    << "twice to the same unit, never to another team's";
	EXPECT_EQ(Run("return Tarnel.GiveOrderToUnitMap({}, 'x')"), "0") << "no units: the command is not read";
	// The array form reads its commands before it looks at the units, so a bad array is an error
	// even when there is nobody to receive it.
	EXPECT_EQ(Run("return Tarnel.GiveOrderArrayToUnitMap({}, 'x')"),
	          "error: GiveOrderArrayToUnitMap(): error parsing command array");
	// Full control, so the tank of team 2 now takes orders as well.
	Access(-2, -2);
	const std::string units = "{" + a + ", " + b + ", " + c + "}";
	// Pairwise delivery gives the first unit the first command and so on, and ends with the
	// shorter list: three units and two commands make two deliveries.
	EXPECT_EQ(Run("return Tarnel.GiveOrderArrayToUnitArray(" + units + ", {{5}, {6}}, true), Orders()"),
	          "2\t" + a + ":5:0: " + b + ":6:0:");
	// Without the flag every unit gets the whole array before the next unit's turn. The result
	// counts units, 3, and not the 6 orders.
	EXPECT_EQ(Run("return Tarnel.GiveOrderArrayToUnitArray(" + units + ", {{5}, {6}}), Orders()"),
	          "3\t" + a + ":5:0: " + a + ":6:0: " + b + ":5:0: " + b + ":6:0: " + c + ":5:0: " + c + ":6:0:");
	EXPECT_EQ(Run("return Tarnel.GiveOrderArrayToUnit(" + a + ", {})"), "false");
	// An entry that is not a table is skipped, and the commands around it still arrive.
	EXPECT_EQ(Run("return Tarnel.GiveOrderArrayToUnit(" + a + ", {{5}, 'x', {6}}), Orders()"),
	          "true\t" + a + ":5:0: " + a + ":6:0:");
}

TEST_F(CLuaApiTest, OrdersFromOrderCallInsStopAtSixteen)
{
	const std::string a = std::to_string(Spawn("tank", 300.0f, 300.0f, 0)->id);
	// Each order received gives the same unit another one, so the calls nest. pcall keeps the
	// refusal from unwinding the outer levels, and since only the innermost call fails, its
	// message is the one left in failure.
	Run("depth = 0 function OnUnitCommand(unit, def, team, cmd) "
	    "depth = depth + 1 local ok, err = pcall(Tarnel.GiveOrderToUnit, unit, 5) if not ok then failure = err end end");
	EXPECT_EQ(Run("Tarnel.GiveOrderToUnit(" + a + ", 5) return depth, failure"),
	          "16\t[GiveOrderToUnit] recursion not permitted, max depth: 16");
	// The depth must be back at zero after the refusal too, or later orders would start part of
	// the way to the limit.
	EXPECT_EQ(LuaSyncedCtrlState::Get().inGiveOrder, 0);
}

TEST_F(CLuaApiTest, CommandDescriptionsChangeOnlyForFullControl)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	const std::string id = std::to_string(tank->id);
	// A reference to the unit's live list, so each edit made from Lua shows here at once.
	const auto& descs = tank->commandAI->GetPossibleCommands();
	const size_t before = descs.size();
	ASSERT_GE(before, 2u);

	Run("Tarnel.InsertUnitCmdDesc(" + id + ", {id = 900, name = 'Nine', params = {'s', 2, true, 's2'}})");
	ASSERT_EQ(descs.size(), before + 1);
	EXPECT_EQ(descs.back()->id, 900);
	// The number is stored as text, and the list ends at the first value that is neither string
	// nor number: true is dropped, and so is 's2' after it.
	EXPECT_EQ(descs.back()->params, (std::vector<std::string>{"s", "2"}));
	// Positions count from 1 as in Lua, so this goes in front of everything.
	Run("Tarnel.InsertUnitCmdDesc(" + id + ", 1, {id = 901})");
	EXPECT_EQ(descs.front()->id, 901);
	EXPECT_EQ(Run("Tarnel.InsertUnitCmdDesc(" + id + ", 'x', {})"), "error: Incorrect arguments to InsertUnitCmdDesc/3");
	EXPECT_EQ(Run("Tarnel.EditUnitCmdDesc(" + id + ", 2, {bogus = 1})"), "error: Unknown cmdDesc parameter bogus");
	EXPECT_EQ(Run("Tarnel.EditUnitCmdDesc(" + id + ", 2, {hidden = 'yes'})"), "error: bad hidden argument");

	// This has to be a copy. A reference would see the edit too, and the comparisons below would
	// hold an entry against itself.
	const SCommandDescription second = *descs[1];
	Run("Tarnel.EditUnitCmdDesc(" + id + ", 2, {hidden = true})");
	EXPECT_TRUE(descs[1]->hidden);
	EXPECT_EQ(descs[1]->id, second.id);
	EXPECT_EQ(descs[1]->name, second.name);
	// An index past the end changes nothing and raises no error.
	Run("Tarnel.EditUnitCmdDesc(" + id + ", 99, {hidden = true})");

	// Index 0 names no entry, so both inserted descriptions are still there.
	Run("Tarnel.RemoveUnitCmdDesc(" + id + ", 0)");
	EXPECT_EQ(descs.size(), before + 2);
	// With no index the last entry goes, which is the one with id 900.
	Run("Tarnel.RemoveUnitCmdDesc(" + id + ")");
	EXPECT_EQ(descs.size(), before + 1);
	EXPECT_NE(descs.back()->id, 900);
	Run("Tarnel.InsertUnitCmdDesc(" + id + ", -1e30, {id = 902})");
	EXPECT_EQ(descs.back()->id, 902) << "a position below the int range goes at the end";
	Run("Tarnel.EditUnitCmdDesc(" + id + ", -1e30, {hidden = true})");
	Run("Tarnel.RemoveUnitCmdDesc(" + id + ", -1e30)");
	EXPECT_EQ(descs.size(), before + 2) << "an index below the int range names nothing to edit or remove";
	EXPECT_FALSE(descs.back()->hidden);
	Run("Tarnel.RemoveUnitCmdDesc(" + id + ")");

	// The tank belongs to team 0, which this script may command, yet the removal below must have
	// no effect.
	Access(0, -2);
	Run("Tarnel.RemoveUnitCmdDesc(" + id + ")");
	EXPECT_EQ(descs.size(), before + 1) << "control over the team is not enough";
}

TEST_F(CLuaApiTest, BuildQueuesComeInRunsOfOneDefinition)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	const int A = Def("post")->id;
	const int B = Def("tank")->id;
	// A negative command id orders the building of that definition. The 0 is no build order and is
	// passed over without ending a run, so the first three A count as one run.
	for (const int cmd : {-A, -A, 0, -A, -B, -A})
		tank->commandAI->commandQue.push_back(Command(cmd));
	// The call is registered as a plain global under another name; the name handed to
	// PushBuildQueue is the one that appears in its error message.
	lua_register(handle->State(), "FullBuildQueue",
	             [](lua_State* L) { return LuaSyncedCtrl::PushBuildQueue(L, false, "GetFullBuildQueue"); });
	// Each run is a table with a single pair, definition id to count, and n is the number of runs.
	// The queue above gives A=3, B=1, A=1 and n = 3: the last A is a run of its own because B
	// stands between.
	const std::string runs = Run("local q, n = FullBuildQueue(" + std::to_string(tank->id) + ") "
	                             "local s = {} for i, run in ipairs(q) do for d, c in pairs(run) do "
	                             "s[#s + 1] = d .. '=' .. c end end return table.concat(s, ' '), n");
	EXPECT_EQ(runs, std::to_string(A) + "=3 " + std::to_string(B) + "=1 " + std::to_string(A) + "=1\t3");
	EXPECT_EQ(Run("return FullBuildQueue('x')"), "error: [GetFullBuildQueue] unitID (arg #1) not a number\n");
}
