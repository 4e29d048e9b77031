// Random programs run through tarnel-lua and the stock lua5.1, whose outputs must
// match line for line. The programs keep every number a small integer (or a
// quarter of one), so single and double precision agree, and print nothing whose
// text depends on addresses or hash order; they lean on what the interpreter loop
// takes shortcuts for: calls of every kind, tables, tag methods, closures,
// varargs, coroutines and the error messages that name variables.
#include "TestOracle.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {
// Helpers every program starts with: the shapes of call and value the statements use.
const char* const Prelude = R"(local acc = 0
local t, q = {}, {}
local s = "s"
local n1, n2, n3, n4 = 1, 2, 3, 4
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = (a.x + b.x) % 1009, y = (a.y + b.y) % 1009}, V) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__unm = function(a) return setmetatable({x = -a.x, y = -a.y}, V) end
V.__concat = function(a, b) return "v" .. (type(a) == "table" and a.x or a) .. (type(b) == "table" and b.x or b) end
V.__call = function(self, k) return self.x * k % 1009 end
function V:len2() return (self.x * self.x + self.y * self.y) % 1009 end
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
local D = setmetatable({}, {__index = function(_, key) return #tostring(key) end,
  __newindex = function(tbl, key, v) rawset(tbl, key, v % 100) end})
local function counter(start)
  local c = start
  return function(by) c = (c + by) % 1009 return c end
end
local function vsum(...)
  local r = select("#", ...)
  for i = 1, select("#", ...) do r = (r + (select(i, ...) or 0)) % 1009 end
  return r
end
local function pack(...) return {n = select("#", ...), ...} end
local function gen(n)
  return coroutine.wrap(function() for i = 1, n do coroutine.yield(i * 3 % 7) end end)
end
local function rec(n) if n <= 0 then return 0 end return (n + rec(n - 1)) % 1009 end
local function tailrec(n, a) if n <= 0 then return a end return tailrec(n - 1, (a + n) % 1009) end
local function multi(a, b) return b, a, (a * b) % 1009 end
)";

/// Writes one random program; the same seed gives the same text.
class CRandomProgram {
public:
	explicit CRandomProgram(unsigned seed) : rng(seed) {}

	// Writes the helpers, then a few functions, then the main body, and ends with prints of the
	// final state, so that a difference which no earlier statement printed still shows.
	std::string Generate()
	{
		out = Prelude;
		const int numFuncs = Pick(2, 5);
		for (int f = 1; f <= numFuncs; f++) {
			funcs = f - 1; // a function calls only those before it, so every call ends
			out += "local function f" + std::to_string(f) + "(a, b)\n";
			// locals without a value read the frame's fresh slots, which must be nil
			out += "  local l1, l2\n";
			out += "  if l1 or l2 then print('stale', l1, l2) end\n";
			inFunction = true;
			Block(1, 4);
			out += "  return " + Num(2) + "\n";
			out += "end\n";
			inFunction = false;
		}
		// The main body may call every function.
		funcs = numFuncs;
		Block(0, 25);
		out += "print(acc, n1, n2, n3, n4, s, #q)\n";
		// Walks the slots by number, because the order of pairs could differ between interpreters.
		// Index yields just these 20 slots.
		out += "for i = 1, 20 do io.write(tostring(t[i]), ' ') end print()\n";
		return out;
	}

private:
	// Both ends are included, and lo must not exceed hi.
	int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
	// The reference is to picked and changes with the next call, so callers copy the text before
	// they pick again.
	const std::string& PickOf(std::initializer_list<const char*> items)
	{
		picked = *(items.begin() + Pick(0, static_cast<int>(items.size()) - 1));
		return picked;
	}
	// Inside a function one pick in three is a parameter or local. l1 may still be nil, hence the
	// fallback to 1.
	std::string Var()
	{
		if (inFunction && Pick(0, 2) == 0)
			return PickOf({"a", "b", "(l1 or 1)"});
		return PickOf({"n1", "n2", "n3", "n4", "acc"});
	}
	// Like Var, but each item must be assignable, so l1 stands bare.
	std::string Target()
	{
		if (inFunction && Pick(0, 2) == 0)
			return PickOf({"a", "b", "l1"});
		return PickOf({"n1", "n2", "n3", "n4", "acc"});
	}

	/// An expression whose value is an integer in (-1009, 1009): products of two stay exact in a float.
	std::string Num(int depth)
	{
		// Each nested expression gets a smaller depth, so the recursion ends here in a constant or
		// a variable.
		if (depth <= 0)
			return Pick(0, 2) == 0 ? std::to_string(Pick(0, 99)) : Var();
		switch (Pick(0, 13)) {
		case 0:
			return "(" + Num(depth - 1) + " + " + Num(depth - 1) + ") % 1009";
		case 1:
			return "(" + Num(depth - 1) + " - " + Num(depth - 1) + ") % 1009";
		case 2:
			// Operands of at most 1008 in size give at most 1016064, well below 2^24, up to which
			// a float holds every integer. Lua's modulo takes the sign of the divisor, so the
			// result is 0 to 1008 even for a negative product.
			return "(" + Num(depth - 1) + " * " + Num(depth - 1) + ") % 1009";
		case 3:
			// The divisor starts at 1, since a modulo by zero would give NaN.
			return "(" + Num(depth - 1) + ") % " + std::to_string(Pick(1, 50));
		case 4:
			return "(t[" + Index(depth) + "] or " + Num(depth - 1) + ")";
		case 5:
			return "(q.k" + std::to_string(Pick(1, 4)) + " or 0)";
		case 6:
			// Without a callable function the range 1 to funcs would be empty, so a variable takes
			// its place.
			return funcs > 0 ? "f" + std::to_string(Pick(1, funcs)) + "(" + Num(depth - 1) + ", " + Num(depth - 1) + ")"
			                 : Var();
		case 7:
			return "vsum(" + Num(depth - 1) + ", " + Num(depth - 1) + ", " + Var() + ")";
		case 8:
			// The sum goes through __add and the method is found through __index; the squares add
			// up to at most 2 * 1008 * 1008 = 2032128, still exact.
			return "(vec(" + Num(depth - 1) + ", " + Var() + ") + vec(" + Var() + ", 1)):len2()";
		case 9:
			return "#(s .. " + Num(depth - 1) + ")";
		case 10:
			// Num yields neither nil nor false, and 0 counts as true in Lua, so the middle value
			// is taken whenever the condition holds.
			return "(" + Bool(depth - 1) + " and " + Num(depth - 1) + " or " + Num(depth - 1) + ")";
		case 11:
			return "(0 - " + Num(depth - 1) + ")"; // never -0, which the engine prints as 0
		case 12:
			// select passes on everything from the given position; the outer parentheses cut that
			// to one value, or a surrounding call would receive extra arguments.
			return "(select(" + std::to_string(Pick(1, 3)) + ", multi(" + Num(depth - 1) + ", " + Var() + ")))";
		default:
			return "rec(" + std::to_string(Pick(0, 12)) + ") + tailrec(" + std::to_string(Pick(0, 30)) + ", 0)";
		}
	}

	// Gives 1 to 20 for negative values too: -3 % 20 is 17, so the index is 18.
	std::string Index(int depth) { return "(" + Num(depth - 1) + ") % 20 + 1"; }

	std::string Bool(int depth)
	{
		switch (Pick(0, 5)) {
		case 0:
			return Num(depth) + " < " + Num(depth);
		case 1:
			return Num(depth) + " <= " + Num(depth);
		case 2:
			return Num(depth) + " == " + Num(depth);
		case 3:
			return "vec(" + Var() + ", 0) < vec(" + Var() + ", 1)";
		case 4:
			// The operands are two separate tables, so equality has to go through __eq rather than
			// identity.
			return "vec(" + Var() + ", 2) == vec(" + Var() + ", 2)";
		default:
			return "not t[" + Index(depth) + "]";
		}
	}

	void Line(int indent, const std::string& text) { out += std::string(indent * 2, ' ') + text + "\n"; }

	// Together with Statement this recurses for nested blocks; the text is appended at once, so an
	// opening line must be written before its block.
	void Block(int indent, int count)
	{
		for (int n = 0; n < count; n++)
			Statement(indent);
	}

	void Statement(int indent)
	{
		const bool nested = indent < 4;
		// Cases 14 and up include the ones that hold blocks. They are left out from indent 4 on,
		// which bounds the nesting.
		switch (Pick(0, nested ? 19 : 13)) {
		case 0:
		case 1:
			return Line(indent, Target() + " = " + Num(2));
		case 2:
			return Line(indent, "t[" + Index(2) + "] = " + Num(2));
		case 3:
			return Line(indent, "q.k" + std::to_string(Pick(1, 4)) + " = " + Num(1));
		case 4:
			// A start of -8 keeps the last eight characters, while 3 drops the first two.
			return Line(indent, "s = (s .. " + Num(1) + " .. 'x'):sub(" + std::to_string(Pick(-8, 3)) + ")");
		case 5:
			return Line(indent, "print(" + Num(2) + ", " + Bool(1) + ", s)");
		case 6:
			// Removing one element as soon as there are seven holds the array part at six or
			// fewer; positions 1 to 3 make the rest shift down.
			return Line(indent, "table.insert(q, " + Num(1) + ") if #q > 6 then acc = (acc + table.remove(q, " +
			                        std::to_string(Pick(1, 3)) + ")) % 1009 end");
		case 7:
			return Line(indent, "do local c = counter(" + Num(1) + ") c(" + Var() + ") acc = c(" + Num(1) + ") end");
		case 8:
			// The nil in the middle is still counted, so p.n is 3, while reading p[2] falls back
			// to 0.
			return Line(indent, "do local p = pack(" + Num(1) + ", nil, " + Var() + ") acc = (acc + p.n + (p[" +
			                        std::to_string(Pick(1, 3)) + "] or 0)) % 1009 end");
		case 9:
			return Line(indent, "for v in gen(" + std::to_string(Pick(0, 6)) + ") do acc = (acc + v) % 1009 end");
		case 10:
			// __newindex runs only while the key is absent; a later write to the same key stores
			// the value directly. Reading a missing key gives its length as text, so D.key1 is 4.
			return Line(indent, "D[" + Var() + "] = " + Num(1) + " acc = (acc + D[" + Var() + "] + D.key" +
			                        std::to_string(Pick(1, 9)) + ") % 1009");
		case 11:
			return Line(indent, "print(pcall(" + ErrorCall() + "))");
		case 12:
			// Quarters are exact in binary and have at most two decimals, as in 7 / 4 = 1.75, so
			// both precisions print the same digits.
			return Line(indent, "print(string.format('%d|%5.2f|%s', " + Num(1) + ", (" + Num(1) + ") / 4, " +
			                        "tostring(vec(" + Var() + ", 0) .. " + Var() + ")))");
		case 13: {
			Line(indent, "do local u = {" + Num(1) + ", " + Num(1) + ", " + Var() + ", " + Var() + "}");
			// The comparison must be strict for table.sort; equal numbers may land in either order
			// without changing the output.
			Line(indent + 1, "table.sort(u, function(x, y) return x > y end)");
			return Line(indent + 1, "print(table.concat(u, ',')) end");
		}
		case 14:
		case 15: {
			Line(indent, "if " + Bool(2) + " then");
			Block(indent + 1, Pick(1, 3));
			Line(indent, "else");
			Block(indent + 1, Pick(1, 3));
			return Line(indent, "end");
		}
		case 16: {
			// The bounds are chosen after the direction, so the body runs at least once: from 12
			// to 0 in steps of -3 visits 12, 9, 6, 3 and 0.
			const int step = Pick(0, 1) ? 1 : -Pick(1, 3);
			const int from = step > 0 ? Pick(1, 5) : Pick(5, 12);
			const int to = step > 0 ? Pick(from, 12) : Pick(0, from);
			Line(indent, "for i = " + std::to_string(from) + ", " + std::to_string(to) + ", " + std::to_string(step) +
			                 " do");
			Line(indent + 1, "t[i % 20 + 1] = (i + " + Var() + ") % 1009");
			Block(indent + 1, Pick(1, 3));
			return Line(indent, "end");
		}
		case 17: {
			Line(indent, "do local w = " + std::to_string(Pick(0, 6)));
			Line(indent + 1, "while w > 0 do");
			// Counted down before the body. No generated statement assigns an outer w, and a
			// nested loop declares its own, so the loop ends after at most six passes.
			Line(indent + 2, "w = w - 1");
			Block(indent + 2, Pick(1, 2));
			return Line(indent + 1, "end end");
		}
		case 18: {
			// closures made in a loop keep their own copy of the loop variable
			Line(indent, "do local fs = {}");
			Line(indent + 1, "for i = 1, " + std::to_string(Pick(1, 5)) + " do local j = i * " + Var() +
			                     " fs[i] = function(z) j = (j + z) % 1009 return j end end");
			return Line(indent + 1, "for i = 1, #fs do acc = (acc + fs[i](" + Num(1) + ")) % 1009 end end");
		}
		default:
			return Line(indent, "acc = (acc + vec(" + Var() + ", 1)(" + Num(1) + ")) % 1009");
		}
	}

	/// A call that fails with a message naming what went wrong.
	std::string ErrorCall()
	{
		switch (Pick(0, 6)) {
		case 0:
			return "function() local z return z.field end";
		case 1:
			return "function() return t.missing.x end";
		case 2:
			return "function() local z = {} return z + " + Var() + " end";
		case 3:
			return "function() return " + Var() + " < 'text' end";
		case 4:
			return "function() error('failed ' .. " + Var() + ") end";
		case 5:
			return "function() return undefinedGlobal(" + Var() + ") end";
		default:
			// The error value is a table, so only its code is returned; printing the table would
			// show an address.
			return "function() local ok, e = pcall(error, {code = " + Var() + "}) return ok, e.code end";
		}
	}

	std::mt19937 rng;
	std::string out;
	std::string picked;
	// How many functions the text being written may call; Generate raises it as it goes.
	int funcs = 0;
	bool inFunction = false;
};

TEST(LuaRandomPrograms, OutputMatchesLua51)
{
	TARNEL_REQUIRE_ORACLES("lua5.1");
	const CTempDir dir;
	// Fixed seeds, so that a failing program can be generated again.
	for (unsigned seed = 1; seed <= 40; seed++) {
		const std::string program = CRandomProgram(seed).Generate();
		const std::string name = "prog" + std::to_string(seed) + ".lua";
		dir.Write(name, program);
		// run in the directory, so that messages name the file alike whatever the limit on source names
		SProcessOptions options;
		options.dir = dir.Path();
		// Merged, so that an uncaught error takes part in the comparison too.
		options.stderrTo = SProcessOptions::EStderr::Merge;
		const SProcessResult ours = RunProgram({TARNEL_LUA_RUNNER, name}, options);
		const SProcessResult stock = RunProgram({"lua5.1", name}, options);
		ASSERT_EQ(ours.output, stock.output) << "seed " << seed << ", program:\n" << program;
		// Matching output alone would also accept a program on which both interpreters stop with
		// the same error.
		EXPECT_EQ(ours.exitCode, 0) << "seed " << seed << ": " << ours.output;
	}
}
} // namespace
