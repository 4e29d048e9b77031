// Calls made without the general path's steps: tail calls set up over their caller's frame,
// resumes that run the coroutine in the resumer's interpreter loop. Each must give what the
// general path gives: the same results, errors, frames the debug library sees, and step charges.
#include "LuaTestUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {
/// A call hook that does nothing: while it is set, every call takes the general path.
void NoHook(lua_State*, lua_Debug*) {}

const char* Stop(lua_State*)
{
	return "out of steps";
}

class LuaInPlaceCalls : public testing::Test {
protected:
	LuaInPlaceCalls()
	{
		for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_debug}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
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
		lua_sethook(L, NoHook, mask, 0);
		long long generalSteps = 0;
		EXPECT_EQ(Run(code, generalSteps), expected);
		lua_sethook(L, nullptr, 0, 0);
		EXPECT_EQ(steps, generalSteps) << "the same step charges";
	}

	std::string Run(const std::string& code, long long& steps, long long budget = 1000000000)
	{
		lua_setstepbudget(L, budget, Stop);
		int status = luaL_loadbuffer(L, code.data(), code.size(), "=s");
		if (status == 0)
			status = lua_pcall(L, 0, LUA_MULTRET, 0);
		steps = budget - lua_getstepbudget(L);
		lua_setstepbudget(L, 0, nullptr);
		std::string out = (status == 0) ? "" : "error: ";
		const int n = lua_gettop(L);
		for (int i = 1; i <= n; i++) {
			lua_getglobal(L, "tostring");
			lua_pushvalue(L, i);
			lua_call(L, 1, 1);
			if (i > 1)
				out += "\t";
			out += lua_tostring(L, -1);
			lua_pop(L, 1);
		}
		lua_settop(L, 0);
		return out;
	}

	CTestLuaState L;
};
} // namespace

TEST_F(LuaInPlaceCalls, EachCallGivesWhatTheGeneralPathGives)
{
	const struct {
		const char* what;
		const char* code;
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


TEST_F(LuaInPlaceCalls, ResumesGiveWhatTheGeneralPathGives)
{
	// A resume from Lua of a coroutine suspended in coroutine.yield or not started runs it in
	// the resumer's interpreter loop, the arguments straight in the yield's results, until it
	// yields, returns or raises; with a return hook set it goes the general way, through
	// lua_resume, the coroutine's top and the yield's return.
	const struct {
		const char* what;
		const char* code;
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

TEST_F(LuaInPlaceCalls, ResumesStopWhereTheGeneralPathStops)
{
	// a budget that runs out in a generator, in its consumer or between them ends the same way
	const std::string code = R"(local g = coroutine.wrap(function() local i = 0 while true do i = i + 1 coroutine.yield(i) end end)
local co = coroutine.create(function() local s = 0 for v in g do s = s + v end end)
return coroutine.resume(co))";
	for (const long long budget : {10LL, 60LL, 333LL, 1000LL, 4321LL}) {
		SCOPED_TRACE(budget);
		long long steps = 0;
		const std::string plain = Run(code, steps, budget);
		lua_sethook(L, NoHook, LUA_MASKRET, 0);
		long long generalSteps = 0;
		const std::string general = Run(code, generalSteps, budget);
		lua_sethook(L, nullptr, 0, 0);
		EXPECT_EQ(plain, general);
		EXPECT_EQ(steps, generalSteps);
		EXPECT_NE(plain.find("out of steps"), std::string::npos) << plain;
	}
}

TEST_F(LuaInPlaceCalls, ForeignExceptionsEndTheCoroutine)
{
	// engine code that throws something else than a Lua error, under a coroutine: it is dead
	// with no message, and its resumer goes on
	lua_register(L, "fail", [](lua_State*) -> int { throw std::runtime_error("engine failure"); });
	ExpectTheGeneralPathsResult("foreign exceptions",
	                            R"(local co = coroutine.create(function() coroutine.yield(1) fail() end)
local w = coroutine.wrap(function() coroutine.yield() fail() end)
w()
local a = {coroutine.resume(co)}
local b = {coroutine.resume(co)}
return a[2], b[1], b[2], coroutine.status(co), pcall(w))",
	                            "1\tfalse\tnil\tdead\tfalse\tnil", LUA_MASKRET);
}
