// Calling COB functions from Lua (status and results, packed pairs, argument
// limits), attaching units to transports without orders (pieces, the void,
// carrying cycles), loading marks, and moving units aside.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/UnitTypes/Factory.h"

namespace {
/// A COB script with three functions: "SetPair" ends setting its parameters to 5 and 6,
/// "Nap" sleeps, "Echo" ends leaving its parameters as they came.
class CTestCob : public CCobInstance {
public:
	using CCobInstance::CCobInstance;
	// An unknown name gives -1, which GetCOBScriptID turns into no result and CallCOBScript
	// reports as status -1.
	int GetFunctionId(const std::string& name) const override
	{
		return (name == "SetPair") ? 0 : (name == "Nap") ? 1 : (name == "Echo") ? 2 : -1;
	}
	int RawCall(int id, CallArgs& args) override
	{
		// The results are written over the parameters in the same array, so the input must be
		// copied before any slot is cleared.
		const CallArgs passed = args;
		switch (id) {
		case 0:
			args.fill(0);
			args[0] = 5;
			args[1] = 6;
			return Finished;
		case 1:
			// A sleeping function leaves the array untouched, and the Lua call then hands back the
			// parameters as they were passed: status 1, then 1 and 2.
			return Running;
		case 2:
			args.fill(0);
			// Slot 0 holds the number of parameters on the way in and the parameters start at slot
			// 1, while results start at slot 0. Echo therefore moves each value down by one.
			for (int i = 0; i < passed[0]; ++i)
				args[static_cast<size_t>(i)] = passed[static_cast<size_t>(i + 1)];
			return Finished;
		default:
			return NoFunction;
		}
	}
};
} // namespace

TEST_F(CLuaUnitApiTest, CobCallsReturnTheirStatusAndParameters)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* other = Spawn("tank", 340.0f, 300.0f, 0);
	Name("U", unit);
	Name("O", other);
	CTestCob cob(unit);
	// The unit's own script is kept aside because cob lives on the stack. O keeps its script,
	// which the row about a unit without a COB script relies on.
	CUnitScript* own = unit->script;
	unit->script = &cob;
	// The first number after the function is how many results are wanted. It is limited by the
	// parameters passed, so 5 still gives two, and -1 gives the status alone. A pair is packed as
	// high half and low half: {10, 20} is 10 * 65536 + 20 = 655380, and {-1, -1} is -1. An
	// incomplete pair or a string becomes 0, true becomes 1, and 7.9 is cut to 7.
	const struct {
		std::string code;
		std::string result;
	} cases[] = {
	    {"Tarnel.CallCOBScript(U, 'SetPair', 2, 1, 2)", "0\t5\t6"},
	    {"Tarnel.CallCOBScript(U, 'SetPair', 5, 1, 2)", "0\t5\t6"},
	    {"Tarnel.CallCOBScript(U, 'SetPair', -1, 1, 2)", "0"},
	    {"Tarnel.CallCOBScript(U, 1, 2, 1, 2)", "1\t1\t2"},
	    {"Tarnel.CallCOBScript(U, 'Missing', 2, 1, 2)", "-1\t1\t2"},
	    {"Tarnel.CallCOBScript(U, 'Echo', 6, {10, 20}, {10}, true, 'x', {-1, -1}, 7.9)", "0\t655380\t0\t1\t0\t-1\t7"},
	    {"Tarnel.CallCOBScript(U, 'Echo', 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14)",
	     "error: [CallCOBScript] too many arguments"},
	    {"Tarnel.CallCOBScript(U, 'Echo')", "error: [CallCOBScript] too few arguments"},
	    {"Tarnel.CallCOBScript(U, {}, 1)", "error: [CallCOBScript] bad function id or name"},
	    {"Tarnel.CallCOBScript(U, 'Echo', 'x')", "error: [CallCOBScript] retval-count not a number"},
	    {"Tarnel.CallCOBScript(O, 'Echo', 1)", "error: [CallCOBScript] unit is not running a COB script"},
	    {"Tarnel.CallCOBScript(7777, 'Echo', 1)", ""},
	    {"Tarnel.GetCOBScriptID(U, 'Missing')", ""},
	    {"Tarnel.GetCOBScriptID(U, 'Nap')", "1"},
	    {"Tarnel.GetCOBScriptID(U)", "error: [GetCOBScriptID] incorrect arguments"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run("return " + c.code), c.result) << c.code;
	// Must happen before cob goes out of scope, or the unit would keep a pointer to a destroyed
	// script.
	unit->script = own;
}

TEST_F(CLuaUnitApiTest, AttachingChecksPiecesAndRefusesCarryingCycles)
{
	CUnit* carrier = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* passenger = Spawn("tank", 340.0f, 300.0f, 0);
	Name("C", carrier);
	Name("P", passenger);
	// Pieces count from 1 in Lua, so NumPieces + 1 is the first number too high. The error comes
	// before anything is attached.
	EXPECT_EQ(Run("Tarnel.UnitAttach(C, P, " + std::to_string(NumPieces + 1) + ")"), "error: invalid piece number");
	EXPECT_EQ(passenger->transporter, nullptr);

	// Piece 0 means no piece: the passenger is carried but hidden from the world.
	Run("Tarnel.UnitAttach(C, P, 0)");
	EXPECT_EQ(passenger->transporter, carrier) << "a unit that is no transport is forced";
	EXPECT_NE(passenger->physicalState & CSolidObject::PHYS_IN_VOID, 0u) << "no piece: the void";
	EXPECT_FALSE(passenger->stunned);

	// A refused attachment raises no error; only the unchanged transporter shows it.
	Run("Tarnel.UnitAttach(P, C, 1)");
	EXPECT_EQ(carrier->transporter, nullptr) << "a passenger cannot carry its transporter";
	CUnit* third = Spawn("tank", 380.0f, 300.0f, 0);
	Name("X", third);
	Run("Tarnel.UnitAttach(P, X, 2)");
	ASSERT_EQ(third->transporter, passenger);
	// Lua's piece 2 is stored as 1, counted from 0.
	EXPECT_EQ(passenger->transportedUnits.at(0).piece, 1);
	// The chain is now C carries P carries X. Letting X carry C would close a loop, so the check
	// has to climb the whole chain and not just one step.
	Run("Tarnel.UnitAttach(X, C, 1)");
	EXPECT_EQ(carrier->transporter, nullptr) << "nor one that carries it higher up";

	// Only the link above P is cut. X stays on P, which the next call needs.
	Run("Tarnel.UnitDetach(P)");
	EXPECT_EQ(passenger->transporter, nullptr);
	EXPECT_TRUE(carrier->transportedUnits.empty());
	EXPECT_EQ(passenger->physicalState & CSolidObject::PHYS_IN_VOID, 0u);
	// The point given is not the height X starts from: it leaves from just below its transport.
	Run("Tarnel.UnitDetachFromAir(X, 500, 40, 520)");
	EXPECT_EQ(third->transporter, nullptr);
	// dropped from its transport's height, falling
	EXPECT_FLOAT_EQ(third->pos.y, passenger->pos.y - third->height);
	EXPECT_NE(third->physicalState & CSolidObject::PHYS_FALLING, 0u);
}

TEST_F(CLuaUnitApiTest, LoadingMarksAndMovingAside)
{
	CUnit* unit = Spawn("tank", 300.0f, 300.0f, 0);
	CUnit* carrier = Spawn("tank", 340.0f, 300.0f, 0);
	// The cast is unchecked and relies on "plant" being a factory definition.
	CFactory* factory = static_cast<CFactory*>(Spawn("plant", 500.0f, 500.0f, 0));
	Name("U", unit);
	Name("C", carrier);
	Name("F", factory);
	// The mark is the carrier's id, not a pointer, with -1 for none. An explicit nil clears it,
	// while leaving the argument out is an error.
	Run("Tarnel.SetUnitLoadingTransport(U, C)");
	EXPECT_EQ(unit->loadingTransportId, carrier->id);
	Run("Tarnel.SetUnitLoadingTransport(U, nil)");
	EXPECT_EQ(unit->loadingTransportId, -1);
	EXPECT_EQ(Run("Tarnel.SetUnitLoadingTransport(U)"),
	          "error: bad argument #2 to 'SetUnitLoadingTransport' (value expected)");

	EXPECT_EQ(Run("return Tarnel.SetFactoryBuggerOff(U, false)"), "") << "not a factory";
	// The call answers with the state it has set, and without a second argument that state is on.
	EXPECT_EQ(Run("return Tarnel.SetFactoryBuggerOff(F)"), "true");
	EXPECT_EQ(Run("return Tarnel.SetFactoryBuggerOff(F, false, 10, 50, 16384)"), "false");
	// The fourth and fifth arguments, 50 and 16384, end up in these two fields.
	EXPECT_EQ(factory->boRadius, 50.0f);
	EXPECT_EQ(factory->boRelHeading, 16384);

	// The team count is the first id past the last team, so together with -1 both edges of the
	// valid range are tried.
	const std::string teams = std::to_string(teamHandler.TeamCount());
	EXPECT_EQ(Run("Tarnel.BuggerOff(100, nil, 100, 50, -1, true, true, -1)"), "error: BuggerOff(): Bad teamID: -1");
	EXPECT_EQ(Run("Tarnel.BuggerOff(100, nil, 100, 50, " + teams + ", true, true, -1)"),
	          "error: BuggerOff(): Bad teamID: " + teams);
	// Definition ids that do not exist, here 0 and 9999, do not make the call fail.
	EXPECT_EQ(Run("Tarnel.BuggerOff(100, 10, 100, 50, 0, true, true, -1, {0, 9999, D.tank})"), "");
	// The second argument may be nil, so the first one reported as absent is the third.
	EXPECT_EQ(Run("Tarnel.BuggerOff(100)"), "error: bad argument #3 to 'BuggerOff' (number expected, got no value)");
}
