// A game script whose state exercises what saved games must keep: tables,
// closures sharing closed upvalues, suspended coroutines with open upvalues,
// metatables, tables keyed by tables, an empty and a weak table. Its
// Continue() runs on and reports what it sees as one text. Shared by the
// state tests, the load fuzz program, its seed writer and the benchmark.
#pragma once

#include "lib/lua/include/lua.h"

#include <string>

inline constexpr const char* SavedStateScript = R"LUA(
local log = {}
local function out(...)
	for i = 1, select('#', ...) do log[#log + 1] = tostring((select(i, ...))) end
end
local function counter()
	local n = 0
	return function() n = n + 1 return n end, function() return n end
end
inc, get = counter()
inc() inc()
Vec = setmetatable({}, {__call = function(cls, x, y) return setmetatable({x = x, y = y}, cls) end})
Vec.__index = Vec
Vec.__add = function(a, b) return Vec(a.x + b.x, a.y + b.y) end
function Vec:len2() return self.x * self.x + self.y * self.y end
v = Vec(1, 2) + Vec(3, 4)
gen = coroutine.create(function(a)
	local acc = a
	peek = function() return acc end
	while true do
		local d = coroutine.yield(acc)
		acc = acc + d
	end
end)
coroutine.resume(gen, 10)
squares = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i * i) end return "done" end)
squares()
keyA, keyB = {}, {}
byTable = {[keyA] = "a", [keyB] = "b", [inc] = "f", [gen] = "co"}
big = {}
for i = 1, 100 do big[i] = i * 0.5 end
for i = 1, 50 do big["k" .. i] = i end
empty = {}
weak = setmetatable({}, {__mode = "k"})
weak[keyA] = true
function Continue()
	out(inc(), get(), v.x, v.y, v:len2())
	out(select(2, coroutine.resume(gen, 5)), peek())
	out(select(2, coroutine.resume(gen, 1)), peek())
	out(squares(), squares())
	out(byTable[keyA], byTable[keyB], byTable[inc], byTable[gen], byTable[{}])
	byTable[{}] = 1
	local n = 0
	for _ in pairs(byTable) do n = n + 1 end
	local s = 0
	for i = 1, #big do s = s + big[i] end
	out(n, s, big.k7, #big, next(empty), weak[keyA], rawequal(keyA, next(weak)))
	out(string.format("%5.2f|%s", 3.14159, string.rep("ab", 3)), coroutine.status(gen))
	collectgarbage("collect")
	return table.concat(log, ",")
end
)LUA";

/// Calls the script's Continue() in L; its text, or "error: " and the message.
inline std::string RunContinue(lua_State* L)
{
	lua_getglobal(L, "Continue");
	if (lua_pcall(L, 0, 1, 0) != 0) {
		std::string message = "error: ";
		message += lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
		lua_pop(L, 1);
		return message;
	}
	std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
	lua_pop(L, 1);
	return text;
}
