// Calls made without the general path's steps: tail calls set up over their caller's frame,
// resumes that run the coroutine in the resumer's interpreter loop, protected calls that run
// the called function there. Each must give what the general path gives: the same results,
// errors, frames the debug library sees, and step charges.
#include "LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {
/// A call hook that does nothing: while it is set, every call takes the general path.
void NoHook(lua_State*, lua_Debug*) {}

// Given to lua_setstepbudget by Run. The text it returns turns up in the error a run ends with
// when its budget is spent, and ExpectTheGeneralPathsStops searches for exactly these words.
const char* Stop(lua_State*)
{
	return "out of steps";
}

// Runs each script twice, once plainly and once with NoHook set, and compares results and step
// counts. The three Expect methods differ in what they hold fixed: one state with a known text, a
// new state for each run, or one state with several small budgets and no known text. All go
// through the static Run. A test picks the hook mask by the calls it studies: call events for tail
// calls and protected calls, return events for resumes.
class LuaInPlaceCalls : public testing::Test {
protected:
	LuaInPlaceCalls() { OpenLibraries(L); }

	// Static, with the state passed in, so that the fresh-state check can prepare its own states
	// exactly like L. The coroutine functions the scripts use come with the base library, as in
	// Lua 5.1, so the list has no opener for them. The openers' results are dropped, which leaves
	// the stack empty, as Run needs it.
	static void OpenLibraries(lua_State* S)
	{
		for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_debug}) {
			lua_pushcfunction(S, open);
			lua_call(S, 0, 0);
		}
	}

	/// Runs `code` as the chunk "s" under a step budget; its results through tostring, joined by
	/// tabs, or "error: " and the message. `steps` receives the steps it took.
	/// The code gives the same result and step charges plainly and with a do-nothing hook of
	/// `mask`, which sends its calls down the general path.
	void ExpectTheGeneralPathsResult(const std::string& what, const std::string& code, const std::string& expected,
	                                 int mask)
	{
		SCOPED_TRACE(what);
		long long steps = 0;
		EXPECT_EQ(Run(code, steps), expected);
		// The hook goes in only after the plain run has finished. The function does nothing, so
		// the results may not change; only the route the calls take does.
		lua_sethook(L, NoHook, mask, 0);
		long long generalSteps = 0;
		EXPECT_EQ(Run(code, generalSteps), expected);
		// Removed before the next case, whose first run has to be a plain one; this also drops a
		// hook the script itself left behind. A failed EXPECT does not return, so the removal
		// happens then too.
		lua_sethook(L, nullptr, 0, 0);
		// Checked apart from the text: a shortcut that gave the right values but charged fewer or
		// more steps would make a script stop at another place under a budget.
		EXPECT_EQ(steps, generalSteps) << "the same step charges";
	}

	/// ExpectTheGeneralPathsResult with each run in a state of its own: a stack overflow leaves
	/// the state's call records grown, so that another overflow in it comes at another depth.
	static void ExpectTheGeneralPathsResultInFreshStates(const std::string& what, const std::string& code,
	                                                     const std::string& expected, int mask)
	{
		SCOPED_TRACE(what);
		long long steps = 0;
		long long generalSteps = 0;
		{
			// The block ends the state's life before the second run, so neither heap size nor
			// grown call records carry over. This matters for scripts whose result depends on when
			// the collector steps or on how deep the stack may grow.
			CTestLuaState S;
			OpenLibraries(S);
			EXPECT_EQ(Run(S, code, steps), expected);
		}
		{
			CTestLuaState S;
			OpenLibraries(S);
			lua_sethook(S, NoHook, mask, 0);
			EXPECT_EQ(Run(S, code, generalSteps), expected);
		}
		EXPECT_EQ(steps, generalSteps) << "the same step charges";
	}

	/// Under each of `budgets`, `code` runs out of steps, and ends the same way and after the
	/// same charges plainly and with a do-nothing hook of `mask` (the general path).
	void ExpectTheGeneralPathsStops(const std::string& code, std::initializer_list<long long> budgets, int mask)
	{
		for (const long long budget : budgets) {
			SCOPED_TRACE(budget);
			long long steps = 0;
			// The text is kept rather than compared with a literal, because where a stop falls,
			// and so the message around it, depends on the budget. The plain run serves as the
			// expected value of the other.
			const std::string plain = Run(code, steps, budget);
			lua_sethook(L, NoHook, mask, 0);
			long long generalSteps = 0;
			const std::string general = Run(code, generalSteps, budget);
			lua_sethook(L, nullptr, 0, 0);
			EXPECT_EQ(plain, general);
			EXPECT_EQ(steps, generalSteps);
			// Equal texts would also come from two runs that both finished, so this makes sure the
			// budget did run out. It looks for the words anywhere, as the stop may arrive with a
			// position in front or as the second result of a resume that caught it.
			EXPECT_NE(plain.find("out of steps"), std::string::npos) << plain;
		}
	}

	std::string Run(const std::string& code, long long& steps, long long budget = 1000000000)
	{
		return Run(L, code, steps, budget);
	}

	// Loads and runs the script, then turns whatever lies on the stack into text. It needs an
	// empty stack on entry, because results are read from index 1 up to the top, and it leaves an
	// empty one. A compile error, a runtime error and a normal end all pass through the same loop;
	// only the prefix tells them apart. A script returning 1 and nil gives "1", a tab and "nil",
	// while a failed one gives "error: " and its message.
	static std::string Run(lua_State* S, const std::string& code, long long& steps, long long budget = 1000000000)
	{
		lua_setstepbudget(S, budget, Stop);
		// The "=" makes the chunk name exactly s, so messages read "s:1: ...". Expected texts hold
		// such positions, counted from the first line of the raw string: adding or removing a line
		// in a script shifts them.
		int status = luaL_loadbuffer(S, code.data(), code.size(), "=s");
		// Skipped when loading failed, since the stack then holds a message and not a function.
		// LUA_MULTRET keeps all the results; on an error lua_pcall leaves a single value, the
		// message, in their place.
		if (status == 0)
			status = lua_pcall(S, 0, LUA_MULTRET, 0);
		// The steps taken are what is gone from the budget: 1000 given and 940 left make 60. This
		// has to be read before the next line replaces the budget.
		steps = budget - lua_getstepbudget(S);
		// Put away before the tostring calls below, which run outside any protected call and must
		// not meet a spent budget.
		lua_setstepbudget(S, 0, nullptr);
		std::string out = (status == 0) ? "" : "error: ";
		const int n = lua_gettop(S);
		for (int i = 1; i <= n; i++) {
			// Lua's own tostring is used because lua_tostring gives null for nil, booleans and
			// tables. Here it shows tables and functions as <table> and <function>, with no
			// address, which is why they can stand in expected texts. Pushing the function and a
			// copy of the value, then popping the one result, brings the top back to n.
			lua_getglobal(S, "tostring");
			lua_pushvalue(S, i);
			lua_call(S, 1, 1);
			if (i > 1)
				out += "\t";
			out += lua_tostring(S, -1);
			lua_pop(S, 1);
		}
		// Clears the results, which would otherwise be counted as those of the next run in the
		// same state.
		lua_settop(S, 0);
		return out;
	}

	// One state serves all the cases of a test, so globals and garbage from one run are still
	// there in the next. Scripts keep their names local, and checks that depend on heap or stack
	// growth use fresh states instead.
	CTestLuaState L;
};
} // namespace

// A tail call takes over its caller's frame, so the cases watch three things: how arguments are
// moved, what happens to closures over the old frame, and how the lost frames are reported. The
// 200000 calls of count pass only if frames do not pile up. In the traceback case t2 calls t1 and
// t1 calls tb, both as tail calls, so two "(tail call): ?" lines stand between tb and the main
// chunk.
TEST_F(LuaInPlaceCalls, EachCallGivesWhatTheGeneralPathGives)
{
	const struct {
		const char* what;
		// In the first script va(4) becomes va(3, 4), then va(2, 3, 4), down to va(0, 1, 2, 3, 4),
		// which has four extra arguments; in the middle of the list only that first result, 4, is
		// kept. va(2, nil, nil) also gives 4, as trailing nils count. The last call, tfix(1, 2, 3,
		// 4, 5), gives 1 2 3: the two arguments beyond the parameters are dropped.
		const char* code;
		// In the closure case tmk(1) keeps z = 1 and tail-calls mk(1), which keeps x = 10 and
		// returns 1 + 10 = 11. Later fs[1] adds 100 to z, giving 101 and then 201, and fs[2] adds
		// 1 to x, giving 11 and then 12. The captured locals have to be moved out of the frame
		// before the next call's values overwrite it, or these numbers would change.
		const char* expected;
	} cases[] = {
	    {"tail calls: deep, with variable arguments, with missing and extra arguments",
	     R"(local function count(n, acc) if n == 0 then return acc end return count(n - 1, acc + 1) end
local function va(n, ...) if n == 0 then return select('#', ...), ... end return va(n - 1, n, ...) end
local function fixed(a, b, c) return a, b, c end
local function tfix(...) return fixed(...) end
local r = {count(200000, 0), va(4), va(2, nil, nil), tfix(1), tfix(1, 2, 3, 4, 5)}
for i = 1, #r do r[i] = tostring(r[i]) end
return table.concat(r, ' '))",
	     R"(200000 4 4 1 1 2 3)"},
	    {"a caller's locals kept by closures before its frame is taken over by a tail call",
	     R"(local fs = {}
local function mk(i) local x = i * 10 fs[#fs + 1] = function() x = x + 1 return x end return (function(y) return y + x end)(i) end
local function tmk(i) local z = i fs[#fs + 1] = function() z = z + 100 return z end return mk(i) end
local a, b = tmk(1), tmk(2)
return a, b, fs[1](), fs[2](), fs[1](), fs[3](), fs[4](), fs[2]())",
	     R"(11	22	101	11	201	102	21	12)"},
	    {"tail calls seen by the traceback, into C functions and callable tables, with errors naming the callee",
	     R"(local function tb() return debug.traceback('tb') end
local function t1() return tb() end
local function t2() return t1() end
local function tc() return tostring(12) end
local callable = setmetatable({}, {__call = function(self, a) return 'called', a end})
local function tcall(a) return callable(a) end
local function terr() local n return n() end
local function terr2(t) return t.x.y() end
local function tv(...) return select(2, ...) end
return (t2():match('^(.-in main chunk)')), tc(), tcall(7), select(2, pcall(terr)), select(2, pcall(terr2, {x = {}})), tv(1, 2, 3))",
	     R"(tb
stack traceback:
	s:1: in function <s:1>
	(tail call): ?
	(tail call): ?
	s:10: in main chunk	12	called	s:7: attempt to call local 'n' (a nil value)	s:8: attempt to call field 'y' (a nil value)	2	3)"},
	};
	// a call hook sends every tail call down the general path
	for (const auto& c : cases)
		ExpectTheGeneralPathsResult(c.what, c.code, c.expected, LUA_MASKCALL);
}


// The cases follow values both ways across a resume, then the ends a coroutine can have. They also
// look from outside, through debug functions and weak tables, because running in the resumer's
// loop could leave other values in registers or keep objects alive longer.
TEST_F(LuaInPlaceCalls, ResumesGiveWhatTheGeneralPathGives)
{
	// A resume from Lua of a coroutine suspended in coroutine.yield or not started runs it in
	// the resumer's interpreter loop, the arguments straight in the yield's results, until it
	// yields, returns or raises; with a return hook set it goes the general way, through
	// lua_resume, the coroutine's top and the yield's return.
	const struct {
		// In the case on chains each stage adds 1 and fails on 0, so the last value the source
		// yields picks the stage that raises. With -5 in a chain of 12, stage 1 sees -5 and stage
		// 6 sees 0; the six stages above it each put an "s:3: " in front of the message as it
		// passes through. With -5 and only 3 stages, 0 is not reached and -2 comes out.
		const char* what;
		// In the first case seven resumes feed one coroutine. "x" fills the first of three wanted
		// results, giving xnilnil; of the five values p to t three are kept, giving pqr; "dropped"
		// meets a yield used as a statement and vanishes. In the collector case the yield wants
		// one value, so of two fresh tables the second must be free at once: the weak table counts
		// 1, then 0 after kept is cleared, hence 1/0 both times.
		const char* code;
		// The register case prints what debug.getlocal finds in the resumer when a hook set during
		// the resume first fires. With a line hook that is the frame of outer before its next
		// statement, so x1 still reads x1 though ok is already true. With the return hook added,
		// the return of the resume itself comes first and its C frame is listed. These texts pin
		// leftovers in unused registers, so a change in how registers are filled shows up here.
		const char* expected;
	} cases[] = {
	    {"as many results as the yield wants: fewer, more, none, all of them, through a tail call",
	     R"(local yield = coroutine.yield
local co = coroutine.create(function(...)
	local out = {select('#', ...)}
	local a, b, c = yield(1)
	out[#out + 1] = tostring(a) .. tostring(b) .. tostring(c)
	a, b, c = yield(2)
	out[#out + 1] = tostring(a) .. tostring(b) .. tostring(c)
	yield(3)
	out[#out + 1] = select('#', yield(4))
	local t = {yield(5)}
	out[#out + 1] = table.concat(t, ',')
	local function tail() return yield(6) end
	out[#out + 1] = table.concat({tail()}, ',')
	return table.concat(out, ' ')
end)
local r = {}
for _, args in ipairs({{}, {'x'}, {'p', 'q', 'r', 's', 't'}, {'dropped'}, {}, {7, 8, 9}, {'a', 'b'}}) do
	local res = {coroutine.resume(co, unpack(args))}
	r[#r + 1] = table.concat({tostring(res[1]), tostring(res[2]), #res}, ':')
end
r[#r + 1] = coroutine.status(co)
r[#r + 1] = table.concat({tostring(coroutine.resume(co))}, ',')
return table.concat(r, ' '))",
	     R"(true:1:2 true:2:2 true:3:2 true:4:2 true:5:2 true:6:2 true:0 xnilnil pqr 0 7,8,9 a,b:2 dead false)"},
	    {"wrapped coroutines as iterators, nested, passing values both ways",
	     R"(local function gen(n) return coroutine.wrap(function() local i = 0 while i < n do i = i + 1 local back = coroutine.yield(i) if back then n = n + back end end end) end
local function evens(g) return coroutine.wrap(function() for v in g do if v % 2 == 0 then coroutine.yield(v) end end end) end
local s = 0
for v in evens(gen(10)) do s = s + v end
local g = gen(2)
local a, b, c, d = g(), g(3), g(), g()
return s, a, b, c, d)",
	     R"(30	1	2	3	4)"},
	    {"errors: resuming a dead, running or normal coroutine, an error after a resume, a yield across pcall, C stack overflow",
	     R"(local co
co = coroutine.create(function(x)
	local y = coroutine.yield(x)
	local ok, e = coroutine.resume(co)
	local inner = coroutine.create(function() return coroutine.resume(co) end)
	local ok2, e2, e3 = coroutine.resume(inner)
	coroutine.yield(e, e3)
	error('boom ' .. tostring(y))
end)
local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
add(coroutine.resume(co, 1))
add(coroutine.resume(co, 'why'))
add(coroutine.resume(co))
add(coroutine.status(co), coroutine.resume(co))
local w = coroutine.wrap(function() coroutine.yield() error('wrapped') end)
w()
add(pcall(w))
add(pcall(w))
local across = coroutine.create(function() coroutine.yield() return pcall(coroutine.yield, 1) end)
coroutine.resume(across)
add(coroutine.resume(across))
local function nest(n)
	if n == 0 then return 'bottom' end
	local c = coroutine.wrap(function() coroutine.yield() return nest(n - 1) end)
	c()
	return c()
end
local ok, e = pcall(nest, 300)
add(ok, e:match('C stack overflow$'), select(2, e:gsub('s:27: ', '')))
add(nest(20))
return table.concat(r, '\n'))",
	     R"(true,1
true,cannot resume running coroutine,cannot resume normal coroutine
false,s:8: boom why
dead,false,cannot resume dead coroutine
false,s:16: wrapped
false,cannot resume dead coroutine
true,false,attempt to yield across metamethod/C-call boundary
false,C stack overflow,198
bottom)"},
	    {"what the collector still sees of a resume's arguments",
	     R"(local weak = setmetatable({}, {__mode = 'k'})
local co = coroutine.wrap(function()
	local function count() collectgarbage() local n = 0 for _ in pairs(weak) do n = n + 1 end return n end
	while true do
		local kept = coroutine.yield()
		local held = count()
		kept = nil
		coroutine.yield(held .. '/' .. count())
	end
end)
local function fresh() local t = {} weak[t] = true return t end
co()
local a = co(fresh())
co()
local b = co(fresh(), fresh())
collectgarbage()
local n = 0
for _ in pairs(weak) do n = n + 1 end
return a, b, n)",
	     R"(1/0	1/0	0)"},
	    {"what a resume leaves above its results in the resumer's registers, seen by a line or return hook set on the resumer while the coroutine runs",
	     R"(local function probe(mask)
	local seen = {}
	local function look()
		local t = {}
		for n = 1, 30 do
			local name, v = debug.getlocal(2, n)
			if not name then break end
			t[#t + 1] = tostring(v)
		end
		seen[#seen + 1] = table.concat(t, ',')
		debug.sethook(coroutine.running())
	end
	local outer = coroutine.create(function()
		local me = coroutine.running()
		local function spy(...)
			debug.sethook(me, look, mask)
			return ...
		end
		local co = coroutine.create(function(...)
			local a, b = coroutine.yield(spy(...))
			coroutine.yield(spy(a, b, 'y'))
			coroutine.yield(spy())
			coroutine.yield(spy('p', 'q', 'r', 's'))
			return spy('end', 'e2')
		end)
		local x1, x2, x3 = 'x1', 'x2', 'x3'
		local ok = coroutine.resume(co, 'a1', 'a2', 'a3')
		x1 = ok
		local ok2, v, w, z = coroutine.resume(co, 'b1', 'b2')
		x2 = v
		coroutine.resume(co)
		x3 = 0
		local ok3, m = coroutine.resume(co)
		x3 = m
		local ok4, e, e2 = coroutine.resume(co)
		x1 = e
		local w = coroutine.wrap(function(a) local b = coroutine.yield(spy(a, 'w2', 'w3')) spy(b, 'w5') end)
		local y1 = w('w1')
		x2 = y1
		local y2, y3 = w('w4')
		x3 = y2
		for k, u in coroutine.wrap(function() coroutine.yield(spy('f1', 'f2', 'f3')) coroutine.yield(spy('g1')) end) do
			x1 = k
		end
		return x1
	end)
	coroutine.resume(outer)
	return table.concat(seen, '\n')
end
return probe('l') .. '\n' .. probe('lr'))",
	     R"(<thread>,<function>,<thread>,x1,x2,x3,true,<thread>,true,a1,a2,a3,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,true,x2,x3,true,true,b1,b2,y,b2,y,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,true,b1,x3,true,true,b1,b2,y,<function>,<thread>,true,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,true,b1,0,true,true,b1,b2,y,true,p,true,p,q,r,s,nil,nil,nil,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,true,b1,p,true,true,b1,b2,y,true,p,true,end,e2,end,e2,nil,nil,nil,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,end,b1,p,true,true,b1,b2,y,true,p,true,end,e2,<function>,w1,w1,w2,w3,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,end,w1,p,true,true,b1,b2,y,true,p,true,end,e2,<function>,w1,nil,nil,w3,nil,nil,nil,nil,nil,<table>
<thread>,<function>,<thread>,end,w1,nil,true,true,b1,b2,y,true,p,true,end,e2,<function>,w1,nil,nil,<function>,nil,f1,f1,f2,f2,<table>
<thread>,<function>,<thread>,f1,w1,nil,true,true,b1,b2,y,true,p,true,end,e2,<function>,w1,nil,nil,<function>,nil,g1,g1,nil,f1,<table>
<thread>,true,a1,a2,a3,<table>
<thread>,true,b1,b2,y,<table>
<thread>,true,<table>
<thread>,true,p,q,r,s,<table>
<thread>,true,end,e2,<table>
w1,w2,w3,<table>
<table>
f1,f2,f3,<table>
g1,<table>)"},
	    {"chains of wrapped coroutines deeper and shallower than a run keeps in place, failing at each depth",
	     R"(local function stage(prev, depth)
	return coroutine.wrap(function()
		for v in prev do
			if v == 0 then error('stage ' .. depth) end
			coroutine.yield(v + 1)
		end
	end)
end
local function chain(n, fail)
	local g = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i * 100) end coroutine.yield(fail) end)
	for d = 1, n do g = stage(g, d) end
	local out = {}
	local ok, e = pcall(function() for v in g do out[#out + 1] = v end end)
	return table.concat(out, ',') .. ' ' .. tostring(ok) .. ' ' .. tostring(e)
end
local r = {chain(3, -5), chain(12, -5), chain(12, -10), chain(9, 1), chain(3, -1)}
local co = coroutine.create(function(a, b)
	local t = coroutine.create(function(x) local y = coroutine.yield(x * 2) return y .. '!' end)
	local _, v = coroutine.resume(t, a)
	local _, w = coroutine.resume(t, b)
	return v, w, coroutine.status(t), coroutine.resume(t)
end)
local t = {coroutine.resume(co, 4, 'z')}
for i = 1, #t do t[i] = tostring(t[i]) end
r[#r + 1] = table.concat(t, ',')
t = {coroutine.resume(co, 4, 'z')}
for i = 1, #t do t[i] = tostring(t[i]) end
r[#r + 1] = table.concat(t, ',')
return table.concat(r, '\n'))",
	     R"(103,203,303,-2 true nil
112,212,312 false s:13: s:3: s:3: s:3: s:3: s:3: s:3: s:4: stage 6
112,212,312 false s:13: s:3: s:4: stage 11
109,209,309,10 true nil
103,203,303 false s:13: s:3: s:4: stage 2
true,8,z!,dead,false,cannot resume dead coroutine
false,cannot resume dead coroutine)"},
	    {"a coroutine's raise ends it: the interpreter's, error's with any value, a C function's, none, and at once",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
local function body(kind)
	coroutine.yield('up')
	if kind == 1 then local n return n.x end
	if kind == 2 then error({code = 7}) end
	if kind == 3 then return string.rep('x', -1, {}) .. nil end
	if kind == 4 then error('plain', 0) end
	if kind == 5 then error() end
	return 'done'
end
for kind = 1, 6 do
	local co = coroutine.create(body)
	local _, up = coroutine.resume(co, kind)
	local ok, e = coroutine.resume(co)
	add(kind, up, ok, type(e) == 'table' and e.code or e, coroutine.status(co))
	local w = coroutine.wrap(body)
	w(kind)
	add(pcall(w))
end
local outer = coroutine.wrap(function()
	local inner = coroutine.wrap(function() coroutine.yield(1) error('inner') end)
	inner()
	local ok, e = pcall(inner)
	coroutine.yield(e)
	inner()
end)
add(outer())
add(pcall(outer))
add(pcall(coroutine.wrap(function() error('at once') end)))
add(coroutine.resume(coroutine.create(function(...) return select('#', ...), ... end), nil, 2, nil))
return table.concat(r, '\n'))",
	     R"(1,up,false,s:5: attempt to index local 'n' (a nil value),dead
false,s:5: attempt to index local 'n' (a nil value)
2,up,false,7,dead
false,<table>
3,up,false,s:7: attempt to concatenate a nil value,dead
false,s:7: attempt to concatenate a nil value
4,up,false,plain,dead
false,plain
5,up,false,nil,dead
false,nil
6,up,true,done,dead
true,done
s:22: inner
false,s:26: cannot resume dead coroutine
false,s:30: at once
true,3,nil,2,nil)"},
	    {"the resumer seen from the coroutine it resumed, and results beyond a C function's room",
	     R"(local main = coroutine.running()
local r = {}
local resumer
resumer = coroutine.create(function()
	local co = coroutine.create(function()
		r[#r + 1] = coroutine.status(resumer)
		r[#r + 1] = tostring(coroutine.running() ~= resumer)
		r[#r + 1] = (debug.traceback(resumer, 'seen', 0):gsub('\n%s*', ' | '))
		r[#r + 1] = tostring(debug.getinfo(resumer, 0, 'n').name)
		coroutine.yield()
		r[#r + 1] = (debug.traceback(resumer):gsub('\n%s*', ' | '))
	end)
	coroutine.resume(co)
	r[#r + 1] = coroutine.status(co)
	r[#r + 1] = (debug.traceback(co):gsub('\n%s*', ' | '))
	local w = coroutine.wrap(function() coroutine.resume(co) end)
	for _ in w do end
end)
coroutine.resume(resumer)
r[#r + 1] = tostring(main)
local big = {}
for i = 1, 300 do big[i] = i end
local many = coroutine.wrap(function(...) local n = select('#', ...) coroutine.yield(unpack(big)) return n, coroutine.yield(unpack(big, 1, 25)) end)
r[#r + 1] = select('#', many())
r[#r + 1] = select('#', many())
r[#r + 1] = table.concat({many(unpack(big, 1, 30))}, ' ', 1, 3)
return table.concat(r, '\n'))",
	     R"(normal
true
seen | stack traceback: | [C]: in function 'resume' | s:13: in function <s:4>
resume
suspended
stack traceback: | [C]: in function 'yield' | s:10: in function <s:5>
stack traceback: | [C]: in function '(for generator)' | s:17: in function <s:4>
nil
300
25
0 1 2)"},
	};
	// a return hook sends every resume down the general path
	for (const auto& c : cases)
		ExpectTheGeneralPathsResult(c.what, c.code, c.expected, LUA_MASKRET);
}

// Results must arrive as if pcall had returned them: true first, then cut or filled up to what the
// call wants. The hook case sets hooks while a protected call is already running, so a call that
// began without a hook still has to report the return of its function and then that of pcall, in
// this order.
TEST_F(LuaInPlaceCalls, ProtectedCallsGiveWhatTheGeneralPathGives)
{
	// pcall and xpcall of a Lua function called from Lua run it in the caller's interpreter
	// loop, with pcall's frame below it, and a raise jumps back to that loop; with a call hook
	// set they go the general way, through the C function, luaD_pcall and a run of its own.
	const struct {
		// The error case counts levels through the text. depth(3) starts from "s:15: bottom", and
		// each level up puts its own ok and number in front without a position, as it raises with
		// level 0; this ends in false:3:false:2:false:1:s:15: bottom. Depth 11 does the same with
		// more calls nested than one run keeps. In the loop of 20, the six multiples of 3 raise
		// and add 100 each, and the other numbers sum to 147, which makes 747.
		const char* what;
		// xpcall hands its function no arguments: xpcall(va, print, 1, 2) gives true,0. Its
		// handler gives one result, so "second" is lost, and a handler that raises or is no
		// function turns the message into "error in error handling". A yield inside a protected
		// call has to fail even when the call runs in place, because the general path has a C
		// function there that cannot be yielded across.
		const char* code;
		// sum(30) nests protected calls and returns 30 * 31 / 2 = 465. In the coroutine case the
		// values 1, 2 and 4 add ten times themselves, while 3 raises and adds 1000, giving 1070.
		// Among the metamethods, __newindex doubles, so 4 is stored as 8 and "str" raises. Joining
		// "xx" to obj calls __concat with obj on the right, which joins nil to obj and so calls
		// itself again until the C stack is full.
		const char* expected;
	} cases[] = {
	    {"results: as many as the call wants, fewer, more, none, all of them; arguments passed on; nested and tail-called",
	     R"(local function none() end
local function one(x) return x end
local function three(a, b, c) return a, b, c end
local function va(...) return select('#', ...), ... end
local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
add(pcall(none))
add(pcall(one, 'x'))
add(pcall(three, 1, 2, 3, 4))
add(pcall(va, nil, nil))
local a = pcall(three, 1, 2, 3)
local b, c, d, e, f = pcall(three, 1, 2)
add(a, b, c, d, e, f)
add(select('#', pcall(none)), select('#', pcall(three)), (pcall(one, 5)))
local t = {pcall(three, 'p', 'q'), pcall(one, 'z')}
add(unpack(t))
pcall(one)
add(xpcall(three, print), xpcall(function() return 'a', 'b' end, print))
add(xpcall(va, print, 1, 2))
local function sum(n) if n == 0 then return 0 end local ok, s = pcall(sum, n - 1) return n + s end
add(sum(5), sum(30))
local function tail(...) return pcall(three, ...) end
add(tail(7, 8))
return table.concat(r, '\n'))",
	     R"(true
true,x
true,1,2,3
true,2,nil,nil
true,true,1,2,nil,nil
1,4,true
true,true,z
true,true,a,b
true,0
15,465
true,7,8,nil)"},
	    {"errors with every kind of value, at each level, caught at every depth of nested calls, more than a run keeps, raised again",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
local e = {}
add(pcall(function() error('lvl1') end))
add(pcall(function() error('lvl2', 2) end))
add(pcall(function() error('none', 0) end))
add(select(2, pcall(function() error(e) end)) == e)
add(pcall(function() error() end))
add(pcall(function() error(42) end))
add(pcall(function() error(false) end))
add(pcall(function() local x return x.y end))
add(pcall(function(a) return a + {} end, 1))
add(pcall(function() return #nil end))
add(pcall((function() local up = {} return function() return up.a.b end end)()))
local function depth(n) if n == 0 then error('bottom') end local ok, m = pcall(depth, n - 1) error(tostring(ok) .. ':' .. n .. ':' .. m, 0) end
add(pcall(depth, 3))
add(pcall(depth, 11))
local function safe(n) if n == 0 then error("deep") end local ok, m = pcall(safe, n - 1) return (ok and m or "caught") .. n end
add(pcall(safe, 10))
local function rethrow(n) local ok, m = pcall(error, {n = n}) error(m) end
add(select(2, pcall(rethrow, 4)).n)
local function lev() error('where', 2) end
add(pcall(function() lev() end))
add(pcall(lev))
local x = 0
for i = 1, 20 do if not pcall(function() if i % 3 == 0 then error('t') end x = x + i end) then x = x + 100 end end
add(x)
return table.concat(r, '\n'))",
	     R"(false,s:4: lvl1
false,lvl2
false,none
true
false,nil
false,s:9: 42
false,false
false,s:11: attempt to index local 'x' (a nil value)
false,s:12: attempt to perform arithmetic on a table value
false,s:13: attempt to get length of a nil value
false,s:14: attempt to index field 'a' (a nil value)
false,false:3:false:2:false:1:s:15: bottom
false,false:11:false:10:false:9:false:8:false:7:false:6:false:5:false:4:false:3:false:2:false:1:s:15: bottom
true,caught12345678910
4
false,s:23: where
false,where
747)"},
	    {"xpcall's handler: its result, an error inside it, one that is no function, the traceback it sees, nested handlers",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
add(xpcall(function() error('x') end, function(m) return 'handled ' .. m end))
add(xpcall(function() error('x') end, function(m) return m, 'second' end))
add(xpcall(function() error('x') end, function(m) error('again') end))
add(xpcall(function() error('x') end, 42))
add(xpcall(function() error({1}) end, function(m) return type(m) end))
add(xpcall(function() local t return t.x end, function(m) return (debug.traceback(m, 1):gsub('\n%s*', ' | ')) end))
add(xpcall(function() return 'fine', 2 end, error))
add(xpcall(function() local ok, m = pcall(error, 'inner') error('outer ' .. m, 0) end, function(m) return 'h:' .. m end))
add(pcall(xpcall, function() error('y') end, function(m) return 'hy ' .. m end))
add(xpcall(function() return xpcall(function() error('z') end, function(m) error('in handler') end) end, function(m) return 'outer handler ' .. tostring(m) end))
local depthSeen
add(xpcall(function() error('lv') end, function(m) depthSeen = debug.getinfo(2, 'S').what return m end), depthSeen)
return table.concat(r, '\n'))",
	     R"(false,handled s:3: x
false,s:4: x
false,error in error handling
false,error in error handling
false,table
false,s:8: attempt to index local 't' (a nil value) | stack traceback: | s:8: in function <s:8> | s:8: in function <s:8> | [C]: in function 'xpcall' | s:8: in main chunk
true,fine,2
false,h:outer inner
true,false,hy s:11: y
true,false,error in error handling
false,C)"},
	    {"calls of what is no Lua function and missing arguments: the general path's, inside protected calls made in place",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
local function one(x) return x end
add(pcall(tostring, 12))
add(pcall(error, 'c error'))
add(pcall(setmetatable({}, {__call = function(self, a) return 'called', a end}), 7))
add(pcall(nil))
add(pcall({}))
add(pcall(pcall))
add(pcall(pcall, one, 1))
add(pcall(xpcall, one))
add(pcall(xpcall))
add(pcall(pcall, error, 'e'))
add(pcall(string.rep))
add(pcall(coroutine.wrap(function(a) return a, 'w' end), 'arg'))
return table.concat(r, '\n'))",
	     R"(true,12
false,c error
true,called,7
false,attempt to call a nil value
false,attempt to call a table value
false,bad argument #1 to '?' (value expected)
true,true,1
false,bad argument #2 to '?' (value expected)
false,bad argument #2 to '?' (value expected)
true,false,e
false,bad argument #1 to '?' (string expected, got no value)
true,arg,w)"},
	    {"coroutines: yields across protected calls, protected calls inside coroutines resumed in place and around them, errors both ways",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
local co = coroutine.create(function() local ok, e = pcall(coroutine.yield, 1) return ok, e end)
add(coroutine.resume(co))
add(coroutine.resume(co, 'back'))
local co2 = coroutine.create(function(a) local ok, v = pcall(function(x) return coroutine.yield(x) end, a) return ok, v end)
add(coroutine.resume(co2, 5))
local co3 = coroutine.wrap(function() local ok, e = pcall(function() coroutine.yield('in') end) coroutine.yield(tostring(ok) .. ' ' .. e) return 'end' end)
add(co3(), co3())
local w = coroutine.wrap(function() coroutine.yield(1) error('wrapped fail') end)
add(pcall(function() return w(), w() end))
local g = coroutine.wrap(function() for i = 1, 3 do local ok, e = pcall(function() if i == 2 then error('two') end return i end) coroutine.yield(tostring(ok) .. tostring(e)) end end)
add(g(), g(), g())
add(pcall(function() local c = coroutine.create(function() error('co') end) return coroutine.resume(c) end))
local inner = coroutine.create(function(x)
	local ok, e = pcall(function() local y = coroutine.yield(x) error('after ' .. y) end)
	return 'survived', ok, e
end)
add(coroutine.resume(inner, 1))
local nested = coroutine.wrap(function()
	local ok, e = pcall(function()
		local c = coroutine.wrap(function() local ok2, e2 = pcall(error, 'deep') coroutine.yield(e2) error('c dies') end)
		local v = c()
		coroutine.yield(v)
		return c()
	end)
	coroutine.yield(tostring(ok) .. ' ' .. e)
	return 'done'
end)
add(nested(), nested())
local gen = coroutine.wrap(function() for i = 1, 4 do coroutine.yield(i) end end)
local s = 0
for v in gen do local ok, m = pcall(function() if v == 3 then error('three', 0) end return v * 10 end) s = s + (ok and m or 1000) end
add(s)
local status = {}
local me
me = coroutine.create(function() status[#status + 1] = select(2, pcall(coroutine.status, me)) status[#status + 1] = select(2, pcall(function() return coroutine.running() == me end)) end)
coroutine.resume(me)
add(unpack(status))
return table.concat(r, '\n'))",
	     R"(true,false,attempt to yield across metamethod/C-call boundary
false,cannot resume dead coroutine
true,false,attempt to yield across metamethod/C-call boundary
false attempt to yield across metamethod/C-call boundary,end
false,s:11: s:10: wrapped fail
true1,falses:12: two,true3
true,false,s:14: co
true,survived,false,attempt to yield across metamethod/C-call boundary
false attempt to yield across metamethod/C-call boundary,done
1070
running,true)"},
	    {"hooks set inside the protected function: return, line, call and count hooks at its return and after",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
local log = {}
local function note(ev, line) local info = debug.getinfo(2, 'nS') log[#log + 1] = ev .. ':' .. tostring(line or info.name) .. ':' .. info.what end
local function sets(mask, count) debug.sethook(note, mask, count) return 'set' end
add(pcall(sets, 'r'))
debug.sethook()
add(table.concat(log, ' '))
log = {}
add(pcall(sets, 'l'))
local z = 1
debug.sethook()
add(table.concat(log, ' '))
log = {}
local ok, e = pcall(function() sets('c') error('after hook') end)
debug.sethook()
add(ok, e, table.concat(log, ' '))
log = {}
add(xpcall(function() sets('', 3) local a = 1 a = a + 1 return a end, print))
debug.sethook()
add(#log)
log = {}
add(pcall(function() sets('r') return pcall(error, 'x') end))
debug.sethook()
add(table.concat(log, ' '))
return table.concat(r, '\n'))",
	     R"(true,set
return:sethook:C return:nil:Lua return:pcall:C return:select:C return:type:C return:tostring:C return:type:C return:tostring:C return:concat:C return:add:Lua
true,set
line:2:Lua line:2:Lua line:2:Lua line:11:main line:12:main
false,s:15: after hook,call:error:C call:sethook:C
true,2
47
true,false,x
return:sethook:C return:sets:Lua return:pcall:C return:nil:Lua return:pcall:C return:select:C return:type:C return:tostring:C return:type:C return:tostring:C return:type:C return:tostring:C return:concat:C return:add:Lua)"},
	    {"errors of finalizers and metamethods inside protected calls",
	     R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
collectgarbage()
local gc = newproxy(true)
getmetatable(gc).__gc = function() error('in gc') end
gc = nil
add(pcall(function() collectgarbage() return 'after' end))
local gc2 = newproxy(true)
getmetatable(gc2).__gc = function() error({'gc table'}) end
gc2 = nil
local ok, e = pcall(function() collectgarbage() return 'after2' end)
add(ok, type(e) == 'table' and e[1] or e)
local obj = setmetatable({}, {
	__index = function(t, k) error('no ' .. k) end,
	__add = function(a, b) error('cannot add', 2) end,
	__lt = function(a, b) error({lt = true}) end,
	__concat = function(a, b) return nil .. b end,
	__call = function(self, x) error('call ' .. x, 0) end,
	__newindex = function(t, k, v) rawset(t, k, v * 2) end,
})
add(pcall(function() return obj.field end))
add(pcall(function() return obj + 1 end))
add(pcall(function() return obj < obj end))
add(pcall(function() return obj .. 'x' end))
add(pcall(function() return obj(5) end))
add(pcall(function() obj.n = 'str' end))
add(pcall(function() obj.m = 4 return rawget(obj, 'm') end))
add(pcall(tostring, setmetatable({}, {__tostring = function() error('ts') end})))
add(pcall(function() return tostring(setmetatable({}, {__tostring = function() error('ts2') end})) end))
add(pcall(function() return ('x'):rep(2) .. obj end))
return table.concat(r, '\n'))",
	     R"(false,s:5: in gc
false,gc table
false,s:14: no field
false,s:22: cannot add
false,table
false,s:17: attempt to concatenate a nil value
false,call 5
false,s:19: attempt to perform arithmetic on local 'v' (a string value)
true,8
false,s:28: ts
false,s:29: ts2
false,s:17: C stack overflow)"},
	    {"what a protected call leaves above its results in the caller's registers, seen by a line hook the called function sets",
	     R"(local seen = {}
local function look()
	local t = {}
	for n = 1, 20 do
		local name, v = debug.getlocal(2, n)
		if not name then break end
		t[#t + 1] = type(v) == 'table' and 'table' or tostring(v)
	end
	seen[#seen + 1] = table.concat(t, ',')
	debug.sethook()
end
local function spy(...) debug.sethook(look, 'l') return ... end
local function fail(...) debug.sethook(look, 'l') error('f', 0) end
local x1, x2, x3 = 'x1', 'x2', 'x3'
x1 = pcall(spy, 'a', 'b', 'c')
x2 = 0
local p, q = pcall(spy)
x2 = 1
local u, v, w, z = pcall(spy, 'd', 'e')
x2 = 2
pcall(spy, 'f', 'g')
x2 = 3
x3 = select('#', pcall(spy, 'h', 'i', 'j'))
x2 = 4
local e1, e2 = pcall(fail, 1, 2, 3)
x2 = 5
x1 = pcall(fail)
x2 = 6
local m1, m2, m3 = xpcall(spy, print, 'k')
x2 = 7
local n1, n2 = xpcall(fail, function(m) return m .. '!' end)
x2 = 8
return table.concat(seen, '\n'))",
	     R"(table,<function>,<function>,<function>,true,x2,x3,true,true,a,b,c,a,b,c,table,<lightuserdata>,<function>,nil,nil
table,<function>,<function>,<function>,true,0,x3,true,nil,<function>,<function>,l,table,<lightuserdata>,<function>,table,<lightuserdata>,<function>,nil,nil
table,<function>,<function>,<function>,true,1,x3,true,nil,true,d,e,nil,d,e,l,table,<lightuserdata>,<function>,nil
table,<function>,<function>,<function>,true,2,x3,true,nil,true,d,e,nil,<function>,true,f,g,f,g,l
table,<function>,<function>,<function>,true,3,4,true,nil,true,d,e,nil,4,#,true,h,i,j,4
table,<function>,<function>,<function>,true,4,4,true,nil,true,d,e,nil,false,f,f,2,3,<function>,f
table,<function>,<function>,<function>,false,5,4,true,nil,true,d,e,nil,false,f,false,false,f,f,0
table,<function>,<function>,<function>,false,6,4,true,nil,true,d,e,nil,false,f,true,nil,nil,<function>,<function>
f,nil,nil,table)"},
	};
	// Run one after another in L, so a protected call that left the stack or call depth wrong
	// after an error would disturb the cases behind it. In the finalizer check that follows, made
	// ends at 3973 and not at 100 * 40 = 4000, because the two errors that escaped to the outer
	// pcall cut their rounds short.
	for (const auto& c : cases)
		ExpectTheGeneralPathsResult(c.what, c.code, c.expected, LUA_MASKCALL);
	// finalizers that raise, run by the collector's step at the end of the protected call (the
	// last allocation, a table's growth, checks no debt): the protected call catches them. The
	// collector's pace depends on everything allocated before, hence a state of its own.
	ExpectTheGeneralPathsResultInFreshStates("finalizers raising at the end of protected calls",
	                                         R"(local caught, escaped, made = 0, 0, 0
local function work(t) for k = 1, 65 do t[k] = k end return #t end
local function doomed() local p = newproxy(true) getmetatable(p).__gc = function() error('gc', 0) end made = made + 1 end
for round = 1, 100 do
	local ok = pcall(function()
		for i = 1, 40 do
			doomed()
			local ok2, e = pcall(work, {})
			if not ok2 then caught = caught + 1 end
		end
	end)
	if not ok then escaped = escaped + 1 end
end
return caught, escaped, made)",
	                                         "9\t2\t3973", LUA_MASKCALL);
	// rec adds 1 to its own result, so its calls are not tail calls and pile up until the Lua
	// stack is full. count reports the deepest level reached: where pcall fails, n itself is
	// returned, and each level above hands it on. That gives 199, and 198 inside a coroutine,
	// whose wrap already takes one C level. The overflows are repeated because the depth has to be
	// restored after each one; a leak would make the second number smaller.
	ExpectTheGeneralPathsResultInFreshStates(
	    "stack overflow and C stack overflow inside protected calls, twice, and how deep protected calls nest",
	    R"(local r = {}
local function add(...) local t = {...} for i = 1, select('#', ...) do t[i] = type(t[i]) == 'table' and 'table' or tostring(t[i]) end r[#r + 1] = table.concat(t, ',') end
local function rec(n) return 1 + rec(n + 1) end
for k = 1, 2 do
	local ok, e = pcall(rec, 1)
	add(ok, (e:gsub('^s:%d+: ', '')))
end
add(xpcall(function() return rec(1) end, function(m) return 'overflow ' .. (m:gsub('^.-:%d+: ', '')) end))
local function prec(n) local ok, e = pcall(prec, n + 1) if not ok then error(e, 0) end end
add(pcall(prec, 1))
local function count(n) local ok, v = pcall(count, n + 1) if ok then return v end return n end
add(count(1), count(1))
local function xcount(n) local ok, v = xpcall(function() return xcount(n + 1) end, function(m) return m end) if ok then return v end return n .. ' ' .. v end
add(xcount(1))
local co = coroutine.wrap(function() return count(1) end)
add(co())
return table.concat(r, '\n'))",
	    R"(false,stack overflow
false,stack overflow
false,overflow stack overflow
false,C stack overflow
199,199
199 C stack overflow
198)",
	    LUA_MASKCALL);
}

// Each round makes two protected calls. work raises on multiples of 7, so i % 20 fails at 0, 7 and
// 14. xpcall passes on nothing after its handler, so work gets nil for n, fails at its loop limit,
// and the handler runs work(3) in each round. A stop can thus fall in a body, in a handler or in
// the loop around them. The bound of 1e9 rounds keeps the script from ending within the budgets.
TEST_F(LuaInPlaceCalls, ProtectedCallsStopWhereTheGeneralPathStops)
{
	// a budget that runs out inside a protected call, in its handler or between calls ends the
	// same way: each protected call catches the stop, the next step outside raises it again
	const std::string code = R"(local function work(n) local s = 0 for i = 1, n do s = s + i end if n % 7 == 0 then error('seven') end return s end
local total, failed = 0, 0
for i = 1, 1e9 do
	local ok, v = pcall(work, i % 20)
	if ok then total = total + v else failed = failed + 1 end
	xpcall(work, function(m) return work(3) end, 3)
end)";
	// Budgets of different sizes put the stop at different points of a round, early and late in
	// the run.
	ExpectTheGeneralPathsStops(code, {10, 60, 333, 1000, 4321, 54321}, LUA_MASKCALL);
}

// fail is a lambda without captures, so it converts to a lua_CFunction; its return type has to be
// written out, as a body that only throws would be deduced as void. Both runs find it as a global
// of L.
TEST_F(LuaInPlaceCalls, ForeignExceptionsFailTheProtectedCall)
{
	// engine code that throws something else than a Lua error inside a protected call: the
	// call fails with no message, without running xpcall's handler, and its caller goes on
	lua_register(L, "fail", [](lua_State*) -> int { throw std::runtime_error("engine failure"); });
	// handled stays 0, since no handler runs for such an exception. i and j come from pcall(fail),
	// where the C function is called with no Lua function around it. The inner pcall of nested
	// returns false and nil as normal results, so the outer one succeeds, and the value picked
	// after its true is false.
	ExpectTheGeneralPathsResult("foreign exceptions",
	                            R"(local handled = 0
local a, b = pcall(function() fail() end)
local c, d = xpcall(function() local t = {} fail() end, function(m) handled = handled + 1 return m end)
local co = coroutine.wrap(function() local e, f = pcall(function() fail() end) coroutine.yield(e, f) return pcall(fail) end)
local g, h = co()
local i, j = co()
local nested = select(2, pcall(function() return pcall(function() fail() end) end))
return a, b, c, d, handled, g, h, i, j, nested)",
	                            "false\tnil\tfalse\tnil\t0\tfalse\tnil\tfalse\tnil\tfalse", LUA_MASKCALL);
}

// g yields numbers without end and co adds them up, so the script can end only through the budget.
// g is resumed from inside co, which the main chunk resumes, so a stop raised in g passes through
// co before the main chunk sees it.
TEST_F(LuaInPlaceCalls, ResumesStopWhereTheGeneralPathStops)
{
	// a budget that runs out in a generator, in its consumer or between them ends the same way
	const std::string code = R"(local g = coroutine.wrap(function() local i = 0 while true do i = i + 1 coroutine.yield(i) end end)
local co = coroutine.create(function() local s = 0 for v in g do s = s + v end end)
return coroutine.resume(co))";
	ExpectTheGeneralPathsStops(code, {10, 60, 333, 1000, 4321}, LUA_MASKRET);
}

// Both ways of resuming are covered: coroutine.resume turns the exception into false and nil,
// while a wrapped coroutine passes it on to the pcall around it, which gives the same two values.
// Each coroutine yields once first, so the exception comes out of a later resume and not the
// first.
TEST_F(LuaInPlaceCalls, ForeignExceptionsEndTheCoroutine)
{
	// engine code that throws something else than a Lua error, under a coroutine: it is dead
	// with no message, and its resumer goes on
	lua_register(L, "fail", [](lua_State*) -> int { throw std::runtime_error("engine failure"); });
	// The first resume of co gives true and 1, of which a[2] is shown; the second gives false and
	// nil in b.
	ExpectTheGeneralPathsResult("foreign exceptions",
	                            R"(local co = coroutine.create(function() coroutine.yield(1) fail() end)
local w = coroutine.wrap(function() coroutine.yield() fail() end)
w()
local a = {coroutine.resume(co)}
local b = {coroutine.resume(co)}
return a[2], b[1], b[2], coroutine.status(co), pcall(w))",
	                            "1\tfalse\tnil\tdead\tfalse\tnil", LUA_MASKRET);
}
