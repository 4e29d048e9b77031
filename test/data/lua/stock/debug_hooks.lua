-- debug.sethook and debug.gethook: events, masks, counts and per-thread hooks
local events = {}
local function record(event, line)
	events[#events + 1] = event .. ":" .. tostring(line)
end
local function dump()
	local s = ""
	for i = 1, #events do s = s .. events[i] .. " " end
	print(s)
	events = {}
end

local function target(x)
	local y = x + 1
	return y
end

debug.sethook(record, "l")
target(1)
debug.sethook()
dump()

debug.sethook(record, "cr")
target(2)
debug.sethook()
dump()

local function tailer() return target(3) end
debug.sethook(record, "r")
tailer()
debug.sethook()
dump()

local count = 0
debug.sethook(function(e) count = count + 1 end, "", 1)
for i = 1, 10 do local z = i end
debug.sethook()
print(count > 10, count < 200)

print(debug.gethook())
debug.sethook(record, "crl", 7)
local h, mask, n = debug.gethook()
debug.sethook()
print(h == record, mask, n)
debug.sethook(record, "", 0)
print(select(2, debug.gethook()), select(3, debug.gethook()))
debug.sethook()
debug.sethook(record, "c", 3)
h, mask, n = debug.gethook()
debug.sethook(nil)
print(h == record, mask, n)
print(pcall(debug.sethook, 1, "c"))
print(pcall(debug.sethook, record))

-- a hook that inspects the running function
local names = {}
debug.sethook(function(e)
	local info = debug.getinfo(2, "nS")
	if info.what == "Lua" and info.name then names[#names + 1] = e .. " " .. info.name end
end, "c")
target(4)
debug.sethook()
print(names[1], #names)

-- hooks are per thread
events = {}
local co = coroutine.create(function()
	local a = 1
	coroutine.yield()
	local b = 2
	return a + b
end)
debug.sethook(co, record, "l")
print(debug.gethook() == nil, debug.gethook(co) == record)
coroutine.resume(co)
coroutine.resume(co)
dump()
debug.sethook(co)
print(debug.gethook(co))

-- errors inside hooks propagate
debug.sethook(function(e, line)
	if debug.getinfo(2, "S").linedefined == 13 then error("from hook at " .. line) end
end, "l")
local ok, msg = pcall(target, 5)
debug.sethook()
print(ok, msg)
