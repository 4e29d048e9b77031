-- debug.getinfo on levels, functions and names; debug.traceback
local function show(t, keys)
	local line = ""
	for _, k in ipairs(keys) do
		line = line .. k .. "=" .. tostring(t[k]) .. " "
	end
	print(line)
end

local S = {"what", "source", "short_src", "linedefined", "lastlinedefined"}
local function f(a, b)
	local x = a + b
	return x
end
show(debug.getinfo(f, "S"), S)
show(debug.getinfo(print, "S"), S)
show(debug.getinfo(1, "Sl"), {"what", "currentline", "linedefined"})
print(debug.getinfo(f, "u").nups, debug.getinfo(show, "u").nups)
print(debug.getinfo(f, "f").func == f, debug.getinfo(1, "f").func ~= nil)
print(debug.getinfo(100), debug.getinfo(100, "S"))

local lines = debug.getinfo(f, "L").activelines
local sorted = {}
for l in pairs(lines) do sorted[#sorted + 1] = l end
print(#sorted, lines[12], lines[13], lines[11], lines[10])
print(debug.getinfo(print, "L").activelines)

-- names of called functions as the caller sees them
local function name(i) return tostring(i.name) .. "/" .. i.namewhat end
function global_who() local i = debug.getinfo(1, "n") return name(i) end
local function local_who() local i = debug.getinfo(1, "n") return name(i) end
local obj = {}
function obj.field() local i = debug.getinfo(1, "n") return name(i) end
function obj:method() local i = debug.getinfo(1, "n") return name(i) end
local up = local_who
local function viaup() local r = up() return r end
local r1, r2, r3, r4, r5 = global_who(), local_who(), obj.field(), obj:method(), viaup()
print(r1, r2, r3, r4, r5)
print((function() return name(debug.getinfo(1, "n")) end)())
print(pcall(function() local r = debug.getinfo(1, "n") return name(r) end))

-- errors
print(pcall(function() debug.getinfo("x") end))
print(pcall(function() debug.getinfo(1, "q") end))
print(pcall(function() debug.getinfo({}) end))
print(pcall(debug.getinfo))

-- the thread form
local co = coroutine.create(function(x)
	local inside = x
	coroutine.yield(inside)
end)
coroutine.resume(co, 5)
show(debug.getinfo(co, 1, "Sl"), {"what", "currentline", "linedefined"})
print(debug.getinfo(co, 0, "n").name, debug.getinfo(co, 5))

-- tail calls are lost levels
local function tail() return debug.getinfo(2, "S").what end
local function caller() return tail() end
print(caller())

-- tracebacks, taken inside coroutines so that the bottom of the stack is Lua code
local function inco(f, ...)
	local co = coroutine.create(f)
	local ok, text = coroutine.resume(co, ...)
	print(text)
end
local function lvl3() return debug.traceback("msg") end
local function lvl2() return lvl3() .. "" end
local function lvl1() return lvl2() .. "" end
inco(lvl1)
inco(function() return debug.traceback() end)
inco(function() return (debug.traceback("at two", 2)) end)
inco(function() return debug.traceback("at zero", 0) end)
inco(function() return debug.traceback("far", 50) end)
inco(function() return (debug.traceback(nil) == nil) end)
inco(function() return debug.traceback(12) .. "" end)
local t = {}
print(debug.traceback(t) == t)
print(debug.traceback(co))
print(debug.traceback(co, "co msg", 1))
print(debug.traceback(co, nil, 1))
local function deep(n)
	if n == 0 then return debug.traceback("deep") end
	return (deep(n - 1))
end
inco(deep, 30)
inco(deep, 20)
inco(deep, 10)
local function tailing(n)
	if n == 0 then return debug.traceback("tails") end
	return tailing(n - 1)
end
inco(tailing, 3)
