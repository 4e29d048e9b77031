// Scream objects: a function run, or a text logged, when the collector frees one.
#include "LuaSynced/LuaScream.h"
#include "LuaHosting/LuaLibs.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class LuaScreamTest : public testing::Test {
protected:
	LuaScreamTest()
	{
		// The libraries come first, then the entries are added to the new table on top of the
		// stack, which becomes the global Script.
		LuaLibs::OpenSynced(L);
		lua_newtable(L);
		EXPECT_TRUE(LuaScream::PushEntries(L));
		lua_setglobal(L, "Script");
		EvalLua(L, "runs = 0 function count() runs = runs + 1 end");
	}

	std::string Eval(const char* code) { return EvalLua(L, code); }

	CEngineLuaState L;
	// Declared after L and therefore destroyed before it, so text logged while the state closes is
	// not captured.
	CLogCapture capture;
};
} // namespace

TEST_F(LuaScreamTest, FunctionRunsOnceWhenTheObjectIsCollected)
{
	EXPECT_EQ(Eval("s = Script.CreateScream(count) collectgarbage() return type(s), runs"), "userdata\t0");
	// The second collection finds nothing left to finalise, so the count stays at 1.
	EXPECT_EQ(Eval("s = nil collectgarbage() collectgarbage() return runs"), "1");
	EXPECT_EQ(Eval("collectgarbage() return runs"), "1");
}

TEST_F(LuaScreamTest, ReplacedFunctionRunsInstead)
{
	// Only `func` can be stored: the write to `other` is dropped and reads back as nil.
	EXPECT_EQ(Eval("local s = Script.CreateScream(count) s.func = function() runs = runs + 10 end "
	               "s.other = count return s.other, s.func == count"),
	          "nil\tfalse");
	// The total is 10 and not 11, so the original function did not run as well.
	EXPECT_EQ(Eval("collectgarbage() return runs"), "10");
}

TEST_F(LuaScreamTest, TextsAreLoggedAndErrorsReported)
{
	// An error in a finaliser is logged and does not escape from collectgarbage.
	Eval("Script.CreateScream('goodbye') Script.CreateScream(42) Script.CreateScream({}) "
	     "Script.CreateScream(function() error('late') end) collectgarbage()");
	const std::string log = capture.AllText();
	EXPECT_NE(log.find("SCREAM: goodbye\n"), std::string::npos);
	EXPECT_NE(log.find("SCREAM: 42\n"), std::string::npos);
	// Searched in two pieces because the chunk name between them depends on the source text.
	EXPECT_NE(log.find("Scream: error(2) = [string \""), std::string::npos);
	EXPECT_NE(log.find("]:1: late\n"), std::string::npos);
}

TEST_F(LuaScreamTest, ObjectsMadeWithNilKeepTheirOwnFunction)
{
	// Setting a function on one object must not show up on another that was also made with nil.
	EXPECT_EQ(Eval("a = Script.CreateScream() b = Script.CreateScream(nil) "
	               "a.func = count return a.func == count, b.func"),
	          "true\tnil");
	EXPECT_EQ(Eval("b = nil collectgarbage() return runs"), "0") << "b never got a function";
	EXPECT_EQ(Eval("a = nil collectgarbage() return runs"), "1");
}

TEST_F(LuaScreamTest, CallingTheFinaliserTwiceRunsItOnce)
{
	// The first call runs the function and clears it, so neither the second call nor the collector
	// finds one to run.
	EXPECT_EQ(Eval("local s = Script.CreateScream(count) getmetatable(s).__gc(s) getmetatable(s).__gc(s) "
	               "return runs, s.func"),
	          "1\tnil");
	EXPECT_EQ(Eval("collectgarbage() return runs"), "1");
	// The metamethod checks its argument, so a plain table passed in its place raises an error.
	EXPECT_NE(Eval("return getmetatable(Script.CreateScream()).__index({}, 'func')").find("Scream expected"),
	          std::string::npos);
}
