// The COB instruction set: arithmetic edge cases, the conversions of piece
// animation operands, SHOW in fire call-ins, starting and calling functions,
// the call-script rewrite, Lua calls, and threads that fail or run away.
#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/Scripts/CobTestUtil.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"

#include <climits>

using namespace cob;

namespace {
// The hook lambdas of the Lua test capture nothing, so they write what they receive into these
// static lists. Static lists outlive a test, which is why that test clears both before it installs
// its hooks.
struct SLuaRecorder {
	// One entry per immediate call, as name/argument count/args[1], for example "Foo/2/4".
	static inline std::vector<std::string> calls;
	// One entry per deferred call: 1 if the name's hash is not zero, the argument count, then the
	// first two argument slots.
	static inline std::vector<std::vector<int>> batches;
};
} // namespace

TEST_F(CCobFixture, ArithmeticEdgeCases)
{
	// Rows that push fewer values than the opcode takes show that a missing operand counts as 0:
	// with only 5 on the stack SUB gives 0 - 5 = -5, and LESS_EQUAL on an empty stack compares 0
	// with 0 and gives 1.
	const struct {
		std::vector<int> words;
		int result;
		const char* what;
	} cases[] = {
	    {{ADD}, 0, "ADD on an empty stack"},
	    {{PUSH_CONST, 5, SUB}, -5, "SUB of one value negates it"},
	    {{PUSH_CONST, 5, MUL}, 0, "MUL with one value"},
	    {{LESS_EQUAL}, 1, "LESS_EQUAL on an empty stack"},
	    {{EQUAL}, 1, "EQUAL on an empty stack"},
	    {{BIT_NOT}, -1, "BIT_NOT on an empty stack"},
	    {{NOT}, 1, "NOT on an empty stack"},
	    {{PUSH_CONST, INT_MAX, PUSH_CONST, 1, ADD}, INT_MIN, "ADD wraps"},
	    {{PUSH_CONST, INT_MIN, PUSH_CONST, 1, SUB}, INT_MAX, "SUB wraps"},
	    {{PUSH_CONST, 0x10000, PUSH_CONST, 0x10000, MUL}, 0, "MUL keeps the low 32 bits"},
	    {{PUSH_CONST, 7, PUSH_CONST, 0, DIV}, 1000, "DIV by 0"},
	    {{PUSH_CONST, INT_MIN, PUSH_CONST, -1, DIV}, INT_MIN, "INT_MIN / -1"},
	    {{PUSH_CONST, -7, PUSH_CONST, 2, DIV}, -3, "DIV rounds towards zero"},
	    {{PUSH_CONST, -7, PUSH_CONST, 2, MOD}, -1, "MOD keeps the sign of the left side"},
	    {{PUSH_CONST, INT_MIN, PUSH_CONST, -1, MOD}, 0, "INT_MIN MOD -1"},
	    {{PUSH_CONST, 7, PUSH_CONST, 0, MOD}, 0, "MOD by 0"},
	    {{RAND}, 0, "RAND on an empty stack"},
	    {{PUSH_CONST, 115, PUSH_CONST, 9, SET_VALUE, PUSH_CONST, 115, GET_UNIT_VALUE}, 9, "unit values 110 to 119 are Lua arguments"},
	};
	// Must exist before the loop, because the rows that divide by 0 report their errors while they
	// run.
	CLogCapture log;
	for (const auto& c : cases)
		EXPECT_EQ(Eval(c.words), c.result) << c.what;
	const std::string text = log.AllText();
	// The expected text stops after "at ", so the script file and the function are checked but not
	// the code position.
	EXPECT_NE(text.find("[COBThread::ShowError] division by zero (in scripts/tank.cob:F at "), std::string::npos);
	EXPECT_NE(text.find("[COBThread::ShowError] modulo division by zero"), std::string::npos);

	// The seed makes the 50 draws repeatable. The lower bound is pushed first, and both bounds are
	// allowed results.
	gsRNG.SetSeed(5, true);
	for (int i = 0; i < 50; ++i) {
		const int r = Eval({PUSH_CONST, 5, PUSH_CONST, 10, RAND});
		EXPECT_GE(r, 5);
		EXPECT_LE(r, 10);
	}
	// This range holds 2^32 values, a count that does not fit in 32 bits. The drawn value is
	// discarded and 1 pushed instead, so the check is that the thread gets past RAND with its
	// stack intact.
	EXPECT_EQ(Eval({PUSH_CONST, INT_MIN, PUSH_CONST, INT_MAX, RAND, POP_DISCARD, PUSH_CONST, 1}), 1)
	    << "the full range is one raw draw";
}

TEST_F(CCobFixture, AnimationOperandsAreConvertedAndMirrored)
{
	// Speed is pushed before the target, and the words after the opcode are the piece and, for
	// MOVE and TURN, the axis. For moves and scales 65536 stands for 1.0, so the scale gets speed
	// 3.0 and target 0.5.
	Eval({PUSH_CONST, 65536, PUSH_CONST, 65536, MOVE, 1, 0, PUSH_CONST, 0, PUSH_CONST, 16384, TURN, 1, 2,
	      PUSH_CONST, 65536 * 3, PUSH_CONST, 65536 / 2, SCALE, 1});
	const auto move = script->FindAnim(CUnitScript::AnimMove, 1, 0);
	ASSERT_TRUE(move != script->anims.end());
	EXPECT_EQ(move->dest, -1.0f) << "x is mirrored";
	EXPECT_EQ(move->speed, 1.0f);
	const auto turn = script->FindAnim(CUnitScript::AnimTurn, 1, 2);
	ASSERT_TRUE(turn != script->anims.end());
	// 16384 is a quarter of the 65536 units of a full turn, about 1.5708 radians; mirrored and
	// wrapped it is stored as about 4.7124.
	EXPECT_EQ(turn->dest, CUnitScript::WrapTwoPi(-16384 * 9.58738e-05f)) << "z is mirrored";
	// A scale has no axis, so its record is found under axis -1.
	const auto scale = script->FindAnim(CUnitScript::AnimScale, 1, -1);
	ASSERT_TRUE(scale != script->anims.end());
	EXPECT_EQ(scale->dest, 0.5f);
	EXPECT_EQ(scale->speed, 3.0f);
}

TEST_F(CCobFixture, ShowInAFireCallinShowsAFlare)
{
	const CEffectsMaker effects; // the effects side builds what the simulation announces
	projectileHandler.Init();
	const auto flares = [] { return projectileHandler.GetProjectilesOf<CMuzzleFlame>().size(); };
	// Both functions hold the same code, so a different outcome can only come from how they are
	// entered. Weapon numbers count from 0 in the call but from 1 in the script name:
	// FireWeapon(1) runs FireWeapon2.
	writer.Func("FireWeapon2", {SHOW, 1, PUSH_CONST, 0, RETURN}).Func("Other", {SHOW, 1, PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	// Hidden first, so that a SHOW that really shows the piece can be told from one that only
	// makes a flare.
	Arm().scriptSetVisible = false;
	s.FireWeapon(1);
	EXPECT_EQ(flares(), 1u);
	EXPECT_FALSE(Arm().scriptSetVisible);
	CCobInstance::CallArgs args = {};
	s.RawCall(1, args);
	EXPECT_TRUE(Arm().scriptSetVisible);
	EXPECT_EQ(flares(), 1u) << "outside a fire call-in SHOW only shows the piece";
	projectileHandler.Kill();
}

TEST_F(CCobFixture, StartScriptReversesItsArgumentsAndRunsTwoTicksLater)
{
	// The words after START_SCRIPT are the function index and the argument count. 22 is pushed
	// last and becomes the child's local 0.
	writer.Func("Main", {PUSH_CONST, 11, PUSH_CONST, 22, START_SCRIPT, 1, 2, PUSH_CONST, 0, RETURN});
	// The first two CREATE_LOCALs take up the passed arguments; the third has none left and yields
	// a new local of 0.
	writer.Func("Child", {CREATE_LOCAL, CREATE_LOCAL, CREATE_LOCAL, PUSH_LOCAL, 0, POP_STATIC, 0, PUSH_LOCAL, 1,
	                      POP_STATIC, 1, PUSH_LOCAL, 2, POP_STATIC, 2, PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	// A value other than 0, so the final 0 proves that the child wrote its third local here.
	s.staticVars[2] = -1;
	CCobInstance::CallArgs args = {};
	EXPECT_EQ(s.RawCall(0, args), CCobInstance::Finished);
	EXPECT_EQ(s.threadIDs.size(), 1u) << "the started thread belongs to the engine";
	Frame();
	EXPECT_EQ(s.staticVars[0], 0) << "not in the first running pass";
	Frame();
	EXPECT_EQ(s.staticVars, (std::vector<int>{22, 11, 0, 0}));
	EXPECT_TRUE(s.threadIDs.empty());
}

TEST_F(CCobFixture, CallsPassArgumentsAndDiscardTheCalleesLocals)
{
	// CALL_SCRIPT keeps the push order, unlike START_SCRIPT: Sub sees a = 5 and b = 7 and stores 5
	// - 7 = -2.
	writer.Func("Main", {CREATE_LOCAL, PUSH_CONST, 5, PUSH_CONST, 7, CALL_SCRIPT, 1, 2, PUSH_CONST, 99, POP_LOCAL, 0,
	                     PUSH_CONST, 1, RETURN});
	// Sub(a, b): static 0 = a - b
	writer.Func("Sub", {CREATE_LOCAL, CREATE_LOCAL, CREATE_LOCAL, PUSH_LOCAL, 0, PUSH_LOCAL, 1, SUB, POP_STATIC, 0,
	                    PUSH_CONST, 0, RETURN});
	writer.Func("Empty", {});
	CCobInstance& s = Bind();
	CCobInstance::CallArgs args = {1, 3};
	int ret = 0;
	EXPECT_EQ(s.RealCall(0, args, CCobInstance::CallbackNone, 0, &ret), CCobInstance::Finished);
	EXPECT_EQ(s.staticVars[0], -2);
	EXPECT_EQ(args[0], 99) << "the caller's stack is back to its own local";
	EXPECT_EQ(ret, 1);
	// Word 5 is the call's opcode: CREATE_LOCAL takes one word and the two pushes two each.
	EXPECT_EQ(file->code[file->functionOffsets[0] + 5], CALL_COB) << "the generic call is rewritten in the file";
}

TEST_F(CCobFixture, BrokenCodeEndsOnlyTheThread)
{
	// Each row is the whole body of function 0, the only function in the file. Index 7 is
	// therefore unknown, while index 0 is valid and fails only for its argument count. JUMP 0
	// jumps to itself until the budget of the tick is spent.
	const struct {
		std::vector<int> words;
		const char* message;
	} cases[] = {
	    {{JUMP, 1000}, "code read outside the script"},
	    {{JUMP, -5}, "code read outside the script"},
	    {{PUSH_LOCAL, 3}, "local variable outside the stack"},
	    {{POP_LOCAL, -1}, "local variable outside the stack"},
	    {{CALL_COB, 7, 0}, "call of an unknown function"},
	    {{START_SCRIPT, -1, 0}, "start of an unknown function"},
	    {{CALL_COB, 0, 5}, "call with more arguments than the stack holds"},
	    {{PUSH_CONST, 1, START_SCRIPT, 0, 0x7FFFFFFF}, "start with more arguments than the stack holds"},
	    {{JUMP, 0}, "instruction budget of a tick exceeded"},
	    {{0x12345678}, "unknown opcode 12345678"},
	    {{LUA_STUB}, "BAD ACCESS: Entered a lua method reference."},
	};
	for (const auto& c : cases) {
		// Made anew for each row, so a message from an earlier row cannot satisfy a later one.
		CLogCapture log;
		// The writer keeps its functions between rows; without this, function 0 would still be the
		// first row's code.
		writer.functions.clear();
		std::vector<int> code = c.words;
		writer.Func("F", code);
		CCobInstance& s = Bind();
		CCobInstance::CallArgs args = {};
		// A failed thread also reports Finished, so only the log tells it from a normal return.
		EXPECT_EQ(s.RawCall(0, args), CCobInstance::Finished) << c.message;
		EXPECT_NE(log.AllText().find(c.message), std::string::npos) << c.message << "\n" << log.AllText();
		EXPECT_TRUE(s.threadIDs.empty());
	}
}

TEST_F(CCobFixture, LuaCallsGoThroughTheRulesHooks)
{
	SLuaRecorder::calls.clear();
	SLuaRecorder::batches.clear();
	SCobLuaHooks::hooks.hasRules = [] { return true; };
	// Results go back through the same array: args[1] = 42 is what the script then reads as unit
	// value 111.
	SCobLuaHooks::hooks.cob2Lua = [](const LuaHashString& name, const CUnit*, int argCount, int* args) {
		SLuaRecorder::calls.push_back(name.GetString() + "/" + std::to_string(argCount) + "/" + std::to_string(args[1]));
		args[0] = 1;
		args[1] = 42;
		return true;
	};
	// The entries are flattened, so the recorder shows the order of the calls but not how they
	// were grouped into batches.
	SCobLuaHooks::hooks.cob2LuaBatch = [](const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins) {
		for (const CCobDeferredCallin& c : callins)
			SLuaRecorder::batches.push_back({static_cast<int>(name.GetHash() != 0), c.argCount, c.args[0], c.args[1]});
	};
	writer.Func("Main", {PUSH_CONST, 3, PUSH_CONST, 4, CALL_SCRIPT, 1, 2, PUSH_CONST, 111, GET_UNIT_VALUE, POP_STATIC, 0,
	                     PUSH_CONST, 5, CALL_LUA_DEFERRED, 1, 1, PUSH_CONST, 6, CALL_LUA_DEFERRED, 1, 1, PUSH_CONST, 0,
	                     RETURN});
	// The name's "lua_" prefix sends calls of this function to the hook, which receives the name
	// without it.
	writer.Func("lua_Foo", {PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	CCobInstance::CallArgs args = {};
	int ret = 0;
	s.RealCall(0, args, CCobInstance::CallbackNone, 0, &ret);
	EXPECT_EQ(SLuaRecorder::calls, std::vector<std::string>{"Foo/2/4"});
	EXPECT_EQ(s.staticVars[0], 42) << "results are read as unit values 111 to 119";
	// Word 4 is the call's opcode, after two pushes of two words each.
	EXPECT_EQ(file->code[file->functionOffsets[0] + 4], CALL_LUA);
	EXPECT_TRUE(SLuaRecorder::batches.empty()) << "deferred until the frame's end";
	Frame();
	// Each entry reads: hash not zero, one argument, its value, and an unused slot of 0. The calls
	// arrive in the order the script made them.
	EXPECT_EQ(SLuaRecorder::batches, (std::vector<std::vector<int>>{{1, 1, 5, 0}, {1, 1, 6, 0}}));
	// The hooks are global, so they are reset to keep later tests from calling these lambdas.
	SCobLuaHooks::hooks = {};
}
