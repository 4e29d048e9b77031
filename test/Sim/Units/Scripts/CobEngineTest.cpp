// The COB scheduler: wake order and timing, signals, the deferred Lua calls of
// several units, and scripts destroyed while their threads sleep or wait to join.
#include "Sim/Units/Scripts/CobTestUtil.h"
#include "System/Log/LogCapture.h"

using namespace cob;

namespace {
/// Appends its argument to static 0 at every wake: Sleeper(ms, mark).
std::vector<int> Sleeper()
{
	// The two locals take ms and mark. After the sleep, static 0 becomes static 0 * 10 + mark, so
	// its decimal digits record the order in which threads woke.
	return {CREATE_LOCAL, CREATE_LOCAL, PUSH_LOCAL, 0, SLEEP, PUSH_STATIC, 0, PUSH_CONST, 10, MUL, PUSH_LOCAL, 1, ADD,
	        POP_STATIC, 0, PUSH_CONST, 0, RETURN};
}
} // namespace

TEST_F(CCobFixture, EqualWakeTimesWakeInIdOrderAndOnlyStrictlyLater)
{
	writer.Func("Sleeper", Sleeper());
	CCobInstance& s = Bind();
	// The later id goes to sleep first.
	CCobInstance::CallArgs a = {2, 33, 1};
	// The first element is the argument count; the sleep time of 33 ms and the mark follow it.
	CCobInstance::CallArgs b = {2, 33, 2};
	s.RawCall(0, a);
	s.RawCall(0, b);
	ASSERT_EQ(s.threadIDs.size(), 2u);
	// Each Frame advances the time by 33 ms, so this one ends exactly on the wake time and the
	// next one reaches 66.
	Frame();
	EXPECT_EQ(s.staticVars[0], 0) << "time 33 is not past the wake time 33";
	Frame();
	// Mark 1 and then mark 2 give (0 * 10 + 1) * 10 + 2 = 12; the other order would give 21.
	EXPECT_EQ(s.staticVars[0], 12) << "lower id first";
	EXPECT_TRUE(s.threadIDs.empty());
}

TEST_F(CCobFixture, SignalsKillSleepingThreadsOfTheirMask)
{
	// The thread sets mask 2 and sleeps for 1000 ms, too long to end by itself here. Signal 6
	// shares bit 2 with the mask and kills it; signal 1 shares no bit and leaves it asleep.
	writer.Func("Sleeper", {PUSH_CONST, 2, SET_SIGNAL_MASK, PUSH_CONST, 1000, SLEEP, PUSH_CONST, 0, RETURN});
	writer.Func("Kill", {PUSH_CONST, 6, SIGNAL, PUSH_CONST, 0, RETURN});
	writer.Func("Miss", {PUSH_CONST, 1, SIGNAL, PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	CCobInstance::CallArgs args = {};
	s.RawCall(0, args);
	// RawCall takes the index in the order the functions were written, so 2 is Miss and 1 is Kill.
	s.RawCall(2, args);
	EXPECT_EQ(s.threadIDs.size(), 1u);
	s.RawCall(1, args);
	EXPECT_TRUE(s.threadIDs.empty()) << "removed when the call's queued changes are applied";
	Frame();
}

TEST_F(CCobFixture, TwoUnitsDeferredCallsMakeOneBatch)
{
	// Statics let the lambdas below reach these without a capture. They outlive the test body, so
	// they are cleared first in case the test is repeated.
	static std::vector<std::pair<const CUnit*, int>> rows;
	static int batches = 0;
	rows.clear();
	batches = 0;
	SCobLuaHooks::hooks.hasRules = [] { return true; };
	SCobLuaHooks::hooks.cob2LuaBatch = [](const LuaHashString&, const std::vector<CCobDeferredCallin>& callins) {
		++batches;
		for (const CCobDeferredCallin& c : callins)
			rows.emplace_back(c.unit, c.args[0]);
	};
	// The words after CALL_LUA_DEFERRED name function 1, lua_Pong, and pass one argument.
	writer.Func("Ping", {CREATE_LOCAL, PUSH_LOCAL, 0, CALL_LUA_DEFERRED, 1, 1, PUSH_CONST, 0, RETURN});
	writer.Func("lua_Pong", {PUSH_CONST, 0, RETURN});
	CCobInstance& s = Bind();
	CUnit other;
	other.unitDef = &def;
	// Both scripts share one file. This one is declared after its unit and so is destroyed before
	// it.
	CCobInstance otherScript(&other, file.get());
	CCobInstance::CallArgs one = {1, 1};
	CCobInstance::CallArgs two = {1, 2};
	s.RawCall(0, one);
	otherScript.RawCall(0, two);
	Frame();
	EXPECT_EQ(batches, 1);
	// The rows keep the order of the calls, each with the unit that made it.
	EXPECT_EQ(rows, (std::vector<std::pair<const CUnit*, int>>{{&unit, 1}, {&other, 2}}));
	Frame();
	EXPECT_EQ(batches, 1) << "delivered once";
	// The hooks are global, so they are emptied to keep later tests from calling these lambdas.
	SCobLuaHooks::hooks = {};
}

TEST_F(CCobFixture, ADestroyedScriptTakesItsThreadsWithoutCallbacks)
{
	// Main starts Child (which would join the engine later), then sleeps; Killed sleeps too.
	writer.Func("Main", {START_SCRIPT, 1, 0, PUSH_CONST, 100, SLEEP, PUSH_CONST, 0, RETURN});
	writer.Func("Child", {PUSH_CONST, 100, SLEEP, PUSH_CONST, 0, RETURN});
	writer.Func("Killed", {PUSH_CONST, 100, SLEEP, PUSH_CONST, 3, RETURN});
	CCobInstance& s = Bind();
	CCobInstance::CallArgs args = {};
	s.RawCall(0, args);
	s.Killed();
	EXPECT_FALSE(unit.deathScriptFinished);
	EXPECT_EQ(s.threadIDs.size(), 3u);
	// The unit is pointed at the null script first, so it never holds a pointer to the destroyed
	// one.
	unit.script = &CNullUnitScript::value;
	script.reset();
	EXPECT_FALSE(unit.deathScriptFinished) << "no callback from a destroyed script";
	// Ten frames are 330 ms, past the 100 ms sleeps, so the scheduler passes the time at which the
	// removed threads would have woken.
	for (int i = 0; i < 10; ++i)
		Frame();

	// A START_SCRIPT thread queued while threads run must not outlive its script either.
	writer.functions.clear();
	writer.Func("Main", {START_SCRIPT, 1, 0, PUSH_CONST, 0, RETURN});
	writer.Func("Child", {PUSH_STATIC, 0, POP_STATIC, 0, PUSH_CONST, 0, RETURN});
	// This frees the old file, which is possible only because the script that used it is already
	// gone.
	file = std::make_unique<CCobFile>(writer.Bytes(), def.scriptName);
	auto doomed = std::make_unique<CCobInstance>(&unit, file.get());
	doomed->Init();
	cobEngine->QueueAddThread(CCobThread(doomed.get()));
	// The instance dies between queueing and processing. A thread left in the queue would now
	// point to a freed script.
	doomed.reset();
	cobEngine->ProcessQueuedThreads();
	Frame();
	Frame();
}

TEST_F(CCobFixture, ErrorsOutsideAThreadAreSaidToBeSo)
{
	CLogCapture log;
	cobEngine->ShowScriptError("m");
	EXPECT_EQ(log.Texts(), std::vector<std::string>{"Error: [COBEngine::ShowScriptError] \"m\" outside script execution"});
}
