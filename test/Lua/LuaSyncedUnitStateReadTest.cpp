// Reading a unit as the interface shows it: its order states as a table or as
// separate values (aircraft add their landing states), its movement state by
// kind of move type with per-second speeds and state names, and the tooltip an
// enemy sees of a decoy or a player-named unit.
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/PlayerBase.h"
#include "LuaSynced/LuaPlayerHooks.h"
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitToolTipMap.h"

// Checks order states, movement data, tooltips and the unit a player controls, as different
// readers get them. SetUp spawns four units of team 0 at the indices the tests use: 0 worker W, 1
// post B, 2 plane P, 3 gunship G. The tests write C++ fields directly, choose a reader with Access
// and compare the text of the Lua call. Player and AI data come from global hooks and handlers,
// which TearDown clears so that no test sees those of another.
class CLuaUnitStateReadTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		for (const auto& [global, name] : {std::pair{"W", "worker"}, {"B", "post"}, {"P", "plane"}, {"G", "gunship"}}) {
			// The list grows with each pass, so the units stand 60 apart, at x 200, 260, 320 and
			// 380.
			CUnit* u = Spawn(name, 200.0f + 60.0f * static_cast<float>(units.size()), 300.0f, 0);
			ASSERT_NE(u, nullptr) << name;
			units.push_back(u);
			Name(global, u);
		}
		Access(0, 0, 0);
	}
	void TearDown() override
	{
		// The hooks are reset while the fixture still exists, before the base class takes the rest
		// down.
		luaPlayerHooks = SLuaPlayerHooks();
		skirmishAIHandler.ResetState();
		CLuaUnitApiTest::TearDown();
	}

	// T must fit the unit at that index, for example CStrafeAirMoveType for 2. EXPECT is used
	// because the ASSERT macros return without a value and so cannot stand in a function that
	// returns a reference.
	template <typename T> T& MoveTypeOf(int i)
	{
		T* mt = dynamic_cast<T*>(units[i]->moveType);
		EXPECT_NE(mt, nullptr);
		return *mt;
	}

	std::vector<CUnit*> units;
};

TEST_F(CLuaUnitStateReadTest, StatesAsTableOrValues)
{
	// The values differ from each other so that a swapped order in the result would show.
	units[0]->fireState = 1;
	units[0]->moveState = 2;
	units[0]->activated = true;
	units[0]->commandAI->repeatOrders = true;
	MoveTypeOf<CStrafeAirMoveType>(2).loopbackAttack = true;
	MoveTypeOf<CStrafeAirMoveType>(2).autoLand = false;
	MoveTypeOf<CHoverAirMoveType>(3).autoLand = true;
	// As separate values there are three basic states, four more with the second flag, and two
	// landing states for aircraft with the third. The plane gets 3 + 4 + 2 = 9, the worker stops
	// at 7, and the gunship without the second flag has its landing states at 4 and 5, which
	// leaves nothing at 8. In table form the flags drop or add keys the same way, and leaving them
	// out includes everything.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"local t = Tarnel.GetUnitStates(W) return t.firestate, t.movestate, t['repeat'], t.active, t.cloak, t.autoland",
	     "1\t2\ttrue\ttrue\tfalse\tnil"},
	    {"return Tarnel.GetUnitStates(W, false)", "1\t2\t0"},
	    {"return select('#', Tarnel.GetUnitStates(W, false, true, true))", "7"},
	    {"return Tarnel.GetUnitStates(P, false, true, true)", "2\t0\t0\tfalse\tfalse\tfalse\tfalse\tfalse\ttrue"},
	    {"return select(8, Tarnel.GetUnitStates(G, false, false, true))", ""},
	    {"return select(4, Tarnel.GetUnitStates(G, false, false, true))", "true\tfalse"},
	    {"local t = Tarnel.GetUnitStates(G, true, false) return t['repeat'], t.autoland, t.loopbackattack",
	     "nil\ttrue\tfalse"},
	    {"local t = Tarnel.GetUnitStates(P) return t.autoland, t.loopbackattack", "false\ttrue"},
	    {"return Tarnel.GetUnitStates(B).autorepairlevel", "-1"},
	    {"Tarnel.GetUnitStates('x')", "error: [GetUnitStates] unitID (arg #1) not a number\n"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.expected) << c.code;
	Access(2, 1, 2);
	EXPECT_EQ(Run("return Tarnel.GetUnitStates(W)"), "") << "an enemy reads no states";
}

TEST_F(CLuaUnitStateReadTest, MoveTypeDataByKind)
{
	CGroundMoveType& ground = MoveTypeOf<CGroundMoveType>(0);
	// Stored per frame and reported per second: 2 * 30 = 60.
	ground.currentSpeed = 2.0f;
	ground.currWayPoint = float3(1.0f, 2.0f, 3.0f);
	// A pitch limit of its own proves that maxPitch and maxBank are not read from the same field.
	MoveTypeOf<CStrafeAirMoveType>(2).maxPitch = 0.25f;
	// The static kind has a maxSpeed of 0 but no turnRate key. The last row switches the worker to
	// script movement and back within one call, so it keeps its ground move type for later.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"local d = Tarnel.GetUnitMoveTypeData(W) return d.name, d.currentSpeed, d.currwaypointz, d.progressState, "
	     "d.pathFailures",
	     "ground\t60\t3\tdone\t0"},
	    {"local d = Tarnel.GetUnitMoveTypeData(B) return d.name, d.maxSpeed, d.turnRate", "static\t0\tnil"},
	    {"local d = Tarnel.GetUnitMoveTypeData(P) return d.name, d.maxPitch, d.maxBank ~= d.maxPitch, d.aircraftState",
	     "airplane\t0.25\ttrue\tlanded"},
	    {"Tarnel.MoveCtrl.SetGunshipMoveTypeData(G, 'dontLand', true) local d = Tarnel.GetUnitMoveTypeData(G) "
	     "return d.name, d.dontLand, d.brakeDistance, d.flyState",
	     "gunship\ttrue\t-1\tcruising"},
	    {"Tarnel.MoveCtrl.Enable(W) local d = Tarnel.GetUnitMoveTypeData(W) Tarnel.MoveCtrl.Disable(W) return d.name",
	     "script"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.expected) << c.code;

	// numbers outside the name lists leave their keys out
	MoveTypeOf<CStrafeAirMoveType>(2).aircraftState = static_cast<AAirMoveType::AircraftState>(9);
	EXPECT_EQ(Run("local d = Tarnel.GetUnitMoveTypeData(P) return d.aircraftState, d.name"), "nil\tairplane");
	// Puts back a state the engine knows before anything else uses the plane.
	MoveTypeOf<CStrafeAirMoveType>(2).aircraftState = AAirMoveType::AircraftState::Landed;

	// The pointer is saved so that the unit has its move type again before teardown.
	AMoveType* saved = units[1]->moveType;
	units[1]->moveType = nullptr;
	// Without a move type the table still comes back, with the name as its only key.
	EXPECT_EQ(Run("local d = Tarnel.GetUnitMoveTypeData(B) local n = 0 for _ in pairs(d) do n = n + 1 end "
	              "return d.name, n"),
	          "unknown\t1");
	units[1]->moveType = saved;
}

TEST_F(CLuaUnitStateReadTest, TooltipsShowDecoysAndOwners)
{
	CUnit* fake = Spawn("fake", 600.0f, 600.0f, 0);
	Name("F", fake);
	// The description is written into the shared definition. The enemy's tooltip joins it to the
	// imitated unit's name.
	const_cast<UnitDef*>(Def("bigtank"))->description = "Heavy";
	// A text set for the unit's id goes before the one built from its definition, but only for
	// readers that may know the real unit.
	unitToolTipMap.Set(fake->id, "own tooltip");
	EXPECT_EQ(Run("return Tarnel.GetUnitTooltip(F)"), "own tooltip");
	SeenBy(fake, 1, CUnit::LOS_INLOS | CUnit::LOS_INRADAR);
	Access(2, 1, 2);
	EXPECT_EQ(Run("return Tarnel.GetUnitTooltip(F)"), "Big tank - Heavy") << "an enemy sees what the decoy imitates";
	SeenBy(fake, 1, 0);
	EXPECT_EQ(Run("return Tarnel.GetUnitTooltip(F)"), "") << "an unseen unit has no tooltip";

	// Static, so that the hook lambda can reach it without a capture.
	static PlayerBase leader;
	leader.name = "Ann";
	luaPlayerHooks.count = [] { return 1; };
	luaPlayerHooks.player = [](int n) { return (n == 0) ? &leader : nullptr; };
	// Makes the tooltip name the team's player instead of describing the unit.
	const_cast<UnitDef*>(Def("worker"))->showPlayerName = true;
	Access(0, 0, 0);
	// -1 stands for no leader, and the tooltip is then empty.
	teamHandler.Team(0)->leader = -1;
	EXPECT_EQ(Run("return Tarnel.GetUnitTooltip(W)"), "") << "a team without a leader names nobody";
	teamHandler.Team(0)->leader = 0;
	EXPECT_EQ(Run("return Tarnel.GetUnitTooltip(W)"), "Ann");
	// With an AI on the team the name gets the prefix "AI@", followed by the leader's name.
	skirmishAIHandler.AddSkirmishAI("Bot", "Bot", 0, 0);
	EXPECT_EQ(Run("return Tarnel.GetUnitTooltip(W)"), "AI@Ann");
}

TEST_F(CLuaUnitStateReadTest, PlayerControlledUnitFollowsTheAllianceTable)
{
	// Player 0 drives W and player 2 drives B; player 1 drives nothing. Only player 2 came
	// with the replay.
	static PlayerBase players[3];
	// The arrays are static because the lambdas below capture nothing. Their entries are set on
	// each run of the test.
	static const CUnit* driven[3];
	players[2].isFromDemo = true;
	driven[0] = units[0];
	driven[1] = nullptr;
	driven[2] = units[1];
	luaPlayerHooks.count = [] { return 3; };
	// Both player hooks give null outside 0 to 2, which is what the calls with 3 and -1 depend on.
	luaPlayerHooks.player = [](int n) { return (n >= 0 && n < 3) ? &players[n] : nullptr; };
	luaPlayerHooks.controlledUnit = [](int n) { return (n >= 0 && n < 3) ? driven[n] : nullptr; };
	const std::string w = std::to_string(units[0]->id);
	const std::string b = std::to_string(units[1]->id);

	// Readers -1 and 7 are no ally team that could see the unit, and they get nothing. In a hosted
	// replay only players that came with it are answered, so player 0 drops out and player 2 still
	// gives B.
	const struct {
		int readAllyTeam;
		bool enemyCountsUs;
		bool hostDemo;
		const char* call;
		std::string expected;
	} cases[] = {
	    {-2, false, false, "(0)", w},
	    {0, false, false, "(0)", w},
	    {1, false, false, "(0)", ""},
	    {-1, false, false, "(0)", ""},
	    {7, false, false, "(0)", ""},
	    {-2, false, false, "(1)", ""},
	    {-2, false, false, "(3)", ""},
	    {-2, false, false, "(-1)", ""},
	    // the unit's ally team must count the reader as an ally; the other direction is not asked
	    {1, true, false, "(0)", w},
	    {-2, false, true, "(0)", ""},
	    {-2, false, true, "(2)", b},
	    {-2, false, false, "('x')",
	     "error: bad argument #1 to 'GetPlayerControlledUnit' (number expected, got string)"},
	};
	for (const auto& c : cases) {
		Access(-2, c.readAllyTeam);
		teamHandler.SetAllied(0, 1, c.enemyCountsUs);
		// The opposite direction always gets the opposite value, so an answer for reader 1 can
		// come only from ally team 0 counting ally team 1 as its ally. In the row without that
		// alliance the reverse one is set, and the result is still empty.
		teamHandler.SetAllied(1, 0, !c.enemyCountsUs);
		setup.hostDemo = c.hostDemo;
		EXPECT_EQ(Run(std::string("return Tarnel.GetPlayerControlledUnit") + c.call), c.expected)
		    << "reader " << c.readAllyTeam << " call " << c.call << (c.enemyCountsUs ? " allied" : "")
		    << (c.hostDemo ? " replay" : "");
	}
	// The alliance table and the setup outlive the loop, so both are put back to their plain
	// state.
	teamHandler.SetAllied(0, 1, false);
	teamHandler.SetAllied(1, 0, false);
	setup.hostDemo = false;
}
