-- debug.getlocal/setlocal, upvalues, environments, metatables and the registry
local function locals(level)
	local out = ""
	local i = 1
	while true do
		local name, value = debug.getlocal(level + 1, i)
		if not name then break end
		local shown = value
		if type(value) ~= "string" and type(value) ~= "number" then shown = type(value) end
		out = out .. name .. "=" .. shown .. " "
		i = i + 1
	end
	return out
end

local function f(a, b)
	local c = a .. b
	do
		local inner = "in"
		print(locals(1))
	end
	for i = 1, 1 do
		print(locals(1))
	end
	for k, v in pairs({x = "y"}) do
		print(locals(1))
	end
	print(locals(1))
end
f("p", "q")

-- setlocal changes the running function's variable
local function g()
	local v = "before"
	print(debug.setlocal(1, 1, "after"), v)
	print(debug.setlocal(1, 5, "none"))
end
g()

print(debug.getlocal(1, 100))
print(pcall(function() debug.getlocal(50, 1) end))
print(pcall(function() debug.setlocal(50, 1, 0) end))
print(pcall(function() debug.setlocal(1, 1) end))
print(pcall(function() debug.getlocal(1) end))

-- a C function's slots are temporaries
local function cview()
	return debug.getlocal(2, 1)
end
print(pcall(cview))

-- locals of a suspended coroutine
local co = coroutine.create(function(arg)
	local here = arg .. "!"
	coroutine.yield()
end)
coroutine.resume(co, "co")
print(debug.getlocal(co, 1, 1), debug.getlocal(co, 1, 2))
print(debug.setlocal(co, 1, 2, "changed"), debug.getlocal(co, 1, 2))

-- upvalues
local u1, u2 = "one", "two"
local function uses() return u1, u2 end
print(debug.getupvalue(uses, 1), debug.getupvalue(uses, 2), debug.getupvalue(uses, 3))
print(debug.setupvalue(uses, 2, "TWO"), u2, debug.setupvalue(uses, 9, 0))
print(debug.getupvalue(print, 1), select("#", debug.getupvalue(print, 1)))
print(pcall(debug.getupvalue, 1, 1))
print(pcall(function() debug.setupvalue(uses, 1) end))

-- environments
local function envf() return marker end
print(debug.getfenv(envf) == _G, debug.getfenv(1), debug.getfenv("s"))
print(debug.setfenv(envf, {marker = "set"}) == envf, envf())
print(pcall(function() debug.setfenv(1, {}) end))
print(pcall(function() debug.setfenv(envf, 1) end))
print(pcall(debug.getfenv))
local ud = io.stdout
print(debug.getfenv(ud) ~= nil, type(debug.getfenv(ud)))

-- metatables, for any type
local mt = {__index = function(_, k) return k .. "?" end}
print(debug.setmetatable(10, mt), (5).x)
print(debug.getmetatable(1) == mt, debug.getmetatable({}))
print(debug.setmetatable(10, nil), debug.getmetatable(10))
local protected = setmetatable({}, {__metatable = "locked"})
print(getmetatable(protected), type(debug.getmetatable(protected)))
print(debug.setmetatable(protected, nil), getmetatable(protected))
print(pcall(function() debug.setmetatable({}, 1) end))
print(pcall(debug.getmetatable))

print(type(debug.getregistry()), debug.getregistry() == debug.getregistry())
print(debug.getregistry()["FILE*"] == getmetatable(io.stdout))
