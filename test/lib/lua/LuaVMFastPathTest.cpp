// The interpreter loop's shortcuts (inline table reads and writes, number
// comparisons, Lua-to-Lua frames, the square-root power, the inline floor of
// `%`) and the plain allocator's mapped big blocks must behave exactly like
// the general paths they bypass.
#include "LuaTestUtil.h"

#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaConf.h"
#include "streflop/streflop_libm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {
// Runs small Lua chunks in a new interpreter state per test and compares the first result, turned
// into text, with an expected text. Most tests are tables of cases handed to RunCases, which
// passes each one to Run; the arithmetic tests use RunNumber and compare bits, because text would
// hide the sign of zero and the last digits. SetUp opens the base library alone, so a test that
// needs string, table or debug opens it first. Within one test the cases share the state, and
// globals, interned strings and a grown stack carry over from one case to the next.
class LuaVMFastPath : public ::testing::Test {
protected:
	// The order is fixed: the state must exist before a library can be opened in it, and the base
	// library must be there before a chunk can use setmetatable, pcall or tostring.
	void SetUp() override
	{
		L = luaL_newstate();
		// A library opener is an ordinary C function of Lua, so it is pushed and called through
		// the state, which gives it a frame of its own. Asking for 0 results drops what it returns
		// and leaves the stack empty. The string library stays out on purpose of the cases: with
		// it strings would have a metatable, and the case that indexes 'abc' through __index would
		// read nil instead of raising.
		lua_pushcfunction(L, luaopen_base);
		lua_call(L, 0, 0);
	}
	// Closing the state frees the tables, strings and coroutines the chunks left behind. It also
	// runs after a failed expectation, so a failing case does not leak the state.
	void TearDown() override { lua_close(L); }

	/// Runs `code`; returns its first result as text, or "error: <message>".
	std::string Run(const std::string& code)
	{
		// Drops the result of the previous run, so index -1 below can only be this run's value.
		// Earlier results stay valid for the caller because they were copied into a std::string.
		lua_settop(L, 0);
		// The two calls are chained by short circuit: a chunk that does not compile is not called,
		// and in both failures the message is the top value. Compile errors and run-time errors
		// therefore come back in the same form. The single requested result means that extra
		// results are dropped and a chunk that returns nothing yields nil.
		if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
			return std::string("error: ") + lua_tostring(L, -1);
		// Nil and booleans are handled before lua_tostring, which gives a null pointer for both.
		// As a result nil and the string 'nil' read the same here, and cases that must tell them
		// apart have to do so in Lua.
		if (lua_isnil(L, -1))
			return "nil";
		if (lua_isboolean(L, -1))
			return lua_toboolean(L, -1) ? "true" : "false";
		// Numbers are converted by Lua itself, so expected texts use its number format: the number
		// 5 and the string '5' both come back as "5". Tables, functions and coroutines have no
		// text and take the fallback in the return.
		const char* s = lua_tostring(L, -1);
		return (s != nullptr) ? s : "<not text>";
	}

	/// Runs `code` with the global x set to `x`; returns the float result.
	float RunNumber(const std::string& code, float x)
	{
		// The operand arrives through a global instead of being written into the source, which
		// keeps its exact bits (a negative zero or a denormal) and keeps the compiler from folding
		// the operation into a constant. lua_setglobal pops the value, so the stack can be cleared
		// afterwards without losing it.
		lua_pushnumber(L, x);
		lua_setglobal(L, "x");
		lua_settop(L, 0);
		// Both checks are non-fatal, as a function that returns a value cannot use the ASSERT
		// forms. After a failure the top value is a message, which lua_tonumber reads as 0 unless
		// it is numeric, so the comparison that follows may fail too; the first failure is the one
		// to read.
		EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
		EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
		return static_cast<float>(lua_tonumber(L, -1));
	}

	// One row of a test table. The pointers refer to string literals and own nothing, so rows can
	// be copied freely into vectors.
	struct SCase {
		const char* code;
		// Compared with the whole text from Run, so an expected error starts with "error: " and
		// includes the chunk name, which Lua takes from the source. Changing the code of such a
		// case changes its message as well. The unpack test is the exception and gives just the
		// end of its messages.
		const char* expected;
		// Printed through SCOPED_TRACE when the case fails, so it should state the rule being
		// checked rather than describe the code.
		const char* why;
	};

	// Runs the rows in order in the one state and goes on after a mismatch, so a single run
	// reports all broken rows. Order can matter: the row that assigns y = 21 through a proxy
	// leaves a global y of 42 behind, so a new row should use locals or set the globals it reads.
	void RunCases(const std::vector<SCase>& cases)
	{
		for (const SCase& c : cases) {
			SCOPED_TRACE(c.why);
			EXPECT_EQ(Run(c.code), c.expected) << c.code;
		}
	}

	// Owned by the fixture from SetUp to TearDown. Tests may open libraries in it and set hooks on
	// it but must not close it.
	lua_State* L = nullptr;
};
} // namespace

// The rule behind these rows is that a tag method is asked only when the raw slot is nil. A slot
// that exists but holds nil counts as absent, while false counts as present, which is why {k =
// false} is overwritten without __newindex. A shortcut that tested for truth, or for a slot inside
// the array bounds, would fail one of the two.
TEST_F(LuaVMFastPath, TableReadsAndWritesKeepTagMethodRules)
{
	// In the traversal rows 7 and 41 share no factor, so i * 7 % 41 gives 40 different values from
	// 1 to 40 in scattered order. The key texts are 9 of two characters and 31 of three, 18 + 93 =
	// 111, hence "true111". Table b is filled by rawset, a C function, and serves as the reference
	// order for table a, which is filled by plain assignment. The chain rows fix the limit: 99
	// wrappers and the base make 100 tables and succeed, 101 raise.
	const std::vector<SCase> cases = {
	    {"local t = setmetatable({1, nil, 3}, {__index = function() return 'mt' end}) return t[2]", "mt",
	     "a nil slot inside the array part still asks __index"},
	    {"local t = setmetatable({1, 2, 3}, {__index = function() return 'mt' end}) return t[2]", "2",
	     "a present array value is returned without __index"},
	    {"local t = setmetatable({a = 1}, {__index = {b = 'inherited'}}) return t.b", "inherited",
	     "a missing string key follows a table __index"},
	    {"local log = {} local t = setmetatable({1, nil, 3}, {__newindex = function(_, k, v) log[#log + 1] = k end})\n"
	     "t[2] = 'x' t[1] = 'y' return #log .. ':' .. tostring(log[1]) .. ':' .. tostring(rawget(t, 2)) .. t[1]",
	     "1:2:nily", "a nil array slot goes through __newindex, a present one is written raw"},
	    {"local t = setmetatable({k = false}, {__newindex = function() error('called') end}) t.k = 5 return t.k", "5",
	     "an existing string key is written raw even with __newindex"},
	    {"local log = {} local t = setmetatable({}, {__newindex = function(_, k) log[#log + 1] = k end})\n"
	     "t.a = 1 return #log .. log[1] .. tostring(rawget(t, 'a'))",
	     "1anil", "a string key the table lacks goes through __newindex"},
	    {"local mt = {} local t = setmetatable({}, mt) t.a = 1 mt.__newindex = function() error('asked', 0) end\n"
	     "t.a = 2 t.b = 3",
	     "error: asked", "a __newindex added to a metatable in use is asked for the next new key"},
	    {"local a, b = setmetatable({}, {__index = {}}), {}\n"
	     "for i = 1, 40 do local k = 'k' .. (i * 7 % 41) a[k] = i rawset(b, k, i) end\n"
	     "local sa, sb = '', '' for k in pairs(a) do sa = sa .. k end for k in pairs(b) do sb = sb .. k end\n"
	     "return tostring(sa == sb) .. #sa",
	     "true111", "new string keys land where the general path puts them, so traversal order is kept"},
	    {"local log = {} local t = setmetatable({1}, {__newindex = function(_, k) log[#log + 1] = k end})\n"
	     "t[5] = 1 t[2.5] = 1 t[1] = 'x' return #log .. log[1] .. log[2] .. t[1] .. tostring(rawget(t, 5))",
	     "252.5xnil", "a number key the table lacks goes through __newindex"},
	    {"local a, b = setmetatable({}, {__index = {}}), {}\n"
	     "for i = 1, 40 do local k = (i * 7 % 41) * ((i % 3 == 0) and 0.5 or 1) a[k] = i rawset(b, k, i) end\n"
	     "local sa, sb = '', '' for k in pairs(a) do sa = sa .. k .. ',' end for k in pairs(b) do sb = sb .. k .. ',' end\n"
	     "return tostring(sa == sb)",
	     "true", "new number keys land where the general path puts them, so traversal order is kept"},
	    {"local t = {} t[1.5] = 'a' t[-0] = 'z' t[2^31] = 'big' return t[1.5] .. t[0] .. t[2^31]", "azbig",
	     "keys outside the array part take the general path"},
	    {"local t = {1, 2} return t[0/0]", "nil", "a NaN key reads nil"},
	    {"local t = {1, 2} t[0/0] = 1", "error: [string \"local t = {1, 2} t[0/0] = 1\"]:1: table index is NaN",
	     "a NaN key still raises on assignment"},
	    {"local t = {10, 20, 30} t[2] = nil return #t .. tostring(t[2])", "3nil",
	     "a nil written into the array part stays a hole"},
	    {"local proxy = setmetatable({}, {__newindex = function(_, k, v) rawset(_G, k, v * 2) end})\n"
	     "local f = loadstring('y = 21') setfenv(f, proxy) f() return y",
	     "42", "a global assignment into an environment without the key asks __newindex"},
	    {"local env = setmetatable({}, {__index = _G}) local f = loadstring('return tostring(1) .. type(env)')\n"
	     "setfenv(f, env) return f()",
	     "1nil", "a global read falls back to the environment's __index"},
	    {"local A = {f = function(s) return s.v end} local B = setmetatable({}, {__index = A})\n"
	     "local o = setmetatable({v = 'two'}, {__index = B}) return o:f()",
	     "two", "a method is found two __index tables away"},
	    {"local B = setmetatable({}, {__index = function(_, k) return k .. '!' end})\n"
	     "return setmetatable({}, {__index = B}).key",
	     "key!", "a chain of __index tables that ends in a function calls it"},
	    {"return setmetatable({}, {__index = 'abc'}).len",
	     "error: [string \"return setmetatable({}, {__index = 'abc'}).len\"]:1: attempt to index a string value",
	     "a chain reaching a string without a metatable (no string library here) raises"},
	    {"local o = setmetatable({}, {__index = setmetatable({}, {__index = {10, 20}})}) return o[2]", "20",
	     "a number key follows the chain to an array part"},
	    {"return setmetatable({}, {__index = setmetatable({}, {__index = {}})}).missing", "nil",
	     "a key found nowhere in the chain reads nil"},
	    {"local t = {v = 'deep'} for i = 1, 99 do t = setmetatable({}, {__index = t}) end return t.v", "deep",
	     "a chain of a hundred tables is still followed to its end"},
	    {"local t = {v = 1} for i = 1, 100 do t = setmetatable({}, {__index = t}) end return t.v",
	     "error: [string \"local t = {v = 1} for i = 1, 100 do t = setmetatable({}, {__index = t}) end return t.v\"]:1: "
	     "loop in gettable",
	     "one table more is a loop, though the key is at its end"},
	};
	RunCases(cases);
}

// A new string key whose main position is free is placed in line; the expected orders are
// the general path's, which puts colliding keys in the free slots from the top down.
TEST_F(LuaVMFastPath, NewStringKeysOfRecordsLandWhereTheGeneralPathPutsThem)
{
	// pairs walks the hash part in slot order, so the text this helper builds exposes where each
	// key was put, which reading the keys back would not. It ends in a space and not a newline, so
	// the case's code continues on the same line.
	const std::string show = "local function show(t) local s = '' for k, v in pairs(t) do s = s .. k .. '=' .. v .. ' ' end "
	                         "return s end ";
	// The expected orders depend on the string hash, the size of the hash part and the way free
	// slots are searched; a change to one of them changes these texts without a read being wrong.
	// The last row does not depend on order: 2000 keys with the values 1 to 2000 must give the
	// count 2000, the sum 2000 * 2001 / 2 = 2001000 and no key whose lookup disagrees with the
	// traversal.
	const std::vector<SCase> cases = {
	    {"return show({item = 1, left = 2, right = 3, up = 4})", "left=2 right=3 item=1 up=4 ",
	     "a constructor's four fields, two of them colliding, in their own block"},
	    {"local r = {a = 1, b = 2, c = 3} r.a = nil r.b = nil r.d = 4 r.e = 5 r.a = 6 return show(r)",
	     "e=5 d=4 c=3 a=6 ", "cleared fields keep their slots: new keys reuse them or collide with them"},
	    {"local q = {x = 1} q.x = nil q.y = 2 q.x = 3 q.z = 4 q.w = 5\n"
	     "return show(q) .. q.x .. q.y .. q.z .. q.w",
	     "y=2 x=3 w=5 z=4 3245", "a one-slot record grows as new keys find its only slot taken"},
	    {"local t = {} for i = 1, 2000 do t['k' .. i] = i if i % 50 == 0 then collectgarbage('step', 1) end end\n"
	     "collectgarbage() local n, s, bad = 0, 0, 0\n"
	     "for k, v in pairs(t) do n = n + 1 s = s + v if t['k' .. v] ~= v then bad = bad + 1 end end\n"
	     "return n .. ':' .. s .. ':' .. bad",
	     "2000:2001000:0", "keys added to a table the collector has already marked survive the cycle"},
	};
	// Written out instead of calling RunCases because the helper must stand in front of each
	// case's code.
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Run(show + c.code), c.expected) << c.code;
	}
}

// unpack reads number and missing bounds in place and skips the stack check when its frame
// has the room; every other argument and every error is the general path's.
TEST_F(LuaVMFastPath, UnpackReadsItsBoundsAsTheGeneralPathDoes)
{
	const std::string cat = "local function cat(...) local s = '' for i = 1, select('#', ...) do\n"
	                        "s = s .. tostring((select(i, ...))) .. ',' end return s end\n";
	// Both bounds are inclusive and neither is clamped to the list: -1 to 1 reads the keys -1, 0
	// and 1 and gives "nil,nil,1,". A start above the end gives no results at all. In the row with
	// 300 values the count and the last value are joined, "300" and "300", so a lost or shifted
	// result shows in one of the halves.
	const std::vector<SCase> cases = {
	    {"return cat(unpack({1, 2, 3}))", "1,2,3,", "the whole list"},
	    {"return cat(unpack({1, 2, 3}, 2))", "2,3,", "a start, the end from the length"},
	    {"return cat(unpack({1, 2, 3}, 2, 5))", "2,3,nil,nil,", "an end past the list"},
	    {"return cat(unpack({1, 2, 3}, nil, 2))", "1,2,", "a nil start is the first"},
	    {"return cat(unpack({1, 2, 3}, '2', '3'))", "2,3,", "numeric strings convert"},
	    {"return cat(unpack({1, 2, 3}, 1.9, 2.9))", "1,2,", "fractions truncate"},
	    {"return cat(unpack({1, 2, 3}, -1, 1))", "nil,nil,1,", "a start below the list"},
	    {"return cat(unpack({1, 2, 3}, 3, 2))", "", "an empty range"},
	    {"return cat(unpack({n = 1, [1] = 'a', [3] = 'c'}, 1, 3))", "a,nil,c,", "keys in the hash part"},
	    {"local t = {} for i = 1, 300 do t[i] = i end return select('#', unpack(t, 1, 300)) .. (select(300, unpack(t)))",
	     "300300", "more results than the frame has room for"},
	    {"return unpack(nil)", ":3: bad argument #1 to 'unpack' (table expected, got nil)", "no table"},
	    {"return unpack()", ":3: bad argument #1 to 'unpack' (table expected, got no value)", "no argument"},
	    {"return unpack('abc')", ":3: bad argument #1 to 'unpack' (table expected, got string)", "a string"},
	    {"return unpack({}, 'x')", ":3: bad argument #2 to 'unpack' (number expected, got string)", "a bad start"},
	    {"return unpack({}, 1, {})", ":3: bad argument #3 to 'unpack' (number expected, got table)", "a bad end"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string got = Run(cat + c.code);
		const std::string expected = c.expected;
		// The leading colon marks a row as an error. Its chunk name is cut from the helper's first
		// line and is the same for each row, so only the two ends of the message are checked. A
		// row with a normal result must therefore not expect a text that begins with a colon; the
		// empty text is fine and is compared whole.
		if (expected.starts_with(":")) // an error, after the chunk's name
			EXPECT_TRUE(got.starts_with("error: [string ") && got.ends_with(expected)) << got;
		else
			EXPECT_EQ(got, expected) << c.code;
	}
}

// NaN is the reason a comparison cannot be replaced by its opposite: with n = 0/0 both n < 1 and n
// >= 1 are false, so not (n < 1) must stay true and may not be turned into n >= 1. Branches and
// stored values are both tried, since a comparison may feed either.
TEST_F(LuaVMFastPath, ComparisonsKeepFloatAndTypeRules)
{
	// 16777217 is 2^24 + 1, which single precision cannot hold; it rounds to 16777216 and the two
	// constants are equal. The string row builds 'de' .. 'ad' at run time so that it meets the
	// constant 'dead' from another source. In the __eq row t and s have metatables with two
	// different functions, so neither is called and the result is false.
	const std::vector<SCase> cases = {
	    {"local n = 0/0 return n == n", "false", "NaN is not equal to itself"},
	    {"local n = 0/0 return n ~= n", "true", "NaN is unequal to itself"},
	    {"local n = 0/0 return (n < 1) or (n <= 1) or (1 < n) or (1 <= n)", "false", "no order holds with NaN"},
	    {"local n = 0/0 return not (n < 1)", "true", "a negated NaN comparison is true"},
	    {"return 1 == '1'", "false", "values of different types are never equal"},
	    {"return 16777216 == 16777217", "true", "single-precision constants round to the same float"},
	    {"return -0 == 0", "true", "the zeros are equal"},
	    {"return 1 < 'x'", "error: [string \"return 1 < 'x'\"]:1: attempt to compare number with string",
	     "ordering values of different types raises"},
	    {"return 'Z' < 'a'", "true", "strings order by bytes"},
	    {"local a, b, c = 'dead', 'de' .. 'ad', 'de' .. 'a'\n"
	     "local r = {a == b, a ~= b, a == c, a ~= c, a == 'dead', 'dead' ~= b, not (c == 'dea'), c == 'dead'}\n"
	     "if a == b then r[#r + 1] = 'then' else r[#r + 1] = 'else' end\n"
	     "if a ~= c then r[#r + 1] = 'then' else r[#r + 1] = 'else' end\n"
	     "local out = tostring(r[1]) for i = 2, #r do out = out .. ' ' .. tostring(r[i]) end return out",
	     "true false false true true false false false then then",
	     "strings are equal when their texts are, built or constant, in values and in branches"},
	    {"local mt = {__eq = function() return true end} local t, u = setmetatable({}, mt), setmetatable({}, mt)\n"
	     "local s = setmetatable({}, {__eq = function() return true end})\n"
	     "return tostring(t == u) .. tostring(t ~= u) .. tostring(t == s) .. tostring(t == 'x')",
	     "truefalsefalsefalse", "tables compare through a shared __eq only, never with a string"},
	    {"local mt = {__lt = function() return true end} return setmetatable({}, mt) < setmetatable({}, mt)", "true",
	     "tables order through __lt"},
	};
	// The row that raises does not disturb those after it: lua_pcall unwinds the stack, and Run
	// clears it again at the start of the next row.
	RunCases(cases);
}

// Joins associate to the right, which decides what a tag method sees. In 'a' .. 2 .. t the pair 2
// and t is joined first, so __concat gets a number and a table and returns "number|table", and the
// 'a' is put in front afterwards. Turning the 2 into text early would show up as "string|table".
TEST_F(LuaVMFastPath, JoinsWriteNumbersAndLongTextsAsTheGeneralPathDoes)
{
	// string.rep is needed for the long texts. Opening the library here and not in SetUp keeps it
	// out of the tests that rely on strings having no metatable.
	lua_pushcfunction(L, luaopen_string);
	lua_call(L, 0, 0);
	// rawequal compares interned strings by object: a built text equal to one already
	// there must be that very string, short or long
	const std::vector<SCase> cases = {
	    {"local i = 7 return 'item' .. i .. ':' .. (i * 3)", "item7:21", "numbers among strings"},
	    {"return 1 .. 2", "12", "two numbers"},
	    {"local a, b = 1/0, -1/0 return 0.5 .. b .. 1e30 .. a .. 2^24 .. 0.1 .. -3", "0.5-inf1.0e+30+inf167772160.1-3",
	     "numbers written as tostring writes them"},
	    {"local t = {} for i = 1, 20 do t[i] = i end\n"
	     "local s = t[1]..t[2]..t[3]..t[4]..t[5]..t[6]..t[7]..t[8]..t[9]..t[10]..t[11]..t[12]..t[13]..t[14]..t[15]"
	     "..t[16]..t[17]..t[18]..t[19]..t[20]\n"
	     "return s .. ' ' .. tostring(rawequal(s, '1234567891011121314151617181920'))",
	     "1234567891011121314151617181920 true", "more numbers in one join than have room for their texts"},
	    {"local a = string.rep('ab', 100) local b = string.rep('ab', 50) .. string.rep('ab', 50)\n"
	     "return tostring(rawequal(a, b)) .. #b",
	     "true200", "a long join equal to an interned text is that string"},
	    {"local t = {[string.rep('k', 300) .. 1] = 'found'} return t[string.rep('k', 150) .. string.rep('k', 150) .. 1]",
	     "found", "a long join with a number finds its table key"},
	    {"local s = string.rep('x', 127) .. 'y' local u = string.rep('x', 126) .. 'xy'\n"
	     "return tostring(rawequal(s, u)) .. #s .. (s .. '' == u and 'eq' or 'ne')",
	     "true128eq", "joins on both sides of the length where the copy changes"},
	    {"local x = 5 return x .. ''", "5", "a number joined with an empty string"},
	    {"local mt = {__concat = function(a, b) return type(a) .. '|' .. type(b) end}\n"
	     "local t = setmetatable({}, mt) return (t .. 1) .. ' ' .. (1 .. t) .. ' ' .. ('a' .. 2 .. t)",
	     "table|number number|table anumber|table", "a tag method gets the numbers it is given"},
	    {"return 'a' .. {}", "error: [string \"return 'a' .. {}\"]:1: attempt to concatenate a table value",
	     "a table without a tag method"},
	    {"local n return 1 .. 2 .. n",
	     "error: [string \"local n return 1 .. 2 .. n\"]:1: attempt to concatenate local 'n' (a nil value)",
	     "nil after numbers"},
	};
	RunCases(cases);
}

// table.concat of strings alone makes its result at once; anything else goes through the buffer
TEST_F(LuaVMFastPath, TableJoinsOfStringsAreTheBuffersJoins)
{
	// The string library supplies string.rep for the rows around a buffer's size, and the table
	// library supplies table.concat itself.
	for (lua_CFunction open : {luaopen_string, luaopen_table}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	// The long row adds up to 1200 characters of 'word', 792 digits (9 + 180 + 603) and 299
	// spaces, which is 2291; the same text is then built from two halves and must be the identical
	// string. The messages carry no chunk name or line because pcall calls table.concat directly,
	// so the caller is a C function without a position. The range from -1 stops at its first
	// index, before reaching the valid one.
	const std::vector<SCase> cases = {
	    {"return table.concat({'a', 'b', 'c'})", "abc", "no separator"},
	    {"return table.concat({'a', 'b', 'c'}, ', ')", "a, b, c", "a separator"},
	    {"return table.concat({'a', 'b', 'c'}, 0, 2, 3)", "b0c", "a number separator and a range"},
	    {"return table.concat({'a', 2, 'c', 4.5}, '-')", "a-2-c-4.5", "numbers among the strings"},
	    {"return tostring(table.concat({}, 'x') == '') .. tostring(table.concat({'a'}, 'x', 3, 2) == '')", "truetrue",
	     "empty ranges"},
	    {"local t = {} for i = 1, 300 do t[i] = 'word' .. i end local s = table.concat(t, ' ')\n"
	     "return #s .. tostring(rawequal(s, table.concat(t, ' ', 1, 150) .. ' ' .. table.concat(t, ' ', 151, 300)))",
	     "2291true", "a join longer than a buffer is the interned string of its text"},
	    {"return #table.concat({string.rep('y', 1024)}) .. ' ' .. #table.concat({string.rep('y', 1024), 'z'})",
	     "1024 1025", "both sides of a buffer's size"},
	    {"return select(2, pcall(table.concat, {'a', nil, 'c'}, ',', 1, 3))",
	     "invalid value (nil) at index 2 in table for 'concat'", "a hole"},
	    {"return select(2, pcall(table.concat, {'a', {}, 'c'}))", "invalid value (table) at index 2 in table for 'concat'",
	     "a table element"},
	    {"return select(2, pcall(table.concat, {'a'}, ',', -1, 1))", "invalid value (nil) at index -1 in table for 'concat'",
	     "a range starting before the list"},
	};
	RunCases(cases);
}

// These rows guard what a frame must set up and put back: the argument count, nil in each local
// that got no argument, the caller's closure after a return, and addresses into a stack that may
// move when it grows. Old values are left in the slots on purpose by an earlier call such as g(),
// since on untouched slots a missing fill with nil could go unnoticed.
TEST_F(LuaVMFastPath, LuaCallsKeepArgumentAndStackRules)
{
	// In the row with make both functions share one body but hold different upvalues. a(3, b)
	// calls b(2, a), a(1, b) and b(0, a), and unwinds as "b", "aba", "babab", "abababa"; keeping
	// the callee's upvalues after a return would put the wrong letter on the right side. In the
	// vararg row with 5000 arguments two go to a and b, so t[1] is 3 and t[4998] is 5000.
	const std::vector<SCase> cases = {
	    {"local function f(a, b) return tostring(a) .. tostring(b) end return f(1, 2, 3)", "12",
	     "extra arguments are dropped"},
	    {"local function f(a, b) return tostring(a) .. tostring(b) end return f(1)", "1nil",
	     "missing parameters are nil"},
	    {"local function f(a, b) local c return c end return f(1, 2, 3)", "nil",
	     "locals above the parameters start nil even where extra arguments were"},
	    {"local function g() local a, b, c, d, e, f, h, i, j = 1, 2, 3, 4, 5, 6, 7, 8, 9 return a end\n"
	     "local function f() local a, b, c, d, e, f, h, i return tostring(a) .. tostring(i) end\n"
	     "g() local r = f() return r",
	     "nilnil", "every local of a large frame starts nil where an earlier call left values"},
	    {"local function f(...) return select('#', ...) end return f(1, nil, 3)", "3", "varargs keep their count"},
	    {"local function f(...) local a, b, c, d = ... return tostring(a) .. tostring(d) end return f(1, 2)", "1nil",
	     "varargs copied into more registers than there are arguments leave nil"},
	    {"local function g(...) return select('#', ...) end local function f(...) return g(...) end\n"
	     "local t = {} for i = 1, 5000 do t[i] = i end return f(unpack(t))",
	     "5000", "passing on many varargs grows the stack"},
	    {"local function f(a, b, ...) local t = {...} return a .. b .. ':' .. t[1] .. ':' .. t[4998] .. ':' .. #t end\n"
	     "local t = {} for i = 1, 5000 do t[i] = i end return f(unpack(t))",
	     "12:3:5000:4998", "varargs copied after the stack grew are the ones past the fixed parameters"},
	    {"local function f(...) return select(2, ...) end local a, b, c, d = f(1, 2, 3, 4)\n"
	     "return a + b + c .. tostring(d)",
	     "9nil", "a tail call of a C function returns all its results"},
	    {"local function f() return error('boom', 0) end return f()", "error: boom",
	     "an error raised by a tail-called C function reaches the caller"},
	    {"local co = coroutine.create(function(a) local function y(v) return coroutine.yield(v) end return y(a + 1) end)\n"
	     "local _, x = coroutine.resume(co, 1) local _, z = coroutine.resume(co, 'back') return x .. z",
	     "2back", "a tail call of yield suspends and resumes with the values passed in"},
	    {"local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end return r(15000)", "15000",
	     "deep recursion grows the stack and call records"},
	    {"local function r(n) return r(n + 1) + 1 end return r(1)",
	     "error: [string \"local function r(n) return r(n + 1) + 1 end return r(1)\"]:1: stack overflow",
	     "runaway recursion still stops at the call-depth limit"},
	    {"local function three() return 1, 2, 3 end local a, b, c, d = three() return a + b + c .. tostring(d)", "6nil",
	     "missing results are filled with nil"},
	    {"local function make(tag) local f f = function(n, other) if n == 0 then return tag end\n"
	     "return tag .. other(n - 1, f) .. tag end return f end\n"
	     "local a, b = make('a'), make('b') return a(3, b) .. ':' .. a(0, b)",
	     "abababa:a", "a return to another closure of the same function reads the caller's upvalues"},
	    {"local n = 0 for k, v in pairs({a = 1, b = 2, 10, 20}) do n = n + v end\n"
	     "for i, v in ipairs({5, 6, 7}) do n = n + i * v end return n",
	     "71", "iterators written in C step through tables"},
	    {"local n = 0 for k in next, {x = 1, y = 2} do n = n + 1 end return n", "2",
	     "a C iterator over the hash part"},
	    {"return select(2, pcall(coroutine.wrap(function() for x in coroutine.yield do end end)))",
	     "attempt to yield across metamethod/C-call boundary", "a C iterator still cannot yield"},
	    {"local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
	     "local s = 0 for v in gen do s = s + v end return s",
	     "6", "a wrapped coroutine iterates"},
	    {"local function deep(n) if n == 0 then return nil end for _ in deep, n - 1 do end end\n"
	     "return tostring(pcall(deep, 150)) .. ' ' .. select(2, pcall(deep, 300))",
	     "true [string \"local function deep(n) if n == 0 then return nil end for _ in deep, n - 1 do end end...\"]:1: "
	     "C stack overflow",
	     "Lua iterators nest as deeply as before, each a level of C calls"},
	};
	RunCases(cases);
}

// Here the Lua function is entered from C, by pcall, by a sort or for a tag method, and not by a
// call instruction. Such a run has to end when its first frame returns and hand control back to C,
// while frames it makes itself return to their Lua callers. Mixing up the two would leave the loop
// too early or run on past its end.
TEST_F(LuaVMFastPath, CallsFromCKeepArgumentAndStackRules)
{
	// Needed for table.sort, which calls its comparison from C many times in one run, and for
	// table.concat.
	lua_pushcfunction(L, luaopen_table);
	lua_call(L, 0, 0);
	// The nested pcall row returns a + h = 1 + 8 = 9 at the bottom and adds 1 on each of 150
	// levels, giving 159. In the tail call row pcall(f, 5) goes through tail(5) to one(6),
	// pcall(tail, 7) reaches one(8) and the plain f(0) reaches one(1), which joins to "681". The
	// reuse rows call one and two from C first, so that the later Lua calls get records a finished
	// run has marked.
	const std::vector<SCase> cases = {
	    {"local function f(a, b) return tostring(a) .. tostring(b) end return select(2, pcall(f, 1, 2, 3))", "12",
	     "extra arguments of a protected call are dropped"},
	    {"local function f(a, b) return tostring(a) .. tostring(b) end return select(2, pcall(f, 1))", "1nil",
	     "missing parameters of a protected call are nil"},
	    {"local function g() local a, b, c, d, e, f, h = 1, 2, 3, 4, 5, 6, 7 return a end\n"
	     "local function f(a) local b, c, d, e return tostring(b) .. tostring(c) .. tostring(d) .. tostring(e) end\n"
	     "pcall(g) return select(2, pcall(f, 1, 2, 3, 4))",
	     "nilnilnilnil", "locals start nil where an earlier call from C and extra arguments left values"},
	    {"local function g() local a, b, c, d, e, f, h, i, j = 1, 2, 3, 4, 5, 6, 7, 8, 9 return a end\n"
	     "local function f() local a, b, c, d, e, f, h, i return tostring(a) .. tostring(i) end\n"
	     "pcall(g) local _, r = pcall(f) return r",
	     "nilnil", "every local of a large frame entered from C starts nil"},
	    {"local t = setmetatable({}, {__index = function(t, k) return k .. '!' end}) return t.x .. t.y", "x!y!",
	     "a tag method written in Lua"},
	    {"local t = {5, 3, 9, 1, 7, 2, 8} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
	     "9,8,7,5,3,2,1", "a sort's comparison written in Lua"},
	    {"local function r(n) local a, b, c, d, e, f, g, h = 1, 2, 3, 4, 5, 6, 7, 8\n"
	     "if n == 0 then return a + h end return select(2, pcall(r, n - 1)) + 1 end return r(150)",
	     "159", "nested protected calls of large frames grow the stack"},
	    {"local function r(n) if n == 0 then return 0 end local ok, v = pcall(r, n - 1)\n"
	     "if not ok then error(v, 0) end return v + 1 end return select(2, pcall(r, 300))",
	     "C stack overflow", "protected calls still stop at the C-call depth limit"},
	    {"local function f(...) return select('#', ...) end return select(2, pcall(f, 1, nil, 3, nil))", "4",
	     "a vararg function called from C keeps its argument count"},
	    // a run from C ends where its first frame returns; the frames later calls make in the
	    // same records return to their callers
	    {"local function one() return 1 end local function two() return one() + 1 end\n"
	     "local function f() pcall(one) pcall(two) return two() * 10 + one() end return f()",
	     "21", "frames made in the records of finished runs from C"},
	    {"local function one(...) return 1 end local function two(...) return one(1, 2) + 1 end\n"
	     "local function f() pcall(one) pcall(two) return two() * 10 + one() end return f()",
	     "21", "vararg frames made in the records of finished runs from C"},
	    {"local function one() return 1 end local function two() return one() + 1 end\n"
	     "local t = {3, 1, 2} local function f() table.sort(t, function(a, b) return a < b end) return two() end\n"
	     "return f() .. table.concat(t)",
	     "2123", "frames made in the records of a sort's comparisons"},
	    {"local function one(n) return n end local function tail(n) return one(n + 1) end\n"
	     "local function f(n) if n == 0 then return tail(0) end return tail(n) end\n"
	     "local _, a = pcall(f, 5) local _, b = pcall(tail, 7) return a .. b .. f(0)",
	     "681", "a run from C whose first frame makes a tail call ends with the tail-called frame"},
	};
	RunCases(cases);
}

// A shortcut that enters or leaves a frame by itself could skip the hooks, and a debugger or
// profiler would then see unbalanced events. Three ways of calling are counted: Lua to Lua, the C
// iterator of a for loop, and a Lua function called from C.
TEST_F(LuaVMFastPath, LuaCallsStillReachCallAndReturnHooks)
{
	// The hook is a plain function pointer, so the lambda cannot capture, and the counters have to
	// be static. Statics outlive the test, which is why they are set to 0 before each count.
	static int calls;
	static int returns;
	calls = 0;
	returns = 0;
	lua_sethook(
	    L,
	    [](lua_State*, lua_Debug* ar) {
		    // A function entered by a tail call reports an ordinary call event, while the frame it
		    // replaced reports its return later as LUA_HOOKTAILRET. Counting both kinds of return
		    // keeps the number of calls and returns equal.
		    if (ar->event == LUA_HOOKCALL)
			    calls++;
		    else if (ar->event == LUA_HOOKRET || ar->event == LUA_HOOKTAILRET)
			    returns++;
	    },
	    LUA_MASKCALL | LUA_MASKRET, 0);
	// The "+ 0" keeps the recursive call from being a tail call, so each of the frames for n = 9
	// down to 0 returns by itself. Without it the returns would be reported as tail returns.
	EXPECT_EQ(Run("local function f(n) if n > 0 then return f(n - 1) + 0 end return 0 end return f(9)"), "0");
	// the chunk itself and ten calls of f; the chunk's own return is the tail return of its `return f(9)`
	EXPECT_EQ(calls, 11);
	EXPECT_EQ(returns, 11);
	calls = 0;
	returns = 0;
	// The values are reached through next itself and not through pairs, so no further call is
	// counted. next returns 4, then 5, then nil.
	EXPECT_EQ(Run("local n = 0 for _, v in next, {4, 5} do n = n + v end return n"), "9");
	// the chunk and three calls of the C iterator, the last one ending the loop
	EXPECT_EQ(calls, 4);
	EXPECT_EQ(returns, 4);
	calls = 0;
	returns = 0;
	EXPECT_EQ(Run("local function f() return 1 end local _, v = pcall(f) return v"), "1");
	// The hook is removed before the counters are checked, so nothing that runs in the state
	// afterwards can change them.
	lua_sethook(L, nullptr, 0, 0);
	// the chunk, pcall and the function it calls from C
	EXPECT_EQ(calls, 3);
	EXPECT_EQ(returns, 3);
}

// With a count of 1 the hook is due before each instruction. A shortcut that runs two instructions
// as one, or jumps past the hook check, would lower the total although the sum 55 is still right,
// so the two are checked separately.
TEST_F(LuaVMFastPath, CountHookSeesEveryInstruction)
{
	// Static for the same reason as the call counters: the hook cannot capture a local.
	static int counted;
	counted = 0;
	lua_sethook(
	    L, [](lua_State*, lua_Debug*) { counted++; }, LUA_MASKCOUNT, 1);
	// Loading the chunk runs no instructions, so the count starts with the chunk's first one.
	// FORPREP jumps to FORLOOP before the first pass, which makes 11 loop tests for 10 passes.
	EXPECT_EQ(Run("local s = 0 for i = 1, 10 do s = s + i end return s"), "55");
	lua_sethook(L, nullptr, 0, 0);
	// 4 x LOADK, FORPREP, 11 x FORLOOP (the last one leaves), 10 x ADD, RETURN
	EXPECT_EQ(counted, 27);
}

// A line or count hook whose Lua code calls deep enough to move the thread's call records
// (they grow while it runs): the hooked function returns to its caller through the moved
// records, in the main thread and in a coroutine.
TEST_F(LuaVMFastPath, HooksThatMoveTheCallRecordsLeaveTheRunningFramesWhole)
{
	// The chunks install their hooks themselves with debug.sethook, which works on the thread that
	// calls it. In the coroutine row the hook therefore belongs to the coroutine, whose call
	// records are separate from the main thread's.
	lua_pushcfunction(L, luaopen_debug);
	lua_call(L, 0, 0);
	lua_pushcfunction(L, luaopen_base);
	lua_call(L, 0, 0);
	// f(1) calls f(2) and f(3); the last returns 3 + 1 = 4 and the two others add 10 each, so r is
	// 24. The "+ 10" keeps these frames waiting on the record list. When the hook finds depth at 3
	// it calls down(400), which needs far more records than are in use; grew is set before that
	// call so it happens once per run. A return through a stale record would lose one of the
	// additions.
	const char* body = "local function down(n) if n == 0 then return 0 end return 1 + down(n - 1) end\n"
	                   "local depth, grew = 0, false\n"
	                   "local function f(n) depth = n if n == 3 then local x = n return x + 1 end "
	                   "return f(n + 1) + 10 end\n"
	                   "local function run(mask, count)\n"
	                   "  grew = false\n"
	                   "  debug.sethook(function() if not grew and depth == 3 then grew = true down(400) end end, "
	                   "mask, count)\n"
	                   "  local r = f(1) debug.sethook() depth = 0 return r end\n";
	// The expected value is the same in the three rows, since a hook must not change the result of
	// the function it interrupts. The empty mask with a count of 1 asks for the count hook alone,
	// and 'l' for the line hook alone.
	const std::vector<SCase> cases = {
	    {"return run('l')", "24", "a line hook"},
	    {"return run('', 1)", "24", "a count hook"},
	    {"return select(2, coroutine.resume(coroutine.create(function() return run('l') end)))", "24",
	     "a line hook in a coroutine"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Run(std::string(body) + c.code), c.expected);
	}
}

// A number held outside its stack slot must be written back before other code can look at the slot
// and read again after other code may have changed it. The rows go through the ways a slot changes
// behind the loop's back: debug.setlocal, a hook, an upvalue, and a call made between two uses.
TEST_F(LuaVMFastPath, NumbersKeptInRegistersFollowEveryWriteOfTheirSlot)
{
	lua_pushcfunction(L, luaopen_debug);
	lua_call(L, 0, 0);
	// A numeric for loop keeps a hidden index, limit and step in front of its visible variable, so
	// local 2 in the second row is the hidden index. Set to 4 during the pass with i = 2, it makes
	// the next pass 5, and the sum is 1 + 2 + 5 = 8. In the hook row level 2 is the hooked chunk;
	// the third count comes before the third addition, which sees 50, and two additions remain,
	// giving 52.
	const std::vector<SCase> cases = {
	    {"local x = 1 + 1 debug.setlocal(1, 1, 10) return x + 0", "10", "a local set from outside the loop"},
	    {"local s = 0 for i = 1, 5 do s = s + i if i == 2 then debug.setlocal(1, 2, 4) end end return s", "8",
	     "the hidden index of a numeric for loop set from outside"},
	    {"local x, n = 0, 0\n"
	     "debug.sethook(function() n = n + 1 if n == 3 then debug.setlocal(2, 1, 50) end end, '', 1)\n"
	     "x = x + 1 x = x + 1 x = x + 1 x = x + 1 debug.sethook() return x",
	     "52", "a local set by a count hook between two additions"},
	    {"local a = 2 * 3 local function set() a = 40 end set() return a + 1", "41", "a local set through an upvalue"},
	    {"local t = setmetatable({}, {__index = function(_, k) return k * 2 end}) local v = 5 + 0 return v + t[v]", "15",
	     "a tag method between a result and its use"},
	    {"local s = 0 for i = 1, 3 do for j = 1, 2 do s = s + i * j end end for i = 10, 12 do s = s + i end return s",
	     "51", "loops nested and one after another on the same registers"},
	    {"local function f(a) return a * 2 end local s = 0 for i = 1, 4 do s = s + f(i) + i end return s", "30",
	     "a call's number result and the loop index around it"},
	    {"local x = 3 * 3 local y = x x = 1 return y * 10 + x", "91", "a copy of a number, then its source rewritten"},
	};
	RunCases(cases);
}

// In the first row i becomes 1.5, 2.5 and 3.5, none of them a key, so the sum is 3 * 100 = 300;
// cutting the key to an integer would give 10 + 20 + 30 = 60. In the second row i turns into 3, 2,
// 1 and the reads spell 302010, where following the loop's own count would spell 102030.
TEST_F(LuaVMFastPath, ArrayKeysOfForLoopVariablesFollowTheirValue)
{
	// Array reads and writes keyed by a numeric for loop's variable: each case changes the
	// variable, the index or the loop under it, so that a slot chosen from the loop's count
	// instead of the key's value shows, as does a non-integral key taken for an index.
	const std::vector<SCase> cases = {
	    {"local t, s = {10, 20, 30}, 0 for i = 1, 3 do i = i + 0.5 s = s + (t[i] or 100) end return s", "300",
	     "the variable set to a non-integral key of the hash part"},
	    {"local t, s = {10, 20, 30}, 0 for i = 1, 3 do i = 4 - i s = s * 100 + t[i] end return s", "302010",
	     "the variable set to another array index"},
	    {"local t = {0, 0, 0, 0} for i = 1, 3 do i = i + 1 t[i] = i end return t[1] .. ',' .. t[2] .. ',' .. t[3] .. ',' .. t[4]", "0,2,3,4",
	     "a write keyed by the variable after the body changed it"},
	    {"local t, s = {'a', 'b', 'c'}, '' t[1.5], t[2.5] = 'x', 'y' for i = 1, 3, 0.5 do s = s .. t[i] end return s",
	     "axbyc", "a fractional step: every other key in the hash part"},
	    {"local t, s = {'a', 'b'}, '' t[-1], t[0], t[3] = 'm', 'z', 'c' for i = -1, 4 do s = s .. (t[i] or '.') end "
	     "return s",
	     "mzabc.", "keys below 1 and past the array part"},
	    {"local t = {'a'} t[0] = 'zero' for i = -0, 0 do return t[i] end", "zero", "a negative zero index"},
	    {"local t, s = {}, 0 t[16777216], t[16777218] = 1, 2 for i = 16777216, 16777218, 2 do s = s + t[i] end "
	     "return s",
	     "3", "indices at the end of the exact integers"},
	    {"local t, s = {10, 20, 30}, 0 for i = 3, 1, -1 do s = s * 100 + t[i] end return s", "302010",
	     "a loop counting down"},
	    {"local t, s = {10, 20, 30}, 0 local function f() s = s + 1 end for i = 1, 3 do f() s = s + t[i] end return s",
	     "63", "a call in the body before the read"},
	    {"local t, s = {10, 20, 30}, 0 for i = 1, 3 do for j = 1, 2 do s = s + t[j] end s = s + t[i] end return s",
	     "150", "the outer variable read after an inner loop"},
	    {"local t = {10, 20, 30, 40} for i = 1, 2 do end for k = 5, 1 do end local a, b, c, x = 0, 0, 0, 4 "
	     "return t[x]",
	     "40", "a loop that never runs, then its registers reused"},
	    {"local t = setmetatable({1, 2, nil, 4}, {__index = function(_, k) return k * 100 end}) local s = 0 "
	     "for i = 1, 5 do s = s + t[i] end return s",
	     "807", "an empty slot of the array part and a key past it reach __index"},
	    {"local seen = '' local t = setmetatable({1, 2, nil, 4}, {__newindex = function(_, k) seen = seen .. k end}) "
	     "for i = 1, 5 do t[i] = i end return seen",
	     "35", "an empty slot of the array part and a key past it reach __newindex"},
	    {"local t, s = {a = 1}, 0 t['1'] = 5 for i = 1, 1 do i = tostring(i) s = s + t[i] end return s", "5",
	     "the variable set to a string"},
	};
	// The row starting at 16777216 steps by 2 because neighbouring floats are 2 apart from there
	// on; adding 1 would round back to the same number and the loop would not advance. In the
	// __index row the slots 3 and 5 are missing, so the sum is 1 + 2 + 300 + 4 + 500 = 807.
	RunCases(cases);
}

// A plain square root is not the same function as a power of 0.5. For minus infinity the power is
// plus infinity and the root is NaN, and for negative zero the power is plus zero while the root
// keeps the sign. Both inputs are in the list, next to denormals, the largest float and ordinary
// values whose last bit depends on rounding.
TEST_F(LuaVMFastPath, HalfPowerEqualsTheSoftwarePowerBitForBit)
{
	const float denormal = std::numeric_limits<float>::denorm_min();
	const float inf = std::numeric_limits<float>::infinity();
	const std::vector<float> inputs = {0.0f,
	                                   -0.0f,
	                                   1.0f,
	                                   2.0f,
	                                   3.0f,
	                                   0.1f,
	                                   1e-30f,
	                                   denormal,
	                                   1e30f,
	                                   inf,
	                                   -inf,
	                                   -4.0f,
	                                   16777215.0f,
	                                   0.75f,
	                                   123.456f,
	                                   -denormal,
	                                   std::numeric_limits<float>::max()};
	for (const float x : inputs) {
		SCOPED_TRACE(x);
		// The reference is computed at run time by the deterministic library and not written down
		// as constants, so the interpreter is held to whatever that library returns.
		const float expected = streflop_libm::__ieee754_powf(x, 0.5f);
		const float got = RunNumber("return x ^ 0.5", x);
		// NaN has many bit patterns, so for NaN only the kind is checked. Other results are
		// compared as bits, because == treats 0.0 and -0.0 as equal and would miss a wrong sign.
		if (std::isnan(expected))
			EXPECT_TRUE(std::isnan(got));
		else
			EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected));
	}
}

// The remainder takes the sign of the divisor because the quotient is floored and not truncated:
// -5 % 3 has the quotient -1.67, the floor -2 and the result -5 + 6 = 1, and 5 % -3 gives 5 - 6 =
// -1.
TEST_F(LuaVMFastPath, ModuloMatchesTheDeterministicFloor)
{
	const float inf = std::numeric_limits<float>::infinity();
	struct SMod {
		float a;
		float b;
	};
	// Some pairs give results that look odd but follow from the formula. 3 % inf has the quotient
	// 0, and 0 * inf is NaN. 7 % 0 multiplies an infinite floor by 0, again NaN. -1e-30 % 3 has
	// the floor -1, and -1e-30 + 3 rounds to 3, the divisor itself. A shortcut that tidied up one
	// of these would no longer match.
	const std::vector<SMod> cases = {{5, 3},     {-5, 3},    {5, -3},    {5.5f, 2},    {-0.5f, 1},
	                                 {0.25f, 1}, {-0.0f, 1}, {1e30f, 7}, {-1e-30f, 3}, {8388607.5f, 1},
	                                 {3, inf},   {-3, inf},  {inf, 3},   {7, 0},       {-16777215, 4}};
	for (const SMod& c : cases) {
		SCOPED_TRACE(std::to_string(c.a) + " % " + std::to_string(c.b));
		// The steps repeat the order of the formula: the quotient is rounded to a float first and
		// the floor is taken of that rounded value. With large operands such as 1e30 and 7 an
		// exact remainder would differ from the one these rounded steps give.
		const float q = c.a / c.b;
		const float f = streflop_libm::__floorf(q);
		const float p = f * c.b;
		const float expected = c.a - p;
		// RunNumber sets only x, so the divisor is put into a global before the call. Clearing the
		// stack inside RunNumber does not touch globals.
		lua_pushnumber(L, c.b);
		lua_setglobal(L, "y");
		const float got = RunNumber("return x % y", c.a);
		if (std::isnan(expected))
			EXPECT_TRUE(std::isnan(got));
		else
			EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected));
	}
}

// Uses TEST and not the fixture, since luai_numfloor is called directly and needs no Lua state.
TEST(LuaVMFloor, FloorMatchesTheDeterministicLibraryOverTheFloats)
{
	// a stride prime to every power of two reaches every exponent and both signs, with
	// fractions of every length; every float below 2^23 in magnitude was checked once
	uint64_t mismatches = 0;
	// The counter is 64 bits wide because a 32-bit one could not exceed 0xffffffff: it would wrap
	// around and the loop would not end. A step of 997 gives about 4.3 million patterns out of
	// 2^32.
	for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 997) {
		const float a = std::bit_cast<float>(static_cast<uint32_t>(bits));
		const float mine = luai_numfloor(a);
		const float library = streflop_libm::__floorf(a);
		// NaN inputs need only a NaN result; the rest must match bit for bit. Mismatches are
		// counted instead of expected one by one, so a broken floor gives one failure and not a
		// flood of output.
		if (std::isnan(a) ? !std::isnan(mine) : std::bit_cast<uint32_t>(mine) != std::bit_cast<uint32_t>(library))
			mismatches++;
	}
	// The values where a floor tends to go wrong, named one by one because the stride may step
	// over them. 8388608 is 2^23, from where floats have no fraction left, and 8388607.5 is the
	// last one below it that has. The floor of the smallest negative denormal is -1, and negative
	// zero has to keep its sign.
	for (const float a : {-0.0f, 0.0f, -0.5f, 0.5f, -1.0f, -8388607.5f, 8388607.5f, -8388608.0f, 8388608.0f,
	                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
	                      std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()}) {
		EXPECT_EQ(std::bit_cast<uint32_t>(luai_numfloor(a)), std::bit_cast<uint32_t>(streflop_libm::__floorf(a))) << a;
	}
	EXPECT_EQ(mismatches, 0u);
}

// The elements are summed modulo 3 so that the total stays small enough to be exact in single
// precision: 43690 full groups of 1 + 2 + 0 give 131070, and the last two elements add 3, so
// 131073. Setting elements to nil does not shrink a table; the 40 new string keys force the rehash
// that does, and t[1] to t[4] must survive the move. The string starts with 2 characters and
// doubles 21 times, 2 * 2^21 = 4194304.
TEST_F(LuaVMFastPath, BigBlocksGrowShrinkAndKeepTheirContent)
{
	// an array part of 2^17 values (2 MiB) grows through mapped blocks, then shrinks back to the heap
	EXPECT_EQ(Run("local t = {} for i = 1, 131072 do t[i] = i end local s = 0 for i = 1, #t do s = s + t[i] % 3 end\n"
	              "for i = 5, 131072 do t[i] = nil end for i = 1, 40 do t['k' .. i] = i end collectgarbage()\n"
	              "return s .. ':' .. t[1] + t[2] + t[3] + t[4] .. ':' .. t.k40"),
	          "131073:10:40");
	// a string doubled to 4 MiB, and pieces of it interned again
	EXPECT_EQ(Run("local s = 'ab' for i = 1, 21 do s = s .. s end local u = s .. 'c'\n"
	              "return #s .. ':' .. #u .. ':' .. tostring(s == u) .. ':' .. tostring(s .. 'c' == u)"),
	          "4194304:4194305:false:true");
}
