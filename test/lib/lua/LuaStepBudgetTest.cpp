// The step budget a host sets on a state: code that never ends, in any of its
// forms, runs it out and is stopped with the handler's error, which a script
// cannot catch for good; code that ends costs the same on every run; without a
// handler nothing is bounded.
#include "LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {
int handlerCalls = 0;

const char* CountedStop(lua_State*)
{
	++handlerCalls;
	return "out of steps";
}

/// Gives the state another 1000 steps three times, then stops it.
const char* RefillThrice(lua_State* L)
{
	if (++handlerCalls > 3)
		return "out of steps";
	lua_setstepbudget(L, 1000, RefillThrice);
	return nullptr;
}

class LuaStepBudgetTest : public testing::Test {
protected:
	LuaStepBudgetTest()
	{
		for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
		handlerCalls = 0;
	}

	/// Runs the code under a budget of `steps`; its results, or "error: " and the message.
	std::string RunWithin(long long steps, const std::string& code, lua_StepsOut handler = CountedStop)
	{
		lua_setstepbudget(L, steps, handler);
		std::string result = EvalLua(L, code);
		lua_setstepbudget(L, 0, nullptr);
		return result;
	}

	CTestLuaState L;
};
} // namespace

TEST_F(LuaStepBudgetTest, CodeThatNeverEndsIsStoppedWhereverItLoops)
{
	const struct {
		const char* what;
		const char* code;
	} cases[] = {
	    {"an empty while loop", "while true do end"},
	    {"a repeat loop", "local n = 0 repeat n = n + 1 until false"},
	    {"a numeric for loop without end", "for i = 1, math.huge do end"},
	    {"a generic for loop", "for k in function() return 1 end do end"},
	    {"endless tail calls", "local function f() return f() end return f()"},
	    {"a call tree without loops", "local function f(n) if n == 0 then return end f(n - 1) f(n - 1) end f(60)"},
	    {"a call tree through protected calls without loops",
	     "local function f(n) if n == 0 then return end pcall(f, n - 1) pcall(f, n - 1) end f(60)"},
	    {"a loop that catches the stop with pcall", "while true do pcall(function() while true do end end) end"},
	    {"a loop that catches the stop with xpcall and a handler",
	     "while true do xpcall(function() while true do end end, function(e) return e end) end"},
	    {"a loop in a coroutine", "local co = coroutine.wrap(function() while true do end end) co()"},
	    {"a coroutine resumed for ever", "local co = coroutine.create(function() while true do coroutine.yield() "
	                                     "end end) while true do coroutine.resume(co) end"},
	    {"a backtracking pattern", "return string.find(string.rep('a', 40), string.rep('a*', 20) .. 'b')"},
	    {"a backtracking pattern in gsub", "return string.gsub(string.rep('a', 40), string.rep('a-', 20) .. 'b', '')"},
	    {"a backtracking pattern in gmatch",
	     "for m in string.gmatch(string.rep('a', 40), string.rep('a?', 30) .. 'b') do end"},
	    {"a replacement function that loops", "return string.gsub('abc', '.', function() while true do end end)"},
	    {"a sort comparator that loops", "table.sort({3, 2, 1}, function() while true do end end)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		handlerCalls = 0;
		const std::string result = RunWithin(100000, c.code);
		EXPECT_NE(result.find("error: "), std::string::npos) << result;
		EXPECT_NE(result.find("out of steps"), std::string::npos) << result;
		EXPECT_GE(handlerCalls, 1);
	}
}

TEST_F(LuaStepBudgetTest, CallsFromCPayForTheFunctionsTheyEnter)
{
	// 2^21 calls of a tag method, each made from C and running no loop: they end, but pay for
	// far more steps than the budget holds
	const std::string tree = "local t = setmetatable({}, {__index = function(t, n) if n == 0 then return 0 end "
	                         "return t[n - 1] + t[n - 1] end}) return t[20]";
	const std::string result = RunWithin(100000, tree);
	EXPECT_NE(result.find("out of steps"), std::string::npos) << result;
	EXPECT_EQ(EvalLua(L, tree), "0");
}

TEST_F(LuaStepBudgetTest, TheStopNamesThePositionOfTheLoop)
{
	lua_setstepbudget(L, 1000, CountedStop);
	const std::string code = "local x = 1\nwhile true do\nx = x + 1\nend\n";
	ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=loop.lua"), 0);
	EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
	EXPECT_TRUE(std::regex_match(TopText(L), std::regex("loop\\.lua:[34]: out of steps"))) << TopText(L);
	lua_settop(L, 0);
}

TEST_F(LuaStepBudgetTest, CodeThatEndsCostsTheSameEveryTime)
{
	const std::string loop = "local n = 0 for i = 1, 1000 do n = n + i end return n";
	const std::string pattern = "return string.find(string.rep('ab', 50) .. 'c', '(a*b)*c')";
	for (const std::string& code : {loop, pattern}) {
		SCOPED_TRACE(code);
		long long left[2];
		for (long long& l : left) {
			lua_setstepbudget(L, 1000000, CountedStop);
			EXPECT_EQ(EvalLua(L, code).find("error"), std::string::npos);
			l = lua_getstepbudget(L);
		}
		EXPECT_EQ(left[0], left[1]);
		EXPECT_LT(left[0], 1000000);
	}
	lua_setstepbudget(L, 1000000, CountedStop);
	EvalLua(L, loop);
	// 1000 rounds of a loop of two instructions (the addition and the loop's own), and the chunk entered once
	const long long used = 1000000 - lua_getstepbudget(L);
	EXPECT_GE(used, 2000);
	EXPECT_LT(used, 2100);
}

TEST_F(LuaStepBudgetTest, AHandlerThatGivesMoreLetsTheCodeGoOnUntilItStops)
{
	EXPECT_EQ(RunWithin(1000, "local n = 0 for i = 1, 1200 do n = n + 1 end return n", RefillThrice), "1200");
	EXPECT_EQ(handlerCalls, 2) << "2400 steps: the first budget and two more";
	handlerCalls = 0;
	const std::string result = RunWithin(1000, "while true do end", RefillThrice);
	EXPECT_NE(result.find("out of steps"), std::string::npos) << result;
	EXPECT_EQ(handlerCalls, 4);
}

TEST_F(LuaStepBudgetTest, WithoutAHandlerNothingIsBounded)
{
	EXPECT_EQ(EvalLua(L, "local n = 0 for i = 1, 3000000 do n = n + 1 end return n"), "3000000");
	EXPECT_EQ(handlerCalls, 0);
	// a budget that was set and taken away again is lifted too
	lua_setstepbudget(L, 10, CountedStop);
	lua_setstepbudget(L, 10, nullptr);
	EXPECT_EQ(EvalLua(L, "local n = 0 for i = 1, 1000 do n = n + 1 end return n"), "1000");
	EXPECT_EQ(handlerCalls, 0);
}
