// Creating, destroying and transferring units from Lua: the argument errors,
// facings, teams and limits of CreateUnit, the recycling of ids, the cause the
// destroyed call-ins see, and the unit limit a transfer carries along.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "Sim/Teams/TeamHandler.h"

// Calls CreateUnit, DestroyUnit and TransferUnit from Lua snippets and checks both the returned
// text and the units, teams and counters behind it. Malformed arguments raise an error, while a
// well-formed request that can't be met, such as a taken id or a full unit limit, returns nothing
// or false. Call-ins are plain Lua globals that the snippets define, and they run inside the
// creating or destroying call. Units and globals stay in place between the Run calls of a test, so
// later checks rely on earlier ones.
TEST_F(CLuaApiTest, CreateUnitChecksItsArguments)
{
	// With the team left out, the fixture's initial access supplies -2, which is rejected as a
	// team number. Team 4 does not exist. Infinity is caught while the arguments are read, before
	// any team or def check can report it.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"Tarnel.CreateUnit(0, 100, 10, 100, 0, 0)", "error: [CreateUnit()]: bad unitDef ID: 0"},
	    {"Tarnel.CreateUnit(99, 100, 10, 100, 0, 0)", "error: [CreateUnit()]: bad unitDef ID: 99"},
	    {"Tarnel.CreateUnit('nothing', 100, 10, 100, 0, 0)", "error: [CreateUnit()]: bad unitDef name: nothing"},
	    {"Tarnel.CreateUnit(true, 100, 10, 100, 0, 0)", "error: [CreateUnit()] incorrect type for first argument"},
	    {"Tarnel.CreateUnit('tank', 100, 10, 100, 'up', 0)", "error: CreateUnit(): bad facing string \"up\""},
	    {"Tarnel.CreateUnit('tank', 100, 10, 100, nil, 0)", "error: CreateUnit(): bad facing parameter"},
	    {"Tarnel.CreateUnit('tank', 100, 10, 100, 0)", "error: [CreateUnit()]: invalid team number (-2)"},
	    {"Tarnel.CreateUnit('tank', 100, 10, 100, 0, 4)", "error: [CreateUnit()]: invalid team number (4)"},
	    {"Tarnel.CreateUnit('tank', 1/0, 10, 100, 0, 0)",
	     "error: bad argument #2 to 'CreateUnit' (number expected, got +-Inf (check your code for div0))"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;

	// From here the caller belongs to team 1 and may control only that team: naming team 0 is
	// refused, and leaving the team out now gives 1.
	Access(1, -2);
	EXPECT_EQ(Run("Tarnel.CreateUnit('tank', 100, 10, 100, 0, 0)"), "error: [CreateUnit()]: not a controllable team (0)");
	EXPECT_EQ(Run("return Tarnel.GetUnitTeam(Tarnel.CreateUnit('TANK', 100, 10, 100, 0))"), "1")
	    << "the default team is the caller's own; names ignore case";
}

TEST_F(CLuaApiTest, CreateUnitFacesFoldedDirections)
{
	// Numbers above 3 wrap, so 7 becomes 7 mod 4 = 3, but negative ones are held at 0: -2 gives 0,
	// not 2. Names ignore case, and NaN becomes 0.
	const struct {
		const char* facing;
		int expected;
	} cases[] = {{"7", 3}, {"-2", 0}, {"'North'", 2}, {"'east'", 1}, {"0/0", 0}};
	for (const auto& c : cases) {
		const std::string id = Run(std::string("return Tarnel.CreateUnit('post', 400, 10, 400, ") + c.facing + ", 0)");
		ASSERT_NE(id, "") << c.facing;
		EXPECT_EQ(unitHandler->GetUnit(std::stoi(id))->buildFacing, c.expected) << c.facing;
		// Each unit is removed before the next one is created at the same position.
		Run("Tarnel.DestroyUnit(" + id + ", false, false, nil, true)");
	}
}

TEST_F(CLuaApiTest, CreateUnitHonoursLimitsAndRequestedIds)
{
	EXPECT_NE(Run("return Tarnel.CreateUnit('single', 100, 10, 100, 0, 0)"), "");
	EXPECT_EQ(Run("return Tarnel.CreateUnit('single', 200, 10, 100, 0, 0)"), "") << "one of its kind per team";

	// The last argument asks for a particular id. If it is in use, no unit is made and no other id
	// is substituted.
	EXPECT_EQ(Run("return Tarnel.CreateUnit('tank', 300, 10, 300, 0, 0, false, true, 50)"), "50");
	EXPECT_EQ(Run("return Tarnel.CreateUnit('tank', 320, 10, 300, 0, 0, false, true, 50)"), "") << "50 is taken";
	// The two literals join as ")return", which Lua still reads as two statements. The final true
	// recycles the id at once, so the creation that follows can take 50 again.
	EXPECT_EQ(Run("Tarnel.DestroyUnit(50, false, false, nil, true)"
	              "return Tarnel.CreateUnit('tank', 340, 10, 300, 0, 1, false, true, 50)"),
	          "50")
	    << "a recycled id is free again within the same call";
	EXPECT_EQ(Run("return Tarnel.GetUnitTeam(50)"), "1");

	// Called through pcall the function has no name to report, hence the '?' in the message.
	EXPECT_EQ(Run("return pcall(Tarnel.CreateUnit, 'tank', 300, 10, 300, 0, 0, false, true, {})"),
	          "false\tbad argument #9 to '?' (number expected, got table)");
	// The error leaves CreateUnit early, and the nesting counter must still return to 0.
	EXPECT_EQ(LuaSyncedCtrlState::Get().inCreateUnit, 0);
}

TEST_F(CLuaApiTest, RecyclingInsideTheCreationCallInKeepsTheCallerSafe)
{
	// The call-in removes the unit while CreateUnit is still running, so CreateUnit has to notice
	// this before it returns an id.
	Run("function OnUnitCreated(id) Tarnel.DestroyUnit(id, false, false, nil, true) end");
	EXPECT_EQ(Run("return Tarnel.CreateUnit('post', 300, 10, 300, 0, 0)"), "")
	    << "the unit died in its own creation";
	EXPECT_TRUE(unitHandler->GetActiveUnits().empty());
}

TEST_F(CLuaApiTest, LuaKillsReachTheCallInsAsTheirOwnCause)
{
	const CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	// The seventh parameter carries the cause of death when no weapon was involved, so it is
	// stored for the checks below.
	Run("function OnUnitDestroyed(id, def, team, attacker, attackerDef, attackerTeam, weaponDef) cause = weaponDef end");
	Run("Tarnel.DestroyUnit(" + std::to_string(tank->id) + ")");
	EXPECT_EQ(Run("return cause"), "-21");
	// cause is cleared first: a second call-in for the same unit would set it to -21 again.
	EXPECT_EQ(Run("cause = nil Tarnel.DestroyUnit(" + std::to_string(tank->id) + ") return cause"), "nil")
	    << "a dead unit is left alone";
}

TEST_F(CLuaApiTest, TransferCarriesTheUnitLimitOnlyWhenItSucceeds)
{
	const CUnit* single = Spawn("single", 300.0f, 300.0f, 0);
	Spawn("single", 400.0f, 300.0f, 1);
	const CUnit* tank = Spawn("tank", 500.0f, 300.0f, 0);
	const auto limits = [] {
		return std::to_string(teamHandler.Team(0)->maxUnits) + " " + std::to_string(teamHandler.Team(1)->maxUnits);
	};
	const std::string before = limits();
	EXPECT_EQ(Run("return Tarnel.TransferUnit(" + std::to_string(single->id) + ", 1, true, true)"), "false")
	    << "team 1 already has its one of the kind";
	EXPECT_EQ(limits(), before);
	EXPECT_EQ(Run("return Tarnel.TransferUnit(" + std::to_string(tank->id) + ", 1, true, true)"), "true");
	// One slot moves along with the unit. Both teams start with equal limits, so 100 and 100 would
	// become 99 and 101, a difference of 2.
	EXPECT_EQ(limits(), std::to_string(teamHandler.Team(0)->maxUnits) + " " +
	                        std::to_string(teamHandler.Team(0)->maxUnits + 2));
	// A team that does not exist returns nothing, unlike the false given for a full team.
	EXPECT_EQ(Run("return Tarnel.TransferUnit(" + std::to_string(tank->id) + ", 4)"), "") << "no team 4";
	EXPECT_EQ(Run("return Tarnel.TransferUnit(" + std::to_string(tank->id) + ", -1)"), "");
}
