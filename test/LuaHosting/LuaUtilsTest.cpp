/*
 * Exercises the LuaUtils helpers against real Lua states: named pushes, logging, optional
 * arguments, copying between states, key lowering, number checks, version comparison, source
 * filtering and array readers. The fixture offers a state with the base library, Echo and Log;
 * most of its tests build a global in Lua, push it from C++, call a helper and then inspect the
 * result from either side. Tests share the habit of clearing the stack with lua_settop, because
 * the helpers address values by index. Log output is checked through a CLogCapture that has to be
 * alive before the call under test.
 */
#include "LuaHosting/LuaUtils.h"

#include "Lua/LuaHostTestUtil.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"
#include "System/float4.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
/// A plain state with the base library and Tarnel.Echo / Tarnel.Log.
class LuaUtilsTest : public testing::Test {
protected:
	LuaUtilsTest()
	{
		// The call asks for no results, so only the globals of the base library remain.
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
		lua_newtable(L);
		LuaPushNamedCFunc(L, "Echo", LuaUtils::Echo);
		LuaPushNamedCFunc(L, "Log", LuaUtils::Log);
		lua_setglobal(L, "Tarnel");
		// Tests count on an empty stack, as they address the first value they push as index 1.
		lua_settop(L, 0);
	}

	std::string Eval(const std::string& code) { return EvalLua(L, code); }

	CTestLuaState L;
};

/// The captured lines that contain the word: first-use lines of other services (the
/// profiler's clock logs the processor layout) are not the test's business.
std::vector<std::string> LinesWith(const CLogCapture& capture, const std::string& word)
{
	std::vector<std::string> lines;
	for (const std::string& text : capture.Texts()) {
		if (text.find(word) != std::string::npos)
			lines.push_back(text);
	}
	return lines;
}

std::string Filtered(const char* source)
{
	// The filter writes blanks into the buffer it is given, so it needs a writable copy instead of
	// the literal.
	std::string text = source;
	LuaUtils::TracyRemoveAlsoExtras(text.data());
	return text;
}
} // namespace

// Lua interns strings by hash. A key stored under a different hash would be a second string with
// the same text, and an ordinary lookup would never match it.
TEST(LuaNamedPush, CompileTimeHashEqualsTheInterpreterHash)
{
	static_assert(CompileTimeHash("") == 0u);
	EXPECT_EQ(CompileTimeHash("MANUALFIRE"), lua_calchash("MANUALFIRE", 10));
	// At 31 characters this key has the greatest length at which the hash still takes in every
	// character.
	EXPECT_EQ(CompileTimeHash("gunshipCruiseAltitudeMultiplier"), lua_calchash("gunshipCruiseAltitudeMultiplier", 31));
	// from 32 characters on, not every character takes part
	const char* longKey = "VERTEX_ATTRIB_ARRAY_BARRIER_BIT_AND_MORE";
	EXPECT_EQ(CompileTimeHash("VERTEX_ATTRIB_ARRAY_BARRIER_BIT_AND_MORE"), lua_calchash(longKey, strlen(longKey)));
}

TEST_F(LuaUtilsTest, NamedPushesStoreRawIntoTheTableOnTop)
{
	lua_newtable(L);
	LuaPushNamedNumber(L, "n", 1.5f);
	LuaPushNamedBool(L, "b", true);
	// The explicit length 3 keeps the zero byte inside the string, which the script confirms with
	// #t.s.
	LuaPushNamedString(L, "s", std::string("a\0b", 3));
	LuaPushNamedString(L, "lit", "text");
	// A named push must consume its key and value and leave just the table, or the next push would
	// store into the wrong place.
	EXPECT_EQ(lua_gettop(L), 1);
	lua_setglobal(L, "t");
	EXPECT_EQ(Eval("return t.n, t.b, #t.s, t.lit, t['n']"), "1.5\ttrue\t3\ttext\t1.5");
}

TEST_F(LuaUtilsTest, LogFollowsTheLevelAndRefusesBadArguments)
{
	// The names debug and dx are valid but lie below what gets logged, so they give neither a
	// record nor an error. Level names ignore case, and a number such as 45 is passed through
	// unchanged. An unknown name, or a call without any message, is refused.
	const struct {
		const char* call;
		int level; // 0: nothing logged
		const char* error;
	} cases[] = {
	    {"Tarnel.Log('UtilsTest', 'debug', 'a')", 0, ""},
	    {"Tarnel.Log('UtilsTest', 'dx', 'a')", 0, ""},
	    {"Tarnel.Log('UtilsTest', 'deprecated', 'a')", 37, ""},
	    {"Tarnel.Log('UtilsTest', 'Warning', 'a')", 40, ""},
	    {"Tarnel.Log('UtilsTest', 45, 'a')", 45, ""},
	    {"Tarnel.Log('UtilsTest', 'info')", 0, "Incorrect arguments to Tarnel.Log(logsection, loglevel, ...)"},
	    {"Tarnel.Log('UtilsTest', 'verbose', 'a')", 0, "Incorrect arguments to Tarnel.Log(logsection, loglevel, ...)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.call);
		// A capture per case keeps the records of one row out of the next row's count.
		CLogCapture capture;
		const std::string result = Eval(c.call);
		if (c.error[0] != '\0') {
			EXPECT_NE(result.find(c.error), std::string::npos) << result;
			// A refused call must raise its error without logging anything first.
			EXPECT_TRUE(capture.Records().empty());
			continue;
		}
		EXPECT_EQ(result, "");
		const std::vector<SCapturedRecord> records = capture.Records();
		if (c.level == 0) {
			EXPECT_TRUE(records.empty());
			continue;
		}
		ASSERT_EQ(records.size(), 1u);
		EXPECT_EQ(records[0].level, c.level);
		EXPECT_EQ(records[0].section, "UtilsTest");
	}
}

TEST_F(LuaUtilsTest, EchoJoinsArgumentsAndListsTheNumberKeysOfOneTable)
{
	// Listing number keys applies to a lone table argument only. In the last row, error level 0
	// keeps Lua from adding a position, so the message is exactly "bad".
	const struct {
		const char* call;
		const char* text;
		const char* why;
	} cases[] = {
	    {"Tarnel.Echo({1, 2, x = 3})", "TABLE: 1, 2", "string keys are skipped"},
	    {"Tarnel.Echo()", "", "an empty line"},
	    {"Tarnel.Echo(nil, true)", "nil, true", "every value through tostring"},
	    {"Tarnel.Echo(setmetatable({}, {__tostring = function() error('bad', 0) end}), 1)", "bad, 1",
	     "a failing __tostring gives its message"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		EXPECT_EQ(Eval(c.call), "");
		// Even a call without arguments logs one record, with empty text.
		ASSERT_EQ(capture.Records().size(), 1u);
		EXPECT_EQ(capture.Records()[0].text, c.text);
		EXPECT_EQ(capture.Records()[0].level, L_NOTICE);
	}
	CLogCapture capture;
	Eval("Tarnel.Echo({1}, 2)");
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"<table>, 2"})) << "two arguments: the table's own text";
}

TEST_F(LuaUtilsTest, OptionalReadersAreStrictInsideAProtectedCallOnly)
{
	// Called from a script, the reader runs inside a protected call, where a wrong type can be
	// raised as a Lua error; the direct calls further down have no such protection and must fall
	// back instead.
	lua_pushcfunction(L, [](lua_State* S) {
		lua_pushboolean(S, luaL_TarnelOpt<bool>(S, 1, false, "Probe"));
		return 1;
	});
	lua_setglobal(L, "probe");
	EXPECT_NE(Eval("return probe(5)").find("boolean expected, got number"), std::string::npos);
	EXPECT_EQ(Eval("return probe(nil)"), "false");

	CLogCapture capture;
	lua_pushnumber(L, 5);
	EXPECT_TRUE(luaL_TarnelOpt<bool>(L, 1, false, "Probe")) << "outside, any non-nil value is true";
	lua_settop(L, 0);
	lua_pushliteral(L, "x");
	EXPECT_EQ(luaL_TarnelOpt<int>(L, 1, 7, "Probe"), 7);
	// The stack holds only "x", so index 2 is beyond the top and counts as not given.
	EXPECT_EQ(luaL_TarnelOptString(L, 2, "def", "Probe"), "def") << "a missing value logs nothing";
	lua_newtable(L);
	// The table is now the second value, so the relative index -1 is reported as argument 2 in the
	// warning.
	EXPECT_EQ(luaL_TarnelOptString(L, -1, "def", "Probe"), "def");
	lua_settop(L, 0);
	// Comparing the whole list also shows that the boolean read and the missing value logged
	// nothing.
	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{
	              "Warning: [luaL_TarnelOpt] wrong type for return argument 1 in \"::Probe\" (number expected, got "
	              "string)",
	              "Warning: [luaL_TarnelOptString(def=def)] wrong type for return argument 2 in \"::Probe\" (string "
	              "expected, got table)"}));
}

TEST_F(LuaUtilsTest, CopyDataKeepsSharingCyclesAndLeavesOutWhatCannotBeCopied)
{
	CTestLuaState dst;
	// Here a and b share one table and self closes a cycle, which a naive recursive copy would
	// duplicate or follow forever. The function print appears once as a value and once as a key,
	// and both entries are dropped.
	ASSERT_EQ(Eval("shared = {v = 1}; t = {a = shared, b = shared, f = print, [print] = 1, [{}] = 'tablekey'}; "
	               "t.self = t"),
	          "");
	lua_getglobal(L, "t");
	ASSERT_EQ(LuaUtils::CopyData(dst, L, 1), 1);
	lua_setglobal(dst, "c");
	// The target needs the base library only for pairs in the check; the copy itself was made into
	// a state without it.
	lua_pushcfunction(dst, luaopen_base);
	lua_call(dst, 0, 0);
	lua_settop(dst, 0);
	EXPECT_EQ(EvalLua(dst, "local n = 0; for k in pairs(c) do n = n + 1 end; "
	                       "return c.self == c, c.a == c.b, c.a.v, c.f == nil, n"),
	          "true\ttrue\t1\ttrue\t4")
	    << "self, a, b, the table key and nothing for print";
	lua_settop(L, 0);
}

TEST_F(LuaUtilsTest, CopyDataStopsAtEighteenNestedTables)
{
	CTestLuaState dst;
	// The table t is level one and the loop adds seventeen more, so the leaf sits in the
	// eighteenth.
	Eval("t = {}; local c = t; for i = 1, 17 do c.n = {}; c = c.n end; c.leaf = true");
	lua_getglobal(L, "t");
	CLogCapture capture;
	ASSERT_EQ(LuaUtils::CopyData(dst, L, 1), 1);
	lua_setglobal(dst, "c");
	// The count starts at 1 for the outermost table and ends at 17, so the eighteenth was left out
	// along with its leaf. In the declaration the c on the right still means the global.
	EXPECT_EQ(EvalLua(dst, "local d, c = 1, c; while c.n do c = c.n; d = d + 1 end; return d"), "17");
	EXPECT_EQ(LinesWith(capture, "Copy"), (std::vector<std::string>{"CopyTable: reached max table depth '18'"}));
	lua_settop(L, 0);
}

TEST_F(LuaUtilsTest, CopyDataOfMoreValuesThanThereAreCopiesNothing)
{
	CTestLuaState dst;
	lua_pushnumber(L, 1);
	lua_pushnumber(L, 2);
	CLogCapture capture;
	// Asking for three values when two exist is refused as a whole: nothing reaches the target,
	// not even the two that could be copied.
	EXPECT_EQ(LuaUtils::CopyData(dst, L, 3), 0);
	EXPECT_EQ(lua_gettop(dst), 0);
	EXPECT_EQ(LinesWith(capture, "Copy"),
	          (std::vector<std::string>{"Error: LuaUtils::CopyData: tried to copy more data than there is"}));
	lua_settop(L, 0);
}

TEST_F(LuaUtilsTest, LowerKeysPrefersLowerCaseEntriesAndVisitsSharedTablesOnce)
{
	// When both spellings exist, the lower-case entry wins and the other is removed. The last row
	// reaches one table by two keys and contains itself, so the walk must end and both keys must
	// still lead to the same table.
	const struct {
		const char* table;
		const char* check;
		const char* expected;
	} cases[] = {
	    {"{Name = 1, name = 2}", "return t.name, t.Name", "2\tnil"},
	    {"{Name = 1}", "return t.name, t.Name", "1\tnil"},
	    {"{Sub = {Deep = {X = 3}}}", "return t.sub.deep.x", "3"},
	    {"(function() local s = {A = 1}; local r = {One = s, Two = s}; r.Me = r; return r end)()",
	     "return t.one.a, t.two == t.one, t.me == t", "1\ttrue\ttrue"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.table);
		// Keys are changed in place, so the check reads the same global t that was pushed.
		ASSERT_EQ(Eval(std::string("t = ") + c.table), "");
		lua_getglobal(L, "t");
		EXPECT_TRUE(LuaUtils::LowerKeys(L, 1));
		lua_settop(L, 0);
		EXPECT_EQ(Eval(c.check), c.expected);
	}
	lua_pushnumber(L, 1);
	EXPECT_FALSE(LuaUtils::LowerKeys(L, 1));
	lua_settop(L, 0);
}

TEST_F(LuaUtilsTest, CheckTableForNaNsNamesThePathOfEachBadNumber)
{
	// The back link makes the table cyclic, so the walk has to remember what it visited in order
	// to end and to report a.b only once.
	Eval("t = {a = {b = 0/0}, ok = 1}; t.a.back = t; clean = {x = 1, y = {z = 'w'}}");
	lua_getglobal(L, "t");
	lua_getglobal(L, "clean");
	CLogCapture capture;
	EXPECT_TRUE(LuaUtils::CheckTableForNaNs(L, 1, "unitdef"));
	EXPECT_FALSE(LuaUtils::CheckTableForNaNs(L, 2, "clean"));
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"Warning: unitdef: a.b: Got Invalid NaN/Inf!"}));
	// Only the two pushed tables may remain, since the walk has to take its keys and values off
	// the stack again.
	EXPECT_EQ(lua_gettop(L), 2);
	lua_settop(L, 0);
}

TEST(LuaUtilsVersion, EngineMinVersionComparesMajorMinorThenCommits)
{
	// The engine is taken as 105.1 with 1200 commits and the rows are the versions required.
	// Commits matter only when major and minor are equal: 1200 passes and 1201 fails, while 105.0
	// passes on its minor number.
	const struct {
		int major, minor, commits;
		bool expected;
	} cases[] = {{104, 0, 0, true},    {105, 0, 0, true},     {105, 2, 0, false},
	             {105, 1, 1200, true}, {105, 1, 1201, false}, {106, 0, 0, false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "-" << c.commits);
		EXPECT_EQ(LuaUtils::IsEngineMinVersion(105, 1, 1200, c.major, c.minor, c.commits), c.expected);
	}
}

TEST(LuaUtilsSource, ProfilerCallsBecomeBlanksOfTheSameLength)
{
	const struct {
		const char* source;
		std::string expected;
		const char* why;
	} cases[] = {
	    {"tracy.ZoneBeginN(f(x)) y()", std::string(22, ' ') + " y()", "nested parentheses"},
	    {"tracy.ZoneEnd() a", std::string(15, ' ') + " a", "fixed-length end"},
	    {"tracy.ZoneBegin() a", std::string(17, ' ') + " a", "fixed-length begin"},
	    {"tracy.Message('a\nb') c", std::string(20, ' ') + " c", "line breaks inside become blanks"},
	    {"tracy.ZoneOther(1) x", "tracy.ZoneOther(1) x", "unknown zone calls stay"},
	    {"tracy.LuaTracyPlotConfig('p', 1) z", std::string(32, ' ') + " z", "plot configuration"},
	    {"tracy.LuaTracyPlot('p', 2) z", std::string(26, ' ') + " z", "plot value"},
	    {"x = 1 tracy.ZoneName( (", "x = 1 " + std::string(17, ' '), "an unclosed call ends at the text's end"},
	    {"", "", "empty text"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Filtered(c.source), c.expected);
	}
}

TEST_F(LuaUtilsTest, ArrayReadersStopAtTheFirstElementOfTheWrongKind)
{
	// The return value counts floats while the vector holds groups of four, so eight numbers give
	// 8 and two elements. A length that is no multiple of four gives -1, whereas a bad element
	// ends reading with what was complete, here 0.
	const struct {
		const char* table;
		int floats4;
		size_t elements;
		const char* why;
	} float4Cases[] = {
	    {"{1, 2, 3, 4, 5, 6, 7, 8}", 8, 2, "two groups"},
	    {"{1, 2, 3}", -1, 0, "length no multiple of four"},
	    {"{1, 2, 3, 'x'}", 0, 0, "a non-number ends the groups"},
	};
	for (const auto& c : float4Cases) {
		SCOPED_TRACE(c.why);
		Eval(std::string("t = ") + c.table);
		lua_getglobal(L, "t");
		std::vector<float4> v;
		EXPECT_EQ(LuaUtils::ParseFloat4Vector(L, 1, v), c.floats4);
		EXPECT_EQ(v.size(), c.elements);
		EXPECT_EQ(lua_gettop(L), 1);
		lua_settop(L, 0);
	}
	// The hole at index 3 ends the read, so the 4 behind it is never reached.
	Eval("t = {1, 2, nil, 4}");
	lua_getglobal(L, "t");
	std::vector<int> ints;
	EXPECT_EQ(LuaUtils::ParseIntVector(L, 1, ints), 2);
	EXPECT_EQ(ints, (std::vector<int>{1, 2}));
	lua_pushnumber(L, 3);
	EXPECT_EQ(LuaUtils::ParseIntVector(L, -1, ints), -1);
	EXPECT_EQ(ints.size(), 2u) << "a non-table leaves the vector alone";
	lua_settop(L, 0);

	// Numbers count as strings here, so 2 is stored as "2"; the boolean ends the read after two
	// elements, although the array has room for three.
	Eval("t = {'a', 2, true}");
	lua_getglobal(L, "t");
	std::string strings[3];
	EXPECT_EQ(LuaUtils::ParseStringArray(L, 1, strings, 3), 2);
	EXPECT_EQ(strings[1], "2");
	lua_settop(L, 0);
}
