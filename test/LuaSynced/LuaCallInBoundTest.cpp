// The bound on a call-in's run: synced code that never ends, in a loop or in a
// pattern, fails after the same count of steps every time, with one error that
// names the handle and the call-in, and the handle takes the next call-in as
// usual; unsynced code is stopped after its time. Outside call-ins nothing is bounded.
#include "LuaSynced/LuaCallInBound.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "Lua/LuaRulesTestUtil.h"
#include "Sim/Units/Unit.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "System/Misc/TarnelTime.h"

#include <climits>
#include <ctime>
#include <vector>

namespace {
std::vector<std::string> ErrorLines(const CLogCapture& capture)
{
	std::vector<std::string> lines;
	for (const SCapturedRecord& r : capture.Records()) {
		if (r.level >= LOG_LEVEL_ERROR)
			lines.push_back(r.text);
	}
	return lines;
}

class LuaCallInBoundTest : public CLuaRulesTest {};

// Counts the rounds of the endless loop exactly (a single-precision number stops counting at
// 2^24); the loop starts afresh in frames 2 and 3.
constexpr const char* EndlessSyncedRules =
    "frames = 0\n"
    "stops = {}\n"
    "function GameFrame(n)\n"
    "  frames = frames + 1\n"
    "  if n == 2 or n == 3 then\n"
    "    local low, high = 0, 0\n"
    "    stops[n] = function() return high .. \" million and \" .. low end\n"
    "    while true do low = low + 1 if low == 1000000 then low = 0 high = high + 1 end end\n"
    "  end\n"
    "end\n";
} // namespace

TEST_F(LuaCallInBoundTest, SyncedCodeThatNeverEndsStopsAtTheSameStepAndTheHandleGoesOn)
{
	ASSERT_TRUE(LoadRules(EndlessSyncedRules, "x = 1"));
	const CLogCapture capture;
	for (int n = 1; n <= 4; ++n)
		luaRules->GetSyncedHandle().GameFrame(n);
	// The bound is lifted between call-ins.
	EXPECT_EQ(lua_getstepbudget(Synced()), LLONG_MAX);
	EXPECT_EQ(Eval(Synced(), "return frames"), "4") << "every frame ran, the stopped ones too";
	const std::vector<std::string> errors = ErrorLines(capture);
	ASSERT_EQ(errors.size(), 2u);
	const std::string stop = "LuaRules: the call-in GameFrame ran past its bound of 268435456 Lua instructions and "
	                         "pattern steps and was stopped";
	for (const std::string& error : errors) {
		EXPECT_TRUE(Contains(error, "callin=GameFrame")) << error;
		EXPECT_TRUE(Contains(error, "[string \"LuaRules/main.lua\"]:8: " + stop)) << error;
	}
	EXPECT_EQ(luaRules->GetSyncedHandle().GetCallInErrors(), 2);
	// Both loops ran exactly as far: the count depends on the code alone.
	const std::string rounds = Eval(Synced(), "return stops[2](), stops[3]()");
	const std::string first = rounds.substr(0, rounds.find('\t'));
	EXPECT_EQ(rounds, first + "\t" + first);
	EXPECT_NE(first.rfind("0 million", 0), 0u) << first;
}
TEST_F(LuaCallInBoundTest, UnsyncedCodeThatNeverEndsStopsAfterItsTime)
{
	ASSERT_TRUE(LoadRules("x = 0", "function RecvFromSynced() while true do end end"));
	const CLogCapture capture;
	const tarnel_time start = tarnel_time::GetTime();
	EXPECT_EQ(Eval(Synced(), "SendToUnsynced(1)"), "");
	const float seconds = (tarnel_time::GetTime() - start).ToSecsf();
	EXPECT_GE(seconds, LuaCallInBound::UnsyncedNanoSecs * 1e-9f);
	EXPECT_LT(seconds, LuaCallInBound::UnsyncedNanoSecs * 1e-9f + 5.0f);
	const std::vector<std::string> errors = ErrorLines(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_TRUE(Contains(errors[0], "callin=RecvFromSynced")) << errors[0];
	EXPECT_TRUE(Contains(errors[0], "LuaRules: the call-in RecvFromSynced ran past its bound of 5 seconds"))
	    << errors[0];
	EXPECT_EQ(Eval(Unsynced(), "return 1 + 1"), "2");
}

// A drawer's pass shares one bound among its calls: a call that never ends is stopped
// after the unsynced time, the pass's later calls of that half fail at once instead of
// waiting as long again each, and the next pass starts afresh.
TEST_F(LuaCallInBoundTest, DrawPassThatNeverEndsStopsOnceForThePass)
{
	ASSERT_TRUE(LoadRules("x = 0", "calls = 0\n"
	                               "function DrawUnit(id) calls = calls + 1 if id == 1 then while true do end end "
	                               "return true end"));
	CUnsyncedLuaHandle* half = luaRules->GetUnsyncedHandle();
	CUnit unit;
	const CLogCapture capture;
	const tarnel_time start = tarnel_time::GetTime();
	{
		const CLuaHandle::ObjectDrawPass pass;
		unit.id = 1;
		EXPECT_FALSE(half->DrawUnit(&unit));
		unit.id = 2;
		EXPECT_FALSE(half->DrawUnit(&unit));
	}
	const float seconds = (tarnel_time::GetTime() - start).ToSecsf();
	EXPECT_GE(seconds, LuaCallInBound::UnsyncedNanoSecs * 1e-9f);
	EXPECT_LT(seconds, LuaCallInBound::UnsyncedNanoSecs * 1e-9f + 5.0f);
	const std::vector<std::string> errors = ErrorLines(capture);
	ASSERT_EQ(errors.size(), 2u);
	for (const std::string& error : errors)
		EXPECT_TRUE(Contains(error, "LuaRules: the call-in DrawUnit ran past its bound of 5 seconds")) << error;
	{
		const CLuaHandle::ObjectDrawPass pass;
		EXPECT_TRUE(half->DrawUnit(&unit));
	}
	EXPECT_EQ(Eval(Unsynced(), "return calls"), "2") << "the call after the stop ran none of its code";
}

namespace {
/// Code that never ends, each in its own way of spending time the bound must see.
constexpr struct {
	const char* body;
	const char* why;
} RunawayCases[] = {
    {"while true do pcall(error, 'x') end", "an error its own pcall catches"},
    {"while true do pcall(function() while true do pcall(error, {}) end end) end", "pcall inside pcall"},
    {"while true do xpcall(error, function(e) return e end) end", "xpcall and its handler"},
    {"while true do coroutine.resume(coroutine.create(function() error('x') end)) end", "a coroutine's resume catches"},
    {"local function f() return f() end f()", "a tail call without end"},
    {"string.find(string.rep('a', 5000), string.rep('.-', 30) .. 'b')", "lazy repetitions"},
    {"local s = string.rep('a', 5000) while true do s:find('^' .. string.rep('a-', 20) .. 'b') end",
     "an anchored lazy pattern"},
    {"local s = string.rep('(', 20000) while true do s:find('%b()') end", "a balance that never closes"},
    {"local s = string.rep('a', 1000000) while true do s:find('b', 1, true) s:find('[b]') end",
     "searches that pass a long subject"},
};

/// The rules of the last case and their archives go before the next case's load.
void FreeRules()
{
	CLuaRules::FreeHandler();
	CVFSHandler::FreeGlobalInstance();
}

/// Processor seconds of the calling thread: a loaded machine stretches wall time, far less this.
double ThreadSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string RunawayRules(const char* body)
{
	return std::string("function GameFrame(n) if n == 2 then ") + body + " end end\n";
}
} // namespace

// The synced bound counts what the code does, so a runaway stops within a few times the time
// of the plain endless loop (measured in the same run, in processor time), with the bound's error.
TEST_F(LuaCallInBoundTest, SyncedRunawaysOfEveryKindStopWithinTheTimeOfThePlainLoop)
{
	const auto secondsOfFrame = [&](const char* body, std::string* error) {
		FreeRules();
		EXPECT_TRUE(LoadRules(RunawayRules(body).c_str(), "x = 1"));
		const CLogCapture capture;
		const double start = ThreadSeconds();
		luaRules->GetSyncedHandle().GameFrame(2);
		const double seconds = ThreadSeconds() - start;
		const std::vector<std::string> errors = ErrorLines(capture);
		*error = errors.empty() ? std::string() : errors.front();
		EXPECT_EQ(errors.size(), 1u);
		return seconds;
	};
	std::string error;
	const double plain = secondsOfFrame("while true do end", &error);
	// Each takes a second or more: the ones the bound once missed (the parser's test has them all).
	for (const std::size_t i : {0u, 4u, 5u}) {
		const auto& c = RunawayCases[i];
		SCOPED_TRACE(c.why);
		const double seconds = secondsOfFrame(c.body, &error);
		EXPECT_TRUE(Contains(error, "the call-in GameFrame ran past its bound of 268435456")) << error;
		EXPECT_LT(seconds, 4.0 * plain + 1.0) << "the plain loop stopped after " << plain << " s";
	}
}

// Each unsynced stop takes the bound's whole time: the kinds whose time the clock once missed.
TEST_F(LuaCallInBoundTest, UnsyncedRunawaysStopAfterTheirTime)
{
	for (const std::size_t i : {0u, 3u, 5u, 8u}) {
		const auto& c = RunawayCases[i];
		SCOPED_TRACE(c.why);
		FreeRules();
		ASSERT_TRUE(LoadRules("x = 0", (std::string("function RecvFromSynced() ") + c.body + " end").c_str()));
		const CLogCapture capture;
		const tarnel_time start = tarnel_time::GetTime();
		EXPECT_EQ(Eval(Synced(), "SendToUnsynced(1)"), "");
		const float seconds = (tarnel_time::GetTime() - start).ToSecsf();
		EXPECT_LT(seconds, LuaCallInBound::UnsyncedNanoSecs * 1e-9f + 5.0f);
		const std::vector<std::string> errors = ErrorLines(capture);
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_TRUE(Contains(errors[0], "the call-in RecvFromSynced ran past its bound of 5 seconds")) << errors[0];
	}
}

// Finalizers run when the state closes, outside every call-in: under the bound all the same,
// so the game's end is not held by one that never returns, and the stop is logged.
TEST_F(LuaCallInBoundTest, FinalizersThatNeverEndStopWhenTheStateCloses)
{
	ASSERT_TRUE(LoadRules("x = 0", "keep = {}\n"
	                               "for i = 1, 3 do\n"
	                               "  local p = newproxy(true)\n"
	                               "  getmetatable(p).__gc = function() while true do end end\n"
	                               "  keep[i] = p\n"
	                               "end\n"));
	const CLogCapture capture;
	const tarnel_time start = tarnel_time::GetTime();
	CLuaRules::FreeHandler();
	const float seconds = (tarnel_time::GetTime() - start).ToSecsf();
	EXPECT_LT(seconds, LuaCallInBound::UnsyncedNanoSecs * 1e-9f + 5.0f) << "one bound for all three";
	const std::vector<std::string> errors = ErrorLines(capture);
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_TRUE(Contains(errors[0], "the finalizers that ran as its state closed ran past the bound")) << errors[0];
}
