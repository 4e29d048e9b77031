/*
 * Drives Lua script handles through their whole life and checks what scripts, the log and the
 * event bus see. A typical test loads a chunk into a TestHandle, sends it a frame through the
 * shared eventHandler or by a direct method call, then reads script globals back with Eval.
 * CLogCapture collects what was logged in between, and Errors narrows that to error lines. The
 * bus, the frame number, developer mode and the configuration are process-wide, so the fixture
 * resets them around the tests. Many tests end by checking that the Lua stack is empty, because a
 * leftover value would shift the indices of later calls.
 */
#include "LuaSynced/LuaHandle.h"
#include "Lua/ScriptHandle.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/GLMatrixStateTracker.h"
#include "LuaHosting/LuaMemPool.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "System/ProfilerClock.h"
#include "System/TimeProfiler.h"
#include "TestTempDir.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// The script handle with a way to read values back from its state.
class TestHandle : public CScriptHandle {
public:
	using CScriptHandle::CScriptHandle;

	/// Runs Lua code in the handle's state and returns the value of `expr` as text.
	std::string Eval(const std::string& expr)
	{
		// The parentheses make a call without results read as nil.
		const std::string chunk = "return tostring((" + expr + "))";
		// On failure Lua leaves its message on top of the stack, which is what the streamed text
		// reads. The streamed part is evaluated only when the check fails.
		EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
		EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
		// Copied into a std::string before the pop, because Lua may free the characters once the
		// value has left the stack.
		std::string text = lua_tostring(L, -1);
		lua_pop(L, 1);
		return text;
	}
};

// Reduces a capture to the texts at error level or above, in the order they were logged. Notices
// and warnings are dropped, so a test that needs complete silence looks at capture.Records()
// instead.
std::vector<std::string> Errors(const CLogCapture& capture)
{
	std::vector<std::string> lines;
	for (const SCapturedRecord& r : capture.Records()) {
		if (r.level >= LOG_LEVEL_ERROR)
			lines.push_back(r.text);
	}
	return lines;
}

class LuaHandleTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// The directory has to exist before the configuration handler is given a file inside it.
		// Teardown runs in the opposite order, so the directory goes last, when nothing uses the
		// file any more.
		settingsDir = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settingsDir->Path("settings.cfg")}, false);
		LuaMemPool::InitStatic(true);
	}
	static void TearDownTestSuite()
	{
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
		settingsDir.reset();
	}

	void SetUp() override
	{
		// Drops clients and subscriptions left by an earlier test.
		// KillLuaRunsShutdownAndLeavesTheBus relies on this when it expects exactly one client.
		eventHandler.ResetState();
		// Frame -1 is the state before the game starts, and delayed calls treat it specially.
		gs->frameNum = -1;
	}
	void TearDown() override
	{
		gs->frameNum = -1;
		// Developer mode is static, so a test that switched it on would otherwise change what
		// scripts may do in the tests after it.
		configHandler->SetString("AllowLuaDevMode", "0", true);
		CLuaHandle::SetDevMode(false);
	}

	static inline std::unique_ptr<CTempDir> settingsDir;
};

TEST_F(LuaHandleTest, SubscribesToTheCallInsItsCodeDefines)
{
	// GameFramePost is a global with a call-in's name but a number as its value, so subscribing by
	// name alone would wrongly pick it up.
	TestHandle h("function Update() end\nGameFramePost = 5\n");
	ASSERT_TRUE(h.loaded);
	EXPECT_TRUE(h.WantsEvent("Update"));
	EXPECT_FALSE(h.WantsEvent("GameFramePost")) << "a number is not a call-in";
	EXPECT_FALSE(h.WantsEvent("GameFrame"));
	EXPECT_TRUE(h.HasCallIn(h.State(), "CollectGarbage")) << "the collector is engine code";

	// A call-in defined later takes effect through Script.UpdateCallIn, and so does its removal.
	h.Eval("(function() function GameFrame(n) last = n end end)()");
	eventHandler.GameFrame(8);
	EXPECT_EQ(h.Eval("last"), "nil") << "not subscribed yet";
	h.Eval("Script.UpdateCallIn('GameFrame')");
	eventHandler.GameFrame(9);
	EXPECT_EQ(h.Eval("last"), "9");
	// The function is parked in a local, and the global is nil only while UpdateCallIn looks at
	// it. The global is back before frame 10, so `last` staying 9 proves that the subscription is
	// gone and not merely the function.
	h.Eval("(function() local f = GameFrame GameFrame = nil Script.UpdateCallIn('GameFrame') GameFrame = f end)()");
	eventHandler.GameFrame(10);
	EXPECT_EQ(h.Eval("last"), "9") << "unsubscribed";
	EXPECT_EQ(lua_gettop(h.State()), 0);
}

TEST_F(LuaHandleTest, FailingCallInLogsOneLineAndTheNextOneRuns)
{
	// The error is raised before `last` is assigned and only for frame 1, so frame 2 can show that
	// one failure does not unsubscribe the call-in.
	TestHandle h("function GameFrame(n) if n == 1 then error('boom') end last = n end");
	CLogCapture capture;
	eventHandler.GameFrame(1);

	const std::vector<std::string> errors = Errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	const std::string prefix = "Error: [test::RunCallInTraceback] error=2 (LUA_ERRRUN) callin=GameFrame "
	                           "trace=[Internal Lua error: Call failure] ";
	// rfind with position 0 can match only at the very start, which makes it a prefix test.
	EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
	EXPECT_NE(errors[0].find("boom"), std::string::npos);
	EXPECT_NE(errors[0].find("stack traceback"), std::string::npos) << "the traceback handler ran";
	EXPECT_EQ(h.GetCallInErrors(), 1);

	capture.Clear();
	eventHandler.GameFrame(2);
	EXPECT_EQ(h.Eval("last"), "2");
	// Checks the records of every level, so a successful call may not even leave a notice.
	EXPECT_TRUE(capture.Records().empty());
	EXPECT_EQ(lua_gettop(h.State()), 0);
}

// The function is looked up before the traceback handler; a globals metamethod
// that runs while the handler is found may replace or remove the function.
TEST_F(LuaHandleTest, ACallInCallsTheFunctionTheGlobalsHoldWhenItCalls)
{
	struct Case {
		const char* name;
		const char* onDebug; // run by the globals' __index when `debug` is read
		const char* last;
	};
	// In the second case the handle has already found the old GameFrame when reading `debug` swaps
	// in the new one, and frame 3 must give "new 3". In the third the function has vanished by
	// then, so nothing runs and `last` stays nil.
	const Case cases[] = {
	    {"no metamethod", nullptr, "old 3"},
	    {"replaced", "GameFrame = function(n) last = 'new ' .. n end", "new 3"},
	    {"removed", "GameFrame = nil", "nil"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Clearing `debug` matters because Lua consults __index only for keys that are absent from
		// the table.
		std::string code = "debug = nil\nfunction GameFrame(n) last = 'old ' .. n end\n";
		if (c.onDebug != nullptr)
			code += std::string("setmetatable(_G, {__index = function(_, k) if k == 'debug' then ") + c.onDebug +
			        " end end})\n";
		TestHandle h(code);
		ASSERT_TRUE(h.loaded);
		h.GameFrame(3);
		// rawget keeps the __index function on the globals out of the check itself.
		EXPECT_EQ(h.Eval("rawget(_G, 'last')"), c.last);
		EXPECT_EQ(lua_gettop(h.State()), 0);
	}
}

// A failing call-in is traced by the handler the script's globals hold at the time
// of the call, through metatables too, else by the copy the handle kept (these
// handles have no debug library of their own).
TEST_F(LuaHandleTest, AFailingCallInIsTracedByTheHandlerTheGlobalsHoldWhenItFails)
{
	struct Case {
		const char* setup;
		const char* trace;
	};
	// The cases go from no handler, through usable and unusable ones, to handlers found by
	// metatable. A `debug` that is no table, or whose traceback is no function, falls back to the
	// kept copy and its "stack traceback" text. The last case clears `debug` first so that the
	// lookup reaches the metatable of the globals.
	const Case cases[] = {
	    {"", "stack traceback"},
	    {"debug = {traceback = function(m) return 'mine: ' .. m end}", "mine: "},
	    {"debug = {}", "stack traceback"},
	    {"debug = 7", "stack traceback"},
	    {"debug = {traceback = 'not a function'}", "stack traceback"},
	    {"debug = setmetatable({}, {__index = {traceback = function() return 'inherited' end}})", "inherited"},
	    {"debug = nil setmetatable(_G, {__index = {debug = {traceback = function() return 'global meta' end}}})",
	     "global meta"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.setup);
		TestHandle h(std::string(c.setup) + "\nfunction GameFrame() error('boom') end");
		ASSERT_TRUE(h.loaded);
		// Started after loading, so only records from the failing call are counted.
		CLogCapture capture;
		h.GameFrame(1);
		const std::vector<std::string> errors = Errors(capture);
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_NE(errors[0].find(c.trace), std::string::npos) << errors[0];
		EXPECT_EQ(lua_gettop(h.State()), 0);
	}

	// A handler replaced between two calls traces the second.
	TestHandle h("function GameFrame() error('boom') end");
	// This failure happens before the capture below exists, which leaves one error line to find
	// there, the one from the second call.
	h.GameFrame(1);
	h.Eval("(function() debug = {traceback = function() return 'later' end} end)()");
	CLogCapture capture;
	h.GameFrame(2);
	const std::vector<std::string> errors = Errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("later"), std::string::npos) << errors[0];
}

TEST_F(LuaHandleTest, CallInTimeGoesToTheTimerOfTheHandlesKind)
{
	struct Case {
		bool synced;
		const char* timer;
		const char* other;
	} const cases[] = {
	    {true, "Lua::Callins::Synced", "Lua::Callins::Unsynced"},
	    {false, "Lua::Callins::Unsynced", "Lua::Callins::Synced"},
	};
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.timer);
		// The loop gives the call a duration that the timer can register. The last argument makes
		// the handle synced or unsynced, and that decides which timer is charged.
		TestHandle h("function GameFrame(n) local s = 0 for i = 1, 100000 do s = s + i end end", "test", c.synced);
		// Timer totals keep growing for the life of the process, so the test compares differences
		// and not absolute values.
		const std::int64_t before = profiler.GetTimeRecord(c.timer).total;
		const std::int64_t otherBefore = profiler.GetTimeRecord(c.other).total;
		// The two clock reads enclose the dispatch, so the time charged to the call-in has to fit
		// between them.
		const std::int64_t start = profiler_clock::NowNs();
		eventHandler.GameFrame(1);
		const std::int64_t span = profiler_clock::NowNs() - start;

		const std::int64_t spent = profiler.GetTimeRecord(c.timer).total - before;
		EXPECT_GT(spent, 0);
		// One percent of slack is allowed: for a span of 1000000 ns, up to 1010000 ns passes.
		EXPECT_LE(spent, span + span / 100) << "measured inside the dispatch";
		EXPECT_EQ(profiler.GetTimeRecord(c.other).total, otherBefore);
	}
}

TEST_F(LuaHandleTest, MissingCallInIsSilent)
{
	struct Case {
		const char* code;
		const char* why;
	} const cases[] = {{"", "nil"}, {"GameFrame = {}", "a table"}, {"GameFrame = 3", "a number"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		TestHandle h(c.code);
		CLogCapture capture;
		// Called directly because a handle is not subscribed to a call-in it lacks, so the bus
		// would never reach this path. None of the chunks defines Shutdown either, which covers a
		// second missing call-in.
		h.GameFrame(1);
		h.Shutdown();
		EXPECT_TRUE(capture.Records().empty());
		EXPECT_EQ(lua_gettop(h.State()), 0);
	}
}

TEST_F(LuaHandleTest, ErrorValueThatIsATableHasNoTraceback)
{
	TestHandle h("function GameFrame() error({}) end");
	CLogCapture capture;
	eventHandler.GameFrame(1);
	const std::vector<std::string> errors = Errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	// A table carries no message text to build a trace from, so the line ends with a fixed note
	// instead.
	EXPECT_TRUE(errors[0].ends_with("[No traceback returned]")) << errors[0];
	// The whole capture is searched here and not just the error lines, since Errors returned only
	// a single entry.
	const std::string all = capture.AllText();
	EXPECT_NE(all.find("luaL_TarnelOptCString"), std::string::npos);
	EXPECT_NE(all.find("CheckFixStack"), std::string::npos);
}

// Receives the collector's timing reports through the bus.
class TimingProbe : public CEventClient {
public:
	TimingProbe() : CEventClient("[TimingProbe]", 1, false)
	{
		eventHandler.AddClient(this);
		eventHandler.InsertEvent(this, "DbgTimingInfo");
	}
	void DbgTimingInfo(DbgTimingInfoType type, tarnel_time, tarnel_time) override
	{
		collections += (type == DbgTimingInfoType::LuaGarbageCollection) ? 1 : 0;
	}
	int collections = 0;
};

TEST_F(LuaHandleTest, RunningOutOfMemoryKillsTheHandleAfterTheCall)
{
	// One million small tables need far more than the headroom granted below, so the loop is sure
	// to hit the limit.
	auto h = std::make_unique<TestHandle>("function GameFrame(n) local t = {} for i = 1, 1e6 do t[i] = {} end end");
	TimingProbe timing;
	CLogCapture capture;

	SLuaAllocState stats;
	tarnel_lua_alloc_get_stats(&stats);
	const uint64_t savedLimit = SLuaAllocLimit::MAX_ALLOC_BYTES.load();
	// The limit is shared by the process, so it is set relative to current use: 1u << 20 leaves
	// 1048576 bytes. It is restored straight after the frame, before anything else needs Lua
	// memory.
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(stats.allocedBytes.load() + (1u << 20));
	eventHandler.GameFrame(1);
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(savedLimit);
	SLuaAllocError discard;
	tarnel_lua_alloc_get_error(&discard);

	const std::vector<std::string> errors = Errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].find("LUA_ERRMEM"), std::string::npos) << errors[0];
	// Exactly one report is expected, so repeated collections would fail the test as well.
	EXPECT_EQ(timing.collections, 1) << "a forced collection ran";
	EXPECT_TRUE(h->IsKilled());
	EXPECT_TRUE(h->IsValid()) << "the handle is still there for its owner to destroy";
	const auto& clients = eventHandler.GetClients();
	// The bus has let go of the handle although the object still exists, so the pointer compared
	// here is still valid.
	EXPECT_EQ(std::find(clients.begin(), clients.end(), h.get()), clients.end());

	capture.Clear();
	eventHandler.GameFrame(2);
	EXPECT_TRUE(Errors(capture).empty()) << "no further events";
	h.reset();
}

TEST_F(LuaHandleTest, KillFromInsideACallInWaitsForTheOwner)
{
	auto h = std::make_unique<TestHandle>("function GameFrame(n) runs = (runs or 0) + 1 Script.Kill('bye') end");
	eventHandler.GameFrame(1);
	// The script asked for its end while its own code was running. The handle therefore only marks
	// itself and stops running, and the object stays until reset() below.
	ASSERT_TRUE(h->IsKilled());
	EXPECT_EQ(h->GetKillMsg(), "bye");
	EXPECT_FALSE(h->IsRunning());

	// Reached directly (a split handle forwards its frames), the kill path only reports.
	CLogCapture capture;
	h->GameFrame(2);
	const auto records = capture.Records();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].level, LOG_LEVEL_NOTICE);
	EXPECT_EQ(records[0].text, "[GameFrame] disabled test: bye");
	// `runs` is still 1, so the second frame never entered Lua.
	EXPECT_EQ(h->Eval("runs"), "1");
	h.reset();

	struct Case {
		const char* call;
		// A missing or non-text reason becomes an empty message, while a number is converted, so
		// 42 reads as "42".
		const char* message;
	} const cases[] = {{"Script.Kill()", ""}, {"Script.Kill({})", ""}, {"Script.Kill(42)", "42"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		// Here Script.Kill runs while the chunk is being loaded, so the handle is already killed
		// when its constructor returns.
		TestHandle k(c.call);
		EXPECT_TRUE(k.IsKilled());
		EXPECT_EQ(k.GetKillMsg(), c.message);
	}
}

TEST_F(LuaHandleTest, DelayedCallsRunAtTheirFrameWithTheirArguments)
{
	// Set before the handle is built, because the chunk schedules its calls while loading. A delay
	// of 3 from frame 100 falls due at 103.
	gs->frameNum = 100;
	TestHandle h("got = {}\n"
	             "function GameFrame(n) got[#got + 1] = 'frame ' .. n end\n"
	             "Script.DelayByFrames(3, function(a, b) got[#got + 1] = a .. ',' .. b end, 1, 'a')\n"
	             "Script.DelayByFrames(3, function() error('first fails') end)\n"
	             "Script.DelayByFrames(3, function(...) got[#got + 1] = select('#', ...) end, nil, nil)\n");
	for (int frame = 101; frame <= 104; ++frame)
		eventHandler.GameFrame(frame);
	// At frame 103 the due calls run in the order they were scheduled and before the script's own
	// GameFrame. The failing second one does not stop the third, which counts 2 arguments, so
	// trailing nils are kept.
	EXPECT_EQ(h.Eval("table.concat(got, ' | ')"), "frame 101 | frame 102 | 1,a | 2 | frame 103 | frame 104");

	gs->frameNum = -1;
	h.Eval("(function() got = {} Script.DelayByFrames(1, function() got[1] = 'early' end) end)()");
	// Runs the queue without a GameFrame call-in. With the count starting at 0, a delay of 1 is
	// due at frame 1.
	h.RunDelayedFunctions(1);
	EXPECT_EQ(h.Eval("got[1]"), "early") << "before the game starts the delay counts from frame 0";
}

TEST_F(LuaHandleTest, DelayByFramesRefusesBadArguments)
{
	TestHandle h("f = function() end");
	// Covers zero, a fraction, a negative number, a missing delay, a delay that is text, a value
	// that is no function, and 2^40, which is too large for a 32-bit frame number.
	for (const char* args : {"0, f", "1.5, f", "-1, f", "f", "'x', f", "3, 4", "2^40, f"}) {
		SCOPED_TRACE(args);
		// pcall returns false followed by the message, and select(2, ...) keeps the message.
		const std::string expr = std::string("select(2, pcall(Script.DelayByFrames, ") + args + "))";
		EXPECT_NE(h.Eval(expr).find("Incorrect arguments to DelayByFrames(positive number frameDelay, func[, args])"),
		          std::string::npos);
	}
}

TEST_F(LuaHandleTest, XCallLeavesExactlyTheResults)
{
	TestHandle callee("function Three(a) return a, a + 1, a + 2 end");
	TestHandle caller("");
	lua_State* src = caller.State();
	lua_State* dst = callee.State();
	lua_pushnumber(dst, 99); // the callee's stack must come back to this
	lua_pushnumber(src, 10);
	// The argument is taken from the caller's stack and replaced by the results: 10 goes in, and
	// 10, 11 and 12 come out at indices 1 to 3, which is 9 + i in the loop.
	ASSERT_EQ(callee.XCall(src, "Three"), 3);
	ASSERT_EQ(lua_gettop(src), 3);
	for (int i = 1; i <= 3; ++i)
		EXPECT_EQ(lua_tonumber(src, i), 9 + i);
	EXPECT_EQ(lua_gettop(dst), 1);
	lua_settop(src, 0);
	lua_settop(dst, 0);

	// An unknown function counts as zero results and leaves nothing behind on the callee's stack.
	EXPECT_EQ(callee.XCall(src, "Missing"), 0);
	EXPECT_EQ(lua_gettop(dst), 0);

	// With source and destination the same there is only one stack, so the argument and the
	// results share it.
	lua_pushnumber(dst, 1);
	EXPECT_EQ(callee.XCall(dst, "Three"), 3) << "a call into the same state";
	lua_settop(dst, 0);
}

TEST_F(LuaHandleTest, ScriptTableAnswersForTheCallingState)
{
	TestHandle h("", "rules", true, 100);
	// Eval turns the results into text, hence the quoted numbers and booleans. The 178 is the
	// length of the call-in list and has to change when a call-in is added or removed. Zero
	// results from tracy.ZoneBegin show that the function exists but returns nothing.
	struct Case {
		const char* expr;
		const char* expected;
	} const cases[] = {
	    {"Script.GetName()", "rules"},
	    {"Script.GetSynced()", "true"},
	    {"Script.GetFullRead()", "false"},
	    {"Script.GetCtrlTeam()", "-1"},
	    {"Script.NO_ACCESS_TEAM", "-1"},
	    {"Script.ALL_ACCESS_TEAM", "-2"},
	    {"(Script.GetGlobal())", "nil"},
	    {"(Script.GetRegistry())", "nil"},
	    {"(function() local n = 0 for _ in pairs(Script.GetCallInList()) do n = n + 1 end return n end)()", "178"},
	    {"Script.GetCallInList().Update.unsynced", "true"},
	    {"Script.GetCallInList().AllowCommand.controller", "true"},
	    {"Script.GetCallInList().GameFrame.unsynced", "false"},
	    {"Script.GetCallInList().UnitSoundRaised", "nil"},
	    {"select('#', tracy.ZoneBegin('x'))", "0"},
	    {"debug", "nil"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expr);
		EXPECT_EQ(h.Eval(c.expr), c.expected);
	}
}

TEST_F(LuaHandleTest, DevModeNeedsTheLocalSetting)
{
	TestHandle h("");
	CLogCapture capture;
	CLuaHandle::SetDevMode(true);
	EXPECT_FALSE(CLuaHandle::GetDevMode()) << "a start script alone cannot switch it on";
	EXPECT_NE(capture.AllText().find("AllowLuaDevMode"), std::string::npos);
	EXPECT_EQ(h.Eval("(Script.GetGlobal())"), "nil");

	// string.dump produces the precompiled form. The inner parentheses keep only the first result
	// of loadstring, so type() sees nil when the load is refused.
	const std::string bytecodeLoad = "type((loadstring(string.dump(function() return 1 end))))";
	EXPECT_EQ(h.Eval(bytecodeLoad), "nil") << "precompiled chunks are refused";

	// The setting has to be changed before SetDevMode, which consults it when asked to switch the
	// mode on.
	configHandler->SetString("AllowLuaDevMode", "1", true);
	CLuaHandle::SetDevMode(true);
	EXPECT_TRUE(CLuaHandle::GetDevMode());
	// The same handle sees the new mode without being reloaded, so the check is made at each call
	// and not when the state is created.
	EXPECT_EQ(h.Eval("Script.GetGlobal() == _G"), "true");
	EXPECT_EQ(h.Eval(bytecodeLoad), "function") << "developer mode takes them";
}

TEST_F(LuaHandleTest, LoadStringCompilesIntoTheCallersEnvironment)
{
	TestHandle h("");
	// The first case passes its own environment, so x is 5. The second passes none and sees the x
	// = 6 set by its caller. A failed compile gives nil plus a message as the second result.
	struct Case {
		const char* expr;
		const char* expected;
	} const cases[] = {
	    {"loadstring('return x', 'c', {x = 5})()", "5"},
	    {"(function() x = 6 return loadstring('return x')() end)()", "6"},
	    {"select(2, loadstring('return +'))~= nil", "true"},
	    {"loadstring('return +')", "nil"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expr);
		EXPECT_EQ(h.Eval(c.expr), c.expected);
	}
}

TEST_F(LuaHandleTest, CompileErrorInLoadCodeIsReported)
{
	// Declared before the handle because the code is compiled inside the handle's constructor.
	CLogCapture capture;
	TestHandle h("function (");
	EXPECT_FALSE(h.loaded);
	const std::vector<std::string> errors = Errors(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].rfind("Error: [test::LoadCode] error=3 (LUA_ERRSYNTAX) debug=test.lua msg=", 0), 0u)
	    << errors[0];
}

TEST_F(LuaHandleTest, MissingStackRoomBecomesAContentError)
{
	// Shutdown is defined so that the call is not skipped as missing before stack room is asked
	// for.
	TestHandle h("function Shutdown() end");
	lua_State* L = h.State();
	// Fills the stack in steps of 100 until Lua refuses to grow it, which leaves fewer than 100
	// slots to ask for.
	while (lua_checkstack(L, 100))
		lua_settop(L, lua_gettop(L) + 100);
	try {
		h.Shutdown();
		ADD_FAILURE() << "no exception";
	} catch (const content_error& e) {
		EXPECT_NE(std::string(e.what()).find("stack overflow (Shutdown)"), std::string::npos) << e.what();
	}
	// Empties the stack so that destroying the handle does not start with a full one.
	lua_settop(L, 0);
}

namespace matrix {
	// Imitates drawing code by raising the tracked model view depth directly, so the test needs no
	// graphics context.
	int PushTwo(lua_State* L)
	{
		CLuaHandle::GetLuaContextData(L)->glMatrixTracker.modelViewDepth += 2;
		return 0;
	}
} // namespace matrix

TEST_F(LuaHandleTest, DrawingCallInThatLeavesMatricesPushedIsRepaired)
{
	TestHandle h("function Good() PushTwo() end\nfunction Bad() PushTwo() error('x') end");
	// Registering after the load is early enough, because Lua looks up the global PushTwo only
	// when Good or Bad runs.
	lua_register(h.State(), "PushTwo", matrix::PushTwo);
	h.Context().drawingEnabled = true;

	// A successful call that leaves two matrices is reported once with depth 2. When the call
	// itself failed, the depth is repaired without that extra line.
	struct Case {
		const char* function;
		size_t matrixLines;
	} const cases[] = {{"Good", 1}, {"Bad", 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.function);
		CLogCapture capture;
		const LuaHashString name(c.function);
		// Leaves the function on the stack, where RunCallInTraceback picks it up, so the lookup
		// must come directly before the call.
		ASSERT_TRUE(name.GetGlobalFunc(h.State()));
		h.RunCallInTraceback(h.State(), name, 0, 0, 0, false);
		size_t matrixLines = 0;
		for (const std::string& line : Errors(capture))
			matrixLines += (line.find("GL_MODELVIEW, depth = 2") != std::string::npos) ? 1 : 0;
		EXPECT_EQ(matrixLines, c.matrixLines);
		EXPECT_TRUE(h.Context().glMatrixTracker.IsClean()) << "repaired either way";
	}
	h.Context().drawingEnabled = false;
}

// Collection runs only in CollectGarbage's time budget: a call-in that restarts the
// collector leaves it stopped for the code that runs after it.
TEST_F(LuaHandleTest, ACallInThatRestartsTheCollectorLeavesItStopped)
{
	// `kept` holds its keys weakly and nothing else refers to the inserted one, so a full
	// collection would empty the table.
	TestHandle h("kept = setmetatable({}, {__mode = 'k'})\n"
	             "function GameFrame() kept[{}] = true collectgarbage('restart') end");
	ASSERT_TRUE(h.loaded);
	h.GameFrame(1);
	// Creates enough garbage to set off a collection if the collector were running.
	h.Eval("(function() for i = 1, 200000 do local t = {i} end end)()");
	EXPECT_EQ(h.Eval("next(kept) ~= nil"), "true") << "a collection ran outside the budget";
}

TEST_F(LuaHandleTest, ForcedCollectionFreesGarbageAndKeepsAStepSizeOfOne)
{
	TestHandle h("junk = {} for i = 1, 20000 do junk[i] = {i} end");
	lua_State* L = h.State();
	h.Eval("(function() junk = nil end)()");
	// LUA_GCCOUNT reports the memory in use in kilobytes, and it is read after the table became
	// garbage but before it is freed.
	const int before = lua_gc(L, LUA_GCCOUNT, 0);
	// One is the lower edge for the step size: the collection must leave it at 1 and not adjust it
	// down to 0.
	h.Context().gcStepSize = 1;
	h.CollectGarbage(true);
	EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), before / 2);
	EXPECT_EQ(h.Context().gcStepSize, 1);
	EXPECT_EQ(h.Context().callDepth, 0);
}

TEST_F(LuaHandleTest, SwapEnableModuleKeepsTheTableObject)
{
	// A second reference to the module's table, as scripts often keep in a local. Disabling has to
	// empty that same table and enabling has to refill it, because a replacement table would leave
	// `held` behind.
	TestHandle h("held = math");
	h.SwapEnableModule(h.State(), false, "math", luaopen_math);
	EXPECT_EQ(h.Eval("next(held)"), "nil");
	EXPECT_EQ(h.Eval("held == math"), "true");
	h.SwapEnableModule(h.State(), true, "math", luaopen_math);
	EXPECT_EQ(h.Eval("held.floor(2.5)"), "2");
}

TEST_F(LuaHandleTest, KillLuaRunsShutdownAndLeavesTheBus)
{
	// The kill inside Shutdown serves as a marker on the C++ side. It can still be read after
	// KillLua has closed the state, when Eval could no longer be used.
	TestHandle h("function Shutdown() Script.Kill('x') end function GameFrame() end");
	EXPECT_EQ(eventHandler.GetClients().size(), 1u);
	h.KillLua(true);
	EXPECT_FALSE(h.IsValid());
	EXPECT_TRUE(eventHandler.GetClients().empty());
	EXPECT_TRUE(h.IsKilled()) << "Shutdown ran";
}
} // namespace
