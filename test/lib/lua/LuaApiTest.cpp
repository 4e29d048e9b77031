// C interface, auxiliary library and call-machinery behaviour that Lua
// programs cannot show: conversions, collector counts, hooks, status -1 for
// foreign exceptions, C-call depth and privileged loading.
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Gives each test a fresh state with just the base library, which brings the coroutine table
// along; a test that needs another library opens it itself. SetUp leaves the stack empty, and
// tests count on that when they use absolute indices such as 1.
class LuaApi : public ::testing::Test {
protected:
	void SetUp() override
	{
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
	}

	/// Runs `code` protected; returns the status with the error text (or "") in outError.
	int Run(const std::string& code, std::string* outError = nullptr)
	{
		// A chunk that fails to load is not called, so syntax errors and run-time errors come back
		// the same way.
		int status = luaL_loadstring(L, code.c_str());
		if (status == 0)
			status = lua_pcall(L, 0, 0, 0);
		// On success outError keeps its old content, so callers that test for an empty text pass a
		// fresh string. The text is copied before the stack is cleared, since the pointer is valid
		// only while the value is reachable.
		if (status != 0 && outError != nullptr)
			*outError = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<non-string>";
		// Clears the whole stack, including what the test had pushed before the call.
		lua_settop(L, 0);
		return status;
	}

	CTestLuaState L;
};

TEST_F(LuaApi, ToIntegerTruncatesAndSaturates)
{
	struct {
		float in;
		int expected;
		const char* why;
	} const cases[] = {
	    {3.9f, 3, "truncates toward zero"},
	    {-3.9f, -3, "negative truncates toward zero"},
	    {1e10f, 2147483647, "saturates at the top"},
	    {-1e10f, -2147483647 - 1, "saturates at the bottom"},
	    {std::numeric_limits<float>::quiet_NaN(), 0, "NaN gives 0"},
	    {std::numeric_limits<float>::infinity(), 2147483647, "infinity saturates"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		lua_pushnumber(L, c.in);
		EXPECT_EQ(lua_tointeger(L, -1), c.expected);
		lua_pop(L, 1);
	}
	// Numbers are stored as 32-bit floats. 16777217 lies halfway between 16777216 and 16777218,
	// and the tie goes to the one with the even mantissa.
	lua_pushinteger(L, 16777217);
	EXPECT_EQ(lua_tointeger(L, -1), 16777216) << "integers above 2^24 round to float";
	lua_pushstring(L, "not a number");
	EXPECT_EQ(lua_tointeger(L, -1), 0);
}

TEST_F(LuaApi, ToLStringTurnsANumberSlotIntoAString)
{
	lua_pushnumber(L, 0.1f);
	EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER);
	size_t len = 0;
	EXPECT_STREQ(lua_tolstring(L, -1, &len), "0.1");
	EXPECT_EQ(len, 3u);
	// The conversion rewrites the stack slot itself, so the same index now holds a string and no
	// longer a number.
	EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
	lua_pushboolean(L, 1);
	// A boolean does not convert: the result is null, and len, still 3 from the call above, must
	// be set to 0.
	EXPECT_EQ(lua_tolstring(L, -1, &len), nullptr);
	EXPECT_EQ(len, 0u);
}

TEST_F(LuaApi, GcCountsReportKilobytesAndRemainder)
{
	// A fixed byte count makes the two results predictable: 5000 = 4 * 1024 + 904. The true count
	// is put back afterwards because the allocator goes on adding to it and subtracting from it.
	const lu_mem saved = G(L.Get())->totalbytes;
	G(L.Get())->totalbytes = 5000;
	EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0), 4);
	EXPECT_EQ(lua_gc(L, LUA_GCCOUNTB, 0), 904);
	G(L.Get())->totalbytes = saved;
	EXPECT_EQ(lua_gc(L, 99, 0), -1);
	// Setting the pause returns the previous value: first the default 200, then the 150 set here,
	// and the second call leaves the default in place again.
	EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 150), 200);
	EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 150);
}

TEST_F(LuaApi, CoroutinesCallAsDeepAsTheMainThread)
{
	// A coroutine starts with fewer call records than the main thread; they grow as
	// its calls go deeper, to the same limit and the same error, and shrink back.
	// Expected values are the interpreter's from before coroutines started smaller.
	struct SCase {
		const char* code;
		const char* expected;
	};
	// In the third case deep(3000) yields "down" from its innermost call, and the second resume
	// unwinds 3000 additions to give 3000. The fourth overflows inside the coroutine first and
	// then shows that it can still yield and finish. In the last one co(5) makes g return 6 and f
	// return 7.
	const std::vector<SCase> cases = {
	    {"return measure()", "16381 stack overflow"},
	    {"return select(2, coroutine.resume(coroutine.create(measure)))", "16381 stack overflow"},
	    {"local co = coroutine.wrap(function() return deep(3000) end) return co(), co()", "down\t3000"},
	    {"local co = coroutine.create(function() measure() return deep(2) end)\n"
	     "return select(2, coroutine.resume(co)), select(2, coroutine.resume(co)), coroutine.status(co)",
	     "down\t2\tdead"},
	    {"local co = coroutine.wrap(function()\n"
	     "  local function g() return coroutine.yield(1) + 1 end\n"
	     "  local function f() return g() + 1 end\n"
	     "  return f() end)\n"
	     "return co(), co(5)",
	     "1\t7"},
	};
	// down returns n after its inner call, so it is no tail call and each level keeps its own call
	// record; max then holds the depth reached when the error struck. measure cuts the source
	// position off the message so that only its wording is compared.
	const std::string prelude = R"(
		local max = 0
		local function down(n) max = n; down(n + 1); return n end
		function measure()
			max = 0
			local ok, e = pcall(down, 1)
			return max .. " " .. tostring(e):gsub("^.-:%d+: ", "")
		end
		function deep(n)
			if n == 0 then coroutine.yield("down") return 0 end
			return 1 + deep(n - 1)
		end
	)";
	// measure calls gsub as a string method, which needs the string library.
	lua_pushcfunction(L, luaopen_string);
	lua_call(L, 0, 0);
	ASSERT_EQ(EvalLua(L, prelude), "");
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(EvalLua(L, c.code), c.expected);
	}
}

TEST_F(LuaApi, CheckStackRefusesMoreThanTheCStackLimit)
{
	const int before = L.Get()->stacksize;
	EXPECT_EQ(lua_checkstack(L, 8001), 0);
	// A refused request must not have grown the stack, and a modest one afterwards must still
	// succeed.
	EXPECT_EQ(L.Get()->stacksize, before);
	EXPECT_EQ(lua_checkstack(L, 100), 1);
}

TEST_F(LuaApi, PopenHookNeedsBothFunctions)
{
	auto po = [](lua_State*, const char*, const char*) -> FILE* { return nullptr; };
	auto pc = [](lua_State*, FILE*) -> int { return 0; };
	lua_set_popen(L, po, pc);
	EXPECT_NE(G(L.Get())->popen_func, nullptr);
	// One function without the other clears both hooks, so no custom open stays paired with a
	// missing close.
	lua_set_popen(L, po, nullptr);
	EXPECT_EQ(G(L.Get())->popen_func, nullptr);
	EXPECT_EQ(G(L.Get())->pclose_func, nullptr);
	auto fo = [](lua_State*, const char*, const char*) -> FILE* { return nullptr; };
	lua_set_fopen(L, fo);
	EXPECT_NE(G(L.Get())->fopen_func, nullptr);
	lua_set_fopen(L, nullptr);
	EXPECT_EQ(G(L.Get())->fopen_func, nullptr);
}

TEST_F(LuaApi, ForeignExceptionGivesStatusMinusOneAndNilError)
{
	// A C++ exception that Lua did not throw carries no Lua error value, so the protected call
	// reports its own status and puts nil where the message would be.
	lua_pushcfunction(L, [](lua_State*) -> int { throw std::runtime_error("engine failure"); });
	lua_setglobal(L, "explode");
	// a value sits where the error value will go, so a left-over would show
	lua_getglobal(L, "explode");
	EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERREXCEPTION);
	EXPECT_EQ(lua_type(L, -1), LUA_TNIL);
	lua_settop(L, 0);
	// through a Lua pcall the foreign exception ends the innermost protected call
	std::string err;
	EXPECT_EQ(Run("local ok, e = pcall(explode); assert(ok == false and e == nil)", &err), 0) << err;
}

TEST_F(LuaApi, ForeignExceptionInCoroutineKillsIt)
{
	lua_State* co = lua_newthread(L);
	lua_pushcfunction(co, [](lua_State*) -> int { throw std::runtime_error("engine failure"); });
	EXPECT_EQ(lua_resume(co, 0), LUA_ERREXCEPTION);
	// The thread keeps its status in an unsigned byte, so -1 reads back as 255.
	EXPECT_EQ(lua_status(co), 255);
	// The failed coroutine stays dead: a second resume is refused with an ordinary run-time error,
	// and the function is not entered again.
	EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
	EXPECT_STREQ(lua_tostring(co, -1), "cannot resume non-suspended coroutine");
}

TEST_F(LuaApi, YieldAcrossCBoundaryFails)
{
	// Reaching yield through lua_call puts a C frame between the coroutine's Lua function and the
	// yield, and such a frame cannot be suspended and resumed.
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		lua_getglobal(L1, "coroutine");
		lua_getfield(L1, -1, "yield");
		lua_call(L1, 0, 0);
		return 0;
	});
	lua_setglobal(L, "cyield");
	std::string err;
	// Level 0 in error(e, 0) adds no source position, so the text can be compared whole.
	EXPECT_EQ(Run("local co = coroutine.create(function() cyield() end)\n"
	              "local ok, e = coroutine.resume(co)\n"
	              "error(e, 0)",
	              &err),
	          LUA_ERRRUN);
	EXPECT_EQ(err, "attempt to yield across metamethod/C-call boundary");
	// The same refusal applies to a Lua function that runs as an __index metamethod, although the
	// test itself puts no C function in between.
	EXPECT_EQ(Run("local t = setmetatable({}, {__index = function() coroutine.yield() end})\n"
	              "local co = coroutine.create(function() return t.x end)\n"
	              "local ok, e = coroutine.resume(co)\n"
	              "error(e, 0)",
	              &err),
	          LUA_ERRRUN);
	EXPECT_EQ(err, "attempt to yield across metamethod/C-call boundary");
}

// Nests one C call per level through lua_call until depth reaches 0, so a start at 190 has 191
// calls of Recurse open at the deepest point.
int Recurse(lua_State* L)
{
	const int depth = static_cast<int>(lua_tointeger(L, 1));
	if (depth == 0)
		return 0;
	lua_pushcfunction(L, Recurse);
	lua_pushinteger(L, depth - 1);
	lua_call(L, 1, 0);
	return 0;
}

TEST_F(LuaApi, NestedCCallsStopAtTheLimit)
{
	// The two depths lie well to either side of the limit, so the few calls that surround the test
	// do not decide the outcome.
	struct {
		int depth;
		int status;
		const char* why;
	} const cases[] = {
	    {190, 0, "well below the limit works"},
	    {250, LUA_ERRRUN, "beyond the limit fails"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		lua_pushcfunction(L, Recurse);
		lua_pushinteger(L, c.depth);
		EXPECT_EQ(lua_pcall(L, 1, 0, 0), c.status);
		if (c.status != 0) {
			// The error arises while a C function is running, so no source position stands before
			// the message.
			EXPECT_STREQ(lua_tostring(L, -1), "C stack overflow");
		}
		lua_settop(L, 0);
	}
}

TEST_F(LuaApi, BytecodeLoadsOnlyThroughThePrivilegedPath)
{
	ASSERT_EQ(luaL_loadstring(L, "return 6 * 7"), 0);
	// Bytecode of a chunk known to work, so the refusals below are due to the way it is loaded and
	// not to damaged bytes.
	const std::string bytes = DumpTop(L);
	lua_settop(L, 0);
	ASSERT_EQ(luaL_loadbuffer_privileged(L, bytes.data(), bytes.size(), "=b", true), 0);
	lua_call(L, 0, 1);
	EXPECT_EQ(lua_tointeger(L, -1), 42);
	lua_settop(L, 0);
	EXPECT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "=b"), LUA_ERRRUN);
	EXPECT_STREQ(lua_tostring(L, -1), "bytecode unsupported");
	lua_settop(L, 0);
	EXPECT_EQ(LoadBytes(L, bytes, "=b"), LUA_ERRRUN);
	EXPECT_STREQ(lua_tostring(L, -1), "bytecode unsupported");
	lua_settop(L, 0);
	// The leading escape byte marks a chunk as bytecode; the text after it is not a valid dump,
	// yet the error is the same refusal and not a complaint about the format.
	EXPECT_EQ(luaL_loadstring(L, "\x1b not really bytecode"), LUA_ERRRUN);
	EXPECT_STREQ(lua_tostring(L, -1), "bytecode unsupported");
}

TEST_F(LuaApi, CheckNumberRefusesNonFiniteValues)
{
	// f and g differ only in the check they use: f refuses infinity and NaN, while g must let both
	// through unchanged.
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		lua_pushnumber(L1, luaL_checknumber(L1, 1));
		return 1;
	});
	lua_setglobal(L, "f");
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		lua_pushnumber(L1, luaL_checknumber_noassert(L1, 1));
		return 1;
	});
	lua_setglobal(L, "g");
	struct {
		const char* code;
		const char* error;
	} const cases[] = {
	    {"f(1/0)", "bad argument #1 to 'f' (number expected, got +-Inf (check your code for div0))"},
	    {"f(0/0)", "bad argument #1 to 'f' (number expected, got +-NaN (check your code for div0))"},
	    {"f('x')", "bad argument #1 to 'f' (number expected, got string)"},
	    {"assert(f('2') == 2)", ""},
	    {"assert(g(1/0) == 1/0)", ""},
	    {"local x = g(0/0); assert(x ~= x)", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		std::string err;
		Run(c.code, &err);
		// Errors begin with the chunk name, which for a loaded string is its source text, and the
		// line number. That prefix is cut by its length; an empty err means the code ran without
		// an error and is compared as it is.
		const std::string prefix = "[string \"" + std::string(c.code) + "\"]:1: ";
		EXPECT_EQ(err.empty() ? err : err.substr(prefix.size()), c.error);
	}
}

// The stack reads and pushes a C function makes most are inline: each kind of index
// (in use, past the top, counted from the top, pseudo) must give what the interpreter's
// own lookup gives, and pushes past the frame's free slots must grow the stack.
struct SStackRead {
	int idx;
	int type;
	int isNumber;
	float number;
	int boolean;
};
// Filled by the C function in the next test. A lambda passed as a lua_CFunction cannot capture, so
// the results travel through this variable, which the test clears first.
std::vector<SStackRead> readsSeen;

TEST_F(LuaApi, InlineStackCallsReadEveryKindOfIndexAndGrowTheStack)
{
	// The rows stand in the order of the index list in the closure below, as the two are compared
	// pair by pair. With five arguments, -5 is the same slot as 1 and -1 the same as 5; the
	// closure has a single upvalue, so the second one reads as none.
	const SStackRead expected[] = {
	    {1, LUA_TNUMBER, 1, 1.5f, 1},
	    {2, LUA_TSTRING, 1, 2.0f, 1}, // a numeric string converts
	    {3, LUA_TBOOLEAN, 0, 0.0f, 1},
	    {4, LUA_TBOOLEAN, 0, 0.0f, 0},
	    {5, LUA_TNIL, 0, 0.0f, 0},
	    {6, LUA_TNONE, 0, 0.0f, 0}, // past the top
	    {-5, LUA_TNUMBER, 1, 1.5f, 1},
	    {-1, LUA_TNIL, 0, 0.0f, 0},
	    {lua_upvalueindex(1), LUA_TNUMBER, 1, 7.5f, 1},
	    {lua_upvalueindex(2), LUA_TNONE, 0, 0.0f, 0},
	    {LUA_GLOBALSINDEX, LUA_TTABLE, 0, 0.0f, 1},
	};
	readsSeen.clear();
	lua_pushnumber(L, 7.5f);
	lua_pushcclosure(
	    L,
	    [](lua_State* L1) -> int {
		    // The table of expected reads holds only for exactly five arguments; the trailing nil
		    // in the call counts as one.
		    if (lua_gettop(L1) != 5)
			    return luaL_error(L1, "%d arguments", lua_gettop(L1));
		    for (const int idx : {1, 2, 3, 4, 5, 6, -5, -1, lua_upvalueindex(1), lua_upvalueindex(2), LUA_GLOBALSINDEX})
			    readsSeen.push_back({idx, lua_type(L1, idx), lua_isnumber(L1, idx), lua_tonumber(L1, idx),
			                         lua_toboolean(L1, idx)});
		    // far more than the frame's free slots, without asking for room
		    for (int i = 1; i <= 300; ++i)
			    lua_pushnumber(L1, static_cast<float>(i));
		    lua_pushinteger(L1, -4);
		    lua_pushboolean(L1, 2);
		    // Returns what lies above the arguments: 300 numbers, -4 and the boolean, 302 in all.
		    // The numbers add up to 300 * 301 / 2 = 45150, so a value lost while the stack grew
		    // would change the sum.
		    return lua_gettop(L1) - 5;
	    },
	    1);
	lua_setglobal(L, "f");
	std::string err;
	ASSERT_EQ(Run("local r = {f(1.5, '2', true, false, nil)}\n"
	              "assert(#r == 302, #r)\n"
	              "local sum = 0 for i = 1, 300 do sum = sum + r[i] end\n"
	              "assert(sum == 45150, sum)\n"
	              "assert(r[301] == -4 and r[302] == true)",
	              &err),
	          0)
	    << err;
	ASSERT_EQ(readsSeen.size(), std::size(expected));
	for (std::size_t i = 0; i < readsSeen.size(); ++i) {
		const SStackRead& e = expected[i];
		const SStackRead& r = readsSeen[i];
		SCOPED_TRACE(e.idx);
		EXPECT_EQ(r.type, e.type);
		EXPECT_EQ(r.isNumber, e.isNumber);
		EXPECT_EQ(r.number, e.number);
		EXPECT_EQ(r.boolean, e.boolean);
	}
}

// In a call with a colon, self takes stack index 1 but is not counted in messages, so a bad value
// at index 2 is reported as argument #1. A bad index 1 gets the wording about self instead.
TEST_F(LuaApi, ArgErrorOfAMethodCallCountsFromSelf)
{
	lua_newtable(L);
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		luaL_checktype(L1, 1, LUA_TTABLE);
		luaL_checkinteger(L1, 2);
		return 0;
	});
	lua_setfield(L, -2, "m");
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		luaL_checkinteger(L1, 1);
		return 0;
	});
	lua_setfield(L, -2, "n");
	lua_setglobal(L, "obj");
	std::string err;
	Run("obj:m('x')", &err);
	EXPECT_NE(err.find("bad argument #1 to 'm' (number expected, got string)"), std::string::npos) << err;
	Run("obj:n()", &err);
	EXPECT_NE(err.find("calling 'n' on bad self (number expected, got table)"), std::string::npos) << err;
}

// Outside the test because the hook is a lambda without captures; the test sets it to 0 before
// installing the hook.
int hookCalls = 0;

TEST_F(LuaApi, HooksAreCalledWhileSetAndNotAfterClearing)
{
	hookCalls = 0;
	lua_sethook(
	    L, [](lua_State*, lua_Debug*) { hookCalls++; }, LUA_MASKCALL | LUA_MASKLINE, 0);
	EXPECT_EQ(lua_gethookmask(L), LUA_MASKCALL | LUA_MASKLINE);
	ASSERT_EQ(Run("local x = 1\nlocal y = 2\ntype(x)"), 0);
	// The three lines give three line events, and the calls of the chunk and of type must come on
	// top of them.
	EXPECT_GT(hookCalls, 3);
	// A null hook switches hooking off altogether: the mask reads 0 although LUA_MASKCALL is
	// passed.
	lua_sethook(L, nullptr, LUA_MASKCALL, 5);
	EXPECT_EQ(lua_gethook(L), nullptr);
	EXPECT_EQ(lua_gethookmask(L), 0);
	const int before = hookCalls;
	ASSERT_EQ(Run("local x = 1\ntype(x)"), 0);
	EXPECT_EQ(hookCalls, before);
}

TEST_F(LuaApi, GetInfoNamesFieldCallsAndRejectsUnknownLetters)
{
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		lua_Debug ar;
		lua_getstack(L1, 0, &ar);
		// The letter z is unknown and makes the result 0, but the fields for n, S and l are filled
		// all the same. The name comes from the calling code, t.probe(), and a C function has no
		// current line, hence -1.
		const int ok = lua_getinfo(L1, "nSlz", &ar);
		lua_pushfstring(L1, "%d %s %s %s %s %d", ok, ar.namewhat, ar.name, ar.what, ar.source, ar.currentline);
		return 1;
	});
	lua_setfield(L, LUA_GLOBALSINDEX, "probe");
	ASSERT_EQ(Run("t = {probe = probe}; result = t.probe()"), 0);
	lua_getglobal(L, "result");
	EXPECT_STREQ(lua_tostring(L, -1), "0 field probe C =[C] -1");
	lua_Debug ar;
	EXPECT_EQ(lua_getstack(L, 5, &ar), 0);
}

TEST_F(LuaApi, LongChunkNamesStandWholeInErrors)
{
	const std::string name(150, 'n');
	// The leading @ marks the chunk name as a file name and is dropped in messages; the other 150
	// characters must all appear. 19 is the length of the code.
	ASSERT_EQ(luaL_loadbuffer(L, "local t; return t.x", 19, ("@" + name).c_str()), 0);
	ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
	EXPECT_EQ(std::string(lua_tostring(L, -1)), name + ":1: attempt to index local 't' (a nil value)");
}

TEST_F(LuaApi, UnpackOfAHugeRangeFailsInsteadOfWrapping)
{
	std::string err;
	// This range has 2147483647 + 2147483648 + 1 = 2^32 elements, which wraps to 0 in 32 bits and
	// would look like an empty range. The range from 0 below has 2^31, one more than an int can
	// hold.
	EXPECT_EQ(Run("unpack({}, -2147483648, 2147483647)", &err), LUA_ERRRUN);
	EXPECT_NE(err.find("too many results to unpack"), std::string::npos) << err;
	EXPECT_EQ(Run("unpack({}, 0, 2147483647)", &err), LUA_ERRRUN);
}

TEST_F(LuaApi, RefsReuseFreedSlots)
{
	lua_newtable(L);
	lua_pushstring(L, "a");
	const int a = luaL_ref(L, 1);
	lua_pushstring(L, "b");
	const int b = luaL_ref(L, 1);
	EXPECT_NE(a, b);
	lua_pushnil(L);
	// A nil takes no slot in the table; it gets the fixed LUA_REFNIL.
	EXPECT_EQ(luaL_ref(L, 1), LUA_REFNIL);
	luaL_unref(L, 1, a);
	lua_pushstring(L, "c");
	// A released number is handed out again at once, so a holder that still used a after
	// luaL_unref would now read "c".
	EXPECT_EQ(luaL_ref(L, 1), a);
	lua_rawgeti(L, 1, a);
	EXPECT_STREQ(lua_tostring(L, -1), "c");
}

// A read by the key's text and hash must give what a read with the pushed key
// gives, with and without metamethods, also for a key no string exists for yet.
TEST_F(LuaApi, PreHashedReadsGiveWhatReadsWithThePushedKeyGive)
{
	// plain has no metatable, byFunction and byTable answer missing keys through __index, and
	// noIndex has a metatable without __index. The keys include an empty one and one with a zero
	// byte inside, which must not be confused with "x".
	ASSERT_EQ(Run("plain = {a = 1, [''] = 2, ['x\\0y'] = 3}\n"
	              "for i = 1, 200 do plain['k' .. i] = i end\n"
	              "byFunction = setmetatable({a = 1}, {__index = function(_, k) return 'mm:' .. k end})\n"
	              "byTable = setmetatable({}, {__index = plain})\n"
	              "noIndex = setmetatable({}, {__newindex = rawset})\n"),
	          0);
	struct Case {
		const char* table;
		std::string key;
	};
	const Case cases[] = {
	    {"plain", "a"},       {"plain", ""},           {"plain", std::string("x\0y", 3)}, {"plain", "x"},
	    {"plain", "k137"},    {"plain", "never made"}, {"byFunction", "a"},               {"byFunction", "b"},
	    {"byTable", "k5"},    {"byTable", "none"},     {"noIndex", "a"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.table) + "." + c.key);
		const unsigned int hash = lua_calchash(c.key.data(), c.key.size());
		lua_getglobal(L, c.table);
		// The new reads first, so that the missing key has no string yet.
		const int fullType = lua_gethstr(L, 1, hash, c.key.data(), c.key.size());
		// Stack from here on: 1 the table, 2 and 3 the full and raw reads by hash, 4 and 5 the
		// same reads with a pushed key, which the result replaces.
		const int rawType = lua_rawgethstr(L, 1, hash, c.key.data(), c.key.size());
		lua_pushlstring(L, c.key.data(), c.key.size());
		lua_gettable(L, 1);
		lua_pushlstring(L, c.key.data(), c.key.size());
		lua_rawget(L, 1);
		EXPECT_EQ(fullType, lua_type(L, 4));
		EXPECT_EQ(rawType, lua_type(L, 5));
		EXPECT_TRUE(lua_rawequal(L, 2, 4)) << luaL_typename(L, 2) << " vs " << luaL_typename(L, 4);
		EXPECT_TRUE(lua_rawequal(L, 3, 5)) << luaL_typename(L, 3) << " vs " << luaL_typename(L, 5);
		lua_settop(L, 0);
	}
}
} // namespace

namespace {
TEST(LuaApiDeathTest, ErrorOutsideProtectedCallPanicsAndExits)
{
	// The statement runs in a child process, since the panic ends the whole program; the state is
	// therefore created inside it. The expected text is a regular expression, so its parentheses
	// are escaped.
	EXPECT_EXIT(
	    {
		    lua_State* L = luaL_newstate();
		    lua_pushstring(L, "unprotected");
		    lua_error(L);
	    },
	    ::testing::ExitedWithCode(1), "PANIC: unprotected error in call to Lua API \\(unprotected\\)");
}

TEST(LuaDebugLocals, ListsLocalsWithLoopStateAndCArgumentsAsTemporaries)
{
	CTestLuaState L;
	lua_pushcfunction(L, luaopen_base);
	lua_call(L, 0, 0);
	lua_pushcfunction(L, [](lua_State* L1) -> int {
		lua_Debug ar;
		lua_getstack(L1, 0, &ar);
		// Level 0 is this C function itself. Its argument has no name in any source, so it is
		// listed as a temporary.
		std::string names = lua_getlocal(L1, &ar, 1);
		lua_pop(L1, 1);
		names += ":";
		// Level 1 is the chunk that called probe. Its loop keeps three hidden control variables,
		// which come before i and b in the list.
		lua_getstack(L1, 1, &ar);
		for (int n = 1;; n++) {
			const char* name = lua_getlocal(L1, &ar, n);
			if (name == nullptr)
				break;
			// lua_getlocal pushes the value along with returning the name, so each round removes
			// it again; a null name ends the list and pushes nothing.
			lua_pop(L1, 1);
			names += std::string(name) + ",";
		}
		lua_pushstring(L1, names.c_str());
		lua_setglobal(L1, "seen");
		return 0;
	});
	lua_setglobal(L, "probe");
	ASSERT_EQ(luaL_loadstring(L, "local a = 1 for i = 1, 1 do local b = 2 probe(a) end"), 0);
	ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
	lua_getglobal(L, "seen");
	EXPECT_STREQ(lua_tostring(L, -1), "(*temporary):a,(for index),(for limit),(for step),i,b,");
}
} // namespace
