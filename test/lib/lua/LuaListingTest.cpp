// Code generation compared with the stock compiler's listing, on sources
// whose constants are integers (so single and double precision agree).
#include "LuaLister.h"
#include "LuaTestUtil.h"
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Each entry is a whole chunk, compiled on its own by both compilers. Keep constants and folded
// results integral in new entries, or the two number types may print different digits. The long
// constructor has 55 positional items because the stock compiler stores them in batches of 50, so
// a second batch is needed.
const char* const Corpus[] = {
    // locals, globals, arithmetic and comparisons
    "local a, b, c = 1, 2\nx = a + b * c - a / b % c ^ 2\nlocal d = -a, not b, #c\ny = a == b, a ~= b, a < b, a <= b, "
    "a > b, "
    "a >= b\nreturn a .. b .. c .. 'x'\n",
    // conditions and short-circuit values
    "local a, b = f(), g()\nif a and b then h() elseif a or b then i() else j() end\nlocal x = a and b or c\nlocal y = "
    "not (a and b)\nlocal z = true or y\nlocal w = false and y\nif nil then k() end\nif false then k() end\nwhile "
    "a < 10 and not b do a = a + 1 end\nreturn x, y, z, w\n",
    // loops, breaks and closures
    "local t = {}\nfor i = 1, 10 do t[i] = function() return i end end\nfor i = 10, 1, -1 do if i == 5 then break "
    "end end\nfor k, v in pairs(t) do print(k, v) end\nrepeat local q = 1; t.f = function() return q end until q > "
    "0\nwhile true do local r = 2; t.g = function() return r end; break end\n",
    // table constructors, including batches of positional items
    "local t = {1, 2, 3, a = 4, [5] = 6, f(), g = {}, 'x'; 'y'}\nlocal u = {f()}\nlocal v = {...}\nlocal w = {1, 2, "
    "3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, "
    "9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5}\n",
    // functions, methods, upvalues of upvalues, tail calls
    "local a = 1\nlocal function f(x, y) local function g() return a + x end return g end\nfunction t.m:n(p) "
    "self.v = p; return self:w(p) end\nfunction q() return f(1, 2) end\nlocal s = ('x'):rep(3)\nprint 'hi'\nprint "
    "{1}\nreturn f(a)\n",
    // multiple assignment with conflicts, varargs of the chunk
    "local a, b = ...\na, b = b, a\nlocal t = {}\nlocal i = 1\ni, t[i] = i + 1, 20\nt[i], i = 30, 1\nlocal x, y, z = "
    "...\nreturn select('#', ...), ...\n",
    // constant folding that stays integral
    "local a = 2 ^ 10\nlocal b = -5 % 3\nlocal c = 5 % -3\nlocal d = 7 - 3 * 2\nlocal e = -(-4)\nlocal f = 10 / 2\n"
    "local g = 10 / 0\nlocal h = 1 % 0\nlocal i = 2 ^ 3 ^ 2\nlocal j = -2 ^ 2\nreturn a, b, c, d, e, f, g, h, i, j\n",
    // nested blocks and scopes
    "do local x = 1; do local y = x; z = function() return y end end end\nlocal s = 'a\\n\\0b\\\"'\nlocal n = nil\n"
    "local b = true\nif n == nil and b ~= false then n = 1 end\nreturn n, s\n",
    // conditions on comparisons and negations, upvalue writes, nested indexing, adjusted calls
    "local a, b, c = f()\nif not a then g() end\nwhile not (a == b) do a = h(a) end\nif a == 1 then c = 2 elseif b ~= "
    "'x' then c = 3 end\nlocal x = a > b\nlocal y = 1 < a\nlocal t = {f(...), n = select('#', ...)}\nlocal function "
    "inc() a = a + 1; return a end\nt[a] = nil\nt.x.y.z = t[1][2]\nfor i = 10, 1, -2 do t[i] = i * 2 end\nlocal p, q = "
    "f()\np, q = g()\nlocal s = ('a' .. b) .. (c .. 'd')\nlocal r = #t + -a - (not b and 1 or 2)\nrepeat a = a - 1 "
    "until a < 0 or b\ndo return end\n",
    // methods, chained calls, mixed constructors, nested and/or
    "local t = setmetatable({}, {__index = function(t, k) return k end})\nfunction t.a.b.c:d(e, f) return self, e, f "
    "end\nlocal u = {[1] = 1, [2] = 2, 3, 4; x = {y = {z = 1}}}\nlocal v = t:a(1):b(2):c(3)\nlocal w = t.f and t.g or "
    "t.h and t.i\nlocal z = a == nil, b ~= false, c == true\nif a and (b or c) and not d then return 1 elseif e then "
    "return 2 else return 3 end\n",
};

// The -l option asks for the listing and -p stops luac from writing an output file. Error messages
// are merged into the returned text, so the caller can show them when no listing came back.
std::string RunStockLister(const std::string& file)
{
	SProcessOptions options;
	options.stderrTo = SProcessOptions::EStderr::Merge;
	return RunProgram({"luac5.1", "-l", "-p", file}, options).output;
}

// Function addresses differ between the two processes, in headers and in closure rows alike, so
// each one is replaced by a fixed word: "at 0x55d0)" becomes "at ADDR)".
std::string MaskAddresses(const std::string& s)
{
	std::string out;
	for (size_t i = 0; i < s.size(); i++) {
		// At the last character compare sees a single character, which can't equal the
		// two-character prefix, so this stays in range.
		if (s.compare(i, 2, "0x") == 0) {
			out += "ADDR";
			i += 2;
			while (i < s.size() && isxdigit(static_cast<unsigned char>(s[i])))
				i++;
			// The scan ends one past the last hex digit and the loop adds one more; without this
			// step back the character after the address would be lost.
			i--;
		} else {
			out += s[i];
		}
	}
	return out;
}
} // namespace

TEST(LuaCode, ListingsMatchTheStockCompiler)
{
	TARNEL_REQUIRE_ORACLES("luac5.1");
	const CTempDir dir;
	int index = 0;
	for (const char* source : Corpus) {
		// The stock compiler reads the source from disk while ours gets the same bytes from
		// memory.
		const std::string file = dir.Write("c" + std::to_string(index++) + ".lua", source);
		SCOPED_TRACE(source);
		CTestLuaState L;
		// The chunk name must be @ plus the very path given to luac, since both headers print it.
		ASSERT_EQ(LoadBytes(L, source, ("@" + file).c_str()), 0) << TopText(L);
		const std::string stock = RunStockLister(file);
		// Every listing has a header for the main chunk. Checking for it first makes a failed luac
		// run report its own message instead of a long text mismatch.
		ASSERT_NE(stock.find("main <"), std::string::npos) << stock;
		// Compares the full text, so layout, line numbers and counts must agree as well as
		// opcodes. A mismatch is recorded and the next source still runs.
		EXPECT_EQ(MaskAddresses(ListFunction(TopProto(L))), MaskAddresses(stock));
	}
}
