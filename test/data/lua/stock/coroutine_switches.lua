-- Switches between coroutines through every way in and out: resume and wrap,
-- from a call and from a generic for, yields of no, one and many values, the
-- body's return, errors raised in the body (by error, by the runtime, with a
-- table), resumes that are refused, yields that are refused, nested coroutines,
-- and what the debug library sees of a thread on either side of a switch.

local function show(...)
	local parts = {}
	for i = 1, select("#", ...) do
		parts[#parts + 1] = tostring((select(i, ...)))
	end
	print(table.concat(parts, " "))
end

-- values each way, and the body's return after the last yield
local co = coroutine.create(function(a, b)
	show("started", a, b)
	local c, d, e = coroutine.yield()
	show("got", c, d, e)
	local f = coroutine.yield(1, nil, 3)
	show("got", f)
	return "done", f
end)
show(coroutine.resume(co, "x", "y"))
show(coroutine.status(co))
show(coroutine.resume(co, 10, 20, 30))
show(coroutine.resume(co))
show(coroutine.status(co))
show(coroutine.resume(co))

-- many values through one switch
local many = coroutine.wrap(function(...)
	local got = {...}
	while true do
		got = {coroutine.yield(unpack(got))}
	end
end)
show(select("#", many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20)))
show(many())
show(many(nil, nil))
show(select("#", many(nil, nil)))

-- a generator read by a generic for, its value used by the next instruction
local function range(n, step)
	return coroutine.wrap(function()
		for i = 1, n, step do
			coroutine.yield(i, i * i)
		end
	end)
end
local sum = 0
for i, sq in range(20, 3) do
	sum = sum + i + sq
end
show("sum", sum)

-- a chain of generators, each resuming the one below
local function filter(gen, m)
	return coroutine.wrap(function()
		for v in gen do
			if v % m ~= 0 then
				coroutine.yield(v)
			end
		end
	end)
end
local seen = {}
for v in filter(filter(range(40, 1), 2), 3) do
	seen[#seen + 1] = v
end
show(table.concat(seen, ","))

-- errors in the body: the coroutine is dead and says why
local cases = {
	{"error with a string", function() coroutine.yield(1) error("boom") end},
	{"error with a level", function() coroutine.yield(1) error("deep", 2) end},
	{"error with a table", function() coroutine.yield(1) error({code = 7}) end},
	{"runtime error", function() coroutine.yield(1) local t = nil; return t.field end},
	{"arithmetic on nil", function() coroutine.yield(1) return 1 + nil end},
	{"error before any yield", function() error("at once") end},
	{"error with nil", function() coroutine.yield(1) error(nil) end},
}
for _, case in ipairs(cases) do
	local c = coroutine.create(case[2])
	local first = {coroutine.resume(c)}
	local ok, err = coroutine.resume(c)
	if type(err) == "table" then
		err = "table code " .. tostring(err.code)
	end
	show(case[1], first[1], first[2], ok, err, coroutine.status(c), coroutine.resume(c))
end

-- the same through wrap: the error goes on in the caller, with the caller's position for a string
for _, case in ipairs(cases) do
	local w = coroutine.wrap(case[2])
	local ok, err = pcall(function()
		local v = w()
		return w()
	end)
	if type(err) == "table" then
		err = "table code " .. tostring(err.code)
	end
	show("wrap", case[1], ok, err)
end

-- an error caught inside the body does not end it
local guarded = coroutine.wrap(function()
	for i = 1, 3 do
		local ok, err = pcall(function()
			if i == 2 then
				error("caught " .. i)
			end
			return i
		end)
		coroutine.yield(ok, err)
	end
	return "end"
end)
show(guarded())
show(guarded())
show(guarded())
show(guarded())
show(pcall(guarded))

-- refused resumes and yields
show(coroutine.resume(coroutine.create(function() end)))
local self
self = coroutine.create(function()
	show("inside", coroutine.status(self), coroutine.resume(self))
	coroutine.yield()
end)
coroutine.resume(self)
show(coroutine.status(self))
local outer
outer = coroutine.create(function()
	local inner = coroutine.create(function()
		show("outer seen from inner", coroutine.status(outer), coroutine.resume(outer))
		coroutine.yield("inner")
	end)
	show(coroutine.resume(inner))
	coroutine.yield("outer")
end)
show(coroutine.resume(outer))
show(pcall(coroutine.yield, 1))
show(coroutine.resume(coroutine.create(function()
	local ok, err = pcall(coroutine.yield, "across pcall")
	show("after", ok, err)
	return "body returned"
end)))
show(coroutine.resume(coroutine.create(function()
	local t = setmetatable({}, {__index = function(_, k)
		return coroutine.yield(k)
	end})
	return t.key
end)))
show(coroutine.resume(coroutine.create(function()
	return table.sort({3, 2, 1}, function(a, b)
		coroutine.yield()
		return a < b
	end)
end)))
show(pcall(coroutine.resume, 42))
show(pcall(coroutine.wrap, print))
show(pcall(coroutine.create, print))

-- a dead wrap
local once = coroutine.wrap(function() return 1 end)
show(once())
show(pcall(once))

-- the running coroutine, and the main thread
show(coroutine.running())
local ran = coroutine.create(function()
	return coroutine.running() ~= nil, type(coroutine.running())
end)
show(coroutine.resume(ran))

-- what the debug library sees of a suspended thread
local deep = coroutine.create(function(n)
	local function down(k)
		if k == 0 then
			return coroutine.yield("bottom")
		end
		return (down(k - 1)) + 1
	end
	return down(n)
end)
show(coroutine.resume(deep, 3))
local levels = 0
while debug.getinfo(deep, levels, "l") do
	levels = levels + 1
end
show("levels", levels, debug.getinfo(deep, 1, "S").what, debug.getinfo(deep, 1, "l").currentline)
local name, value = debug.getlocal(deep, 1, 1)
show("local", name, value)
show(coroutine.resume(deep, 100))
show(coroutine.status(deep))

-- many coroutines alive at once, switched in turns
local workers = {}
for w = 1, 10 do
	workers[w] = coroutine.create(function()
		local total = 0
		for i = 1, w do
			total = total + i
			coroutine.yield(total)
		end
		return "worker " .. w .. " " .. total
	end)
end
local results = {}
local alive = #workers
while alive > 0 do
	alive = 0
	for w = 1, #workers do
		if coroutine.status(workers[w]) ~= "dead" then
			local ok, v = coroutine.resume(workers[w])
			if coroutine.status(workers[w]) == "dead" then
				results[#results + 1] = v
			else
				alive = alive + 1
			end
		end
	end
end
show(table.concat(results, "; "))

-- a coroutine's stack growing while it is switched in and out
local grow = coroutine.wrap(function()
	local function rec(n)
		if n == 0 then
			coroutine.yield("deep")
			return 0
		end
		return rec(n - 1) + 1
	end
	while true do
		coroutine.yield(rec(300))
	end
end)
show(grow(), grow(), grow())

-- resumes nested deeper than the C stack allows
local function nest(n)
	if n == 0 then
		return "bottom"
	end
	local c = coroutine.create(nest)
	local ok, v = coroutine.resume(c, n - 1)
	if not ok then
		return "failed: " .. tostring(v)
	end
	return v
end
show(nest(50))
show(nest(250))
