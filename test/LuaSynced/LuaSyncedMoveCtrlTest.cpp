// Moving units by script through `MoveCtrl`: switching move control on and
// off, the scripted functions that need it, headings and progress states, the
// move-type members set by key with values of the right kind only, and move
// definitions.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/HoverAirMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/ScriptMoveType.h"
#include "Sim/MoveTypes/StrafeAirMoveType.h"
#include "System/Log/LogCapture.h"

TEST_F(CLuaUnitApiTest, MoveControlSwitchesAndGuardsTheScriptedFunctions)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	// Most of these calls have missing or wrong arguments on purpose. Their empty results show
	// that move control is checked before the arguments are: SetExtrapolate(U, 1) is silent here
	// and an error once control is on.
	const std::string scripted[] = {
	    "SetTag(U, {})", "GetTag(U)", "SetProgressState(U)", "SetExtrapolate(U, 1)", "SetPosition(U, 'x')",
	    "SetHeading(U)", "SetLimits(U, 1)", "SetNoBlocking(U, 3)", "SetCollideStop(U)", "SetPhysics(U)",
	};
	for (const std::string& call : scripted)
		EXPECT_EQ(Run("return Tarnel.MoveCtrl." + call), "") << call << " needs move control";

	EXPECT_EQ(Run("return Tarnel.MoveCtrl.IsEnabled(U)"), "false");
	Run("Tarnel.MoveCtrl.Enable(U)");
	// Kept to compare addresses: a second Enable that built a new move type would lose settings
	// such as the tag.
	const AMoveType* scriptedType = unit->moveType;
	Run("Tarnel.MoveCtrl.Enable(U)");
	EXPECT_EQ(unit->moveType, scriptedType) << "a second Enable keeps the scripted move type";
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.IsEnabled(U)"), "true");

	// The plain cast is valid because the unit is under move control here, so its move type is the
	// scripted one.
	auto* mt = static_cast<CScriptMoveType*>(unit->moveType);
	// A number or string that names no state is quoted in the error, and names are case-sensitive,
	// so 'Done' fails where 'done' works. A table or a missing value counts as wrong arguments
	// instead. The last row shows three functions that accept whatever they are given and raise
	// nothing.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"Tarnel.MoveCtrl.SetTag(U, 7) return Tarnel.MoveCtrl.GetTag(U)", "7"},
	    {"Tarnel.MoveCtrl.SetExtrapolate(U, 1)", "error: bad argument #2 to 'SetExtrapolate' (boolean expected, got number)"},
	    {"Tarnel.MoveCtrl.SetProgressState(U, 3)", "error: SetProgressState(): bad state value (3)"},
	    {"Tarnel.MoveCtrl.SetProgressState(U, 'Done')", "error: SetProgressState(): bad state value (Done)"},
	    {"Tarnel.MoveCtrl.SetProgressState(U, {})", "error: Incorrect arguments to SetProgressState()"},
	    {"Tarnel.MoveCtrl.SetProgressState(U)", "error: Incorrect arguments to SetProgressState()"},
	    {"Tarnel.MoveCtrl.SetPosition(U, 1/0, 0, 0)",
	     "error: bad argument #2 to 'SetPosition' (number expected, got +-Inf (check your code for div0))"},
	    {"Tarnel.MoveCtrl.SetRotationOffset({}) Tarnel.MoveCtrl.SetShotStop() Tarnel.MoveCtrl.SetSlopeStop(0/0)", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;

	// A numeric state loses its fraction, so 0.9 becomes 0 and means the same as 'done'. The state
	// is set back to Active on each pass, or the first success would hide a later failure.
	for (const char* state : {"'done'", "0", "0.9"}) {
		mt->progressState = AMoveType::Active;
		Run(std::string("Tarnel.MoveCtrl.SetProgressState(U, ") + state + ")");
		EXPECT_EQ(mt->progressState, AMoveType::Done) << state;
	}
	// This flag accepts the number 1 as true and a missing value as false, unlike SetExtrapolate,
	// which insists on a boolean.
	Run("Tarnel.MoveCtrl.SetCollideStop(U, 1)");
	EXPECT_TRUE(mt->groundStop);
	Run("Tarnel.MoveCtrl.SetCollideStop(U)");
	EXPECT_FALSE(mt->groundStop);
	Run("Tarnel.MoveCtrl.SetPosition(U, 400, 30, 410)");
	EXPECT_EQ(unit->pos, float3(400.0f, 30.0f, 410.0f));

	Run("Tarnel.MoveCtrl.Disable(U)");
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.IsEnabled(U)"), "false");
}

TEST_F(CLuaUnitApiTest, ScriptedHeadingsWrapIntoSixteenBits)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	Name("U", unit);
	Run("Tarnel.MoveCtrl.Enable(U)");
	// The value is cut to a whole number and its low sixteen bits are read as signed: 40000 -
	// 65536 = -25536, and -5.9 becomes -5. The result for 1e12 equals the low bits of 2147483647,
	// the largest int, which are all ones and read as -1.
	const struct {
		const char* value;
		short heading;
	} cases[] = {{"32768", -32768}, {"40000", -25536}, {"-5.9", -5}, {"1e12", -1}};
	for (const auto& c : cases) {
		Run(std::string("Tarnel.MoveCtrl.SetHeading(U, ") + c.value + ")");
		EXPECT_EQ(unit->heading, c.heading) << c.value;
	}
}

TEST_F(CLuaUnitApiTest, MoveTypeDataTakesKnownKeysOfTheRightKind)
{
	// Members are found by a key computed from the exact spelling of their name. Fixed numbers pin
	// that computation, so a change to it shows here and not merely as failed lookups.
	EXPECT_EQ(AMoveType::MemberKey("maxSpeed"), 0x76A687E3u);
	EXPECT_EQ(AMoveType::MemberKey("turnRate"), 0x67692A7Au);
	CUnit* worker = Spawn("worker", 300.0f, 300.0f, 0);
	CUnit* tank = Spawn("tank", 400.0f, 300.0f, 0);
	CUnit* plane = Spawn("plane", 500.0f, 300.0f, 0);
	CUnit* gunship = Spawn("gunship", 600.0f, 300.0f, 0);
	Name("W", worker);
	Name("T", tank);
	Name("P", plane);
	Name("G", gunship);
	// The three casts confirm that each definition gives the kind of move type its setter needs.
	// The tank is left out because it serves below as the unit with the wrong kind.
	auto* ground = dynamic_cast<CGroundMoveType*>(worker->moveType);
	auto* strafe = dynamic_cast<CStrafeAirMoveType*>(plane->moveType);
	auto* hover = dynamic_cast<CHoverAirMoveType*>(gunship->moveType);
	ASSERT_NE(ground, nullptr);
	ASSERT_NE(strafe, nullptr);
	ASSERT_NE(hover, nullptr);

	// Stays open across several calls on purpose: the number for a flag, the flag for a number and
	// the misspelt 'maxspeed' add one record each, which makes the three counted below.
	CLogCapture capture;
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(W, 'maxSpeed', 60)"), "1");
	// The script's 60 is stored as 2, a thirtieth of it, so a script's speed and the member are
	// not in the same unit.
	EXPECT_FLOAT_EQ(ground->maxSpeed, 2.0f);
	// Remembered beforehand, since a rejected value must leave the member as it was, whatever that
	// was.
	const bool atGoal = ground->atGoal;
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(W, 'atGoal', 5)"), "0") << "a number for a flag";
	EXPECT_EQ(ground->atGoal, atGoal);
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(W, 'turnRate', true)"), "0") << "a flag for a number";
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(W, 'maxspeed', 60)"), "0");
	EXPECT_EQ(capture.Records().size(), 3u);
	EXPECT_NE(capture.Records().at(0).text.find("[SetMoveTypeData] incompatible movetype key for SetGroundMoveTypeData"),
	          std::string::npos);
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(W, 'maxSpeed')"), "0") << "no value, no warning";
	EXPECT_EQ(capture.Records().size(), 3u);

	// A bad key or value is answered with 0 and a warning, but a unit with the wrong kind of move
	// type raises an error that names the unit.
	const std::string incompatible = "error: [SetMoveTypeData] unit " + std::to_string(tank->id) +
	                                 " has incompatible movetype for SetGroundMoveTypeData";
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(T, 'maxSpeed', 60)"), incompatible);
	// Move control swaps the worker's move type, so the call that succeeded above now fails the
	// check of the kind.
	Run("Tarnel.MoveCtrl.Enable(W)");
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGroundMoveTypeData(W, 'maxSpeed', 60)"),
	          "error: [SetMoveTypeData] unit " + std::to_string(worker->id) +
	              " has incompatible movetype for SetGroundMoveTypeData")
	    << "under move control the scripted move type answers";
	Run("Tarnel.MoveCtrl.Disable(W)");

	// The result counts the members that were set. Two string keys match, while the number key 4
	// is passed over, so the answer is 2 and not 3.
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetAirMoveTypeData(P, {maxAcc = 0.5, loopbackAttack = true, [4] = 1})"), "2");
	EXPECT_EQ(strafe->accRate, 0.5f);
	EXPECT_TRUE(strafe->loopbackAttack);
	Run("Tarnel.MoveCtrl.SetAirMoveTypeData(P, 'accRate', 0.25)");
	EXPECT_EQ(strafe->accRate, 0.25f) << "maxAcc and accRate are one member";
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetGunshipMoveTypeData(G, {dontLand = true, wantedHeight = 120})"), "2");
	EXPECT_TRUE(hover->dontLand);
	// The script's wantedHeight lands in orgWantedHeight.
	EXPECT_EQ(hover->orgWantedHeight, 120.0f);
}

TEST_F(CLuaUnitApiTest, MoveDefinitionsAreClampedOrNamed)
{
	CUnit* worker = Spawn("worker", 300.0f, 300.0f, 0);
	CUnit* tank = Spawn("tank", 400.0f, 300.0f, 0);
	Name("W", worker);
	Name("T", tank);
	// Path types count from zero, so the last one is the count less one. Index 99 lies beyond it
	// and is pulled back to it.
	const unsigned last = moveDefHandler.GetNumMoveDefs() - 1;
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetMoveDef(W, 99)"), "true");
	EXPECT_EQ(worker->moveDef, moveDefHandler.GetMoveDefByPathType(last));
	// An unknown name has no nearest match and is refused, unlike a number that is too large.
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetMoveDef(W, 'nothing')"), "false");
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetMoveDef(W, 'tank2')"), "true");
	EXPECT_EQ(Run("return Tarnel.MoveCtrl.SetMoveDef(T, 0)"), "false") << "the tank has no move definition";
}
