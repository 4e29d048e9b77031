-- The demo's own interface (LuaUI/main.lua), and a measurement of the frames it
-- draws. The match runs as fast as it can until as many units are alive as the
-- next count of the configuration's FrameBenchUnits ("500 2000"); then it plays
-- at the usual speed, and after a few seconds to settle each of the next
-- FrameBenchFrames drawn frames is written to the log: its wall time and what
-- the engine's profiler timers measured in it. The next count follows, and after
-- the last one "[FrameBench] done". A match that ends before a count says so.
--
-- A line is written at the update of the frame after the one it tells of: by then
-- that frame's update and drawing have ended and the simulation frames run
-- before this update are in (the main loop runs them first, then updates, draws
-- and shows the frame).
VFS.Include("LuaUI/main.lua")
local demoUpdate = Update

local FAST_SPEED = 1000
local SETTLE_SECONDS = 3
-- The timers a frame line carries; the names are the engine's own.
local TIMERS = {
	{"sim", "Sim"},
	{"update", "Update"},
	{"worldupdate", "Update::WorldDrawer"},
	{"luaupdate", "Update::EventHandler"},
	{"draw", "Draw"},
	{"screen", "Draw::Screen"},
	{"swap", "Misc::SwapBuffers"},
}

local counts = {}
for word in string.gmatch(Tarnel.GetConfigString("FrameBenchUnits", "500 2000"), "[^%s,]+") do
	counts[#counts + 1] = tonumber(word)
end
local measureFrames = Tarnel.GetConfigInt("FrameBenchFrames", 200)

local function Echo(text)
	Tarnel.Echo("[FrameBench] " .. text)
end

local function Alive()
	local alive = 0
	for _, team in ipairs(Tarnel.GetTeamList() or {}) do
		alive = alive + (Tarnel.GetTeamUnitCount(team) or 0)
	end
	return alive
end

local function Totals()
	local totals = {}
	for _, timer in ipairs(TIMERS) do
		totals[timer[1]] = Tarnel.GetProfilerTimeRecord(timer[2])
	end
	return totals
end

-- Every timer's total, by name: what a measurement's timers spent is the difference.
local function AllTotals()
	local totals = {}
	for _, name in ipairs(Tarnel.GetProfilerRecordNames() or {}) do
		totals[name] = Tarnel.GetProfilerTimeRecord(name)
	end
	return totals
end

-- "start" until the game runs, "fast" until the next count is alive, "settle"
-- while the usual speed takes hold, "measure", and "done".
local state = "start"
local target = 1
local since, last, lastTotals, startTotals, startFrame, frames

local function Speed(speed)
	Tarnel.SendCommands("setspeed " .. speed)
end

local function Finish()
	state = "done"
	Echo("done")
end

local function Measure(now)
	local totals = Totals()
	local parts = {string.format("frame units=%d whole=%.3f", Alive(), Tarnel.DiffTimers(now, last, true, true))}
	for _, timer in ipairs(TIMERS) do
		parts[#parts + 1] = string.format("%s=%.3f", timer[1], totals[timer[1]] - lastTotals[timer[1]])
	end
	Echo(table.concat(parts, " "))
	last, lastTotals = now, totals
	frames = frames + 1
	if frames < measureFrames then
		return
	end
	local seconds = Tarnel.DiffTimers(now, since, true, true) / 1000
	Echo(string.format("measured count=%d frames=%d seconds=%.3f gameframes=%d", counts[target], frames, seconds,
		Tarnel.GetGameFrame() - startFrame))
	local ends = AllTotals()
	local names = {}
	for name in pairs(ends) do
		names[#names + 1] = name
	end
	table.sort(names)
	for _, name in ipairs(names) do
		Echo(string.format("timer count=%d ms=%.3f name=%s", counts[target], ends[name] - (startTotals[name] or 0), name))
	end
	target = target + 1
	if target > #counts then
		Finish()
		return
	end
	state = "fast"
	Speed(FAST_SPEED)
end

function Update(...)
	demoUpdate(...)
	local now = Tarnel.GetTimerMicros()
	if state == "start" then
		if Tarnel.GetGameFrame() > 0 then
			-- The profiler's timers beside the two that always run; its overlay stays off.
			Tarnel.SendCommands("debug 1 0")
			if #counts == 0 then
				Finish()
				return
			end
			state = "fast"
			Speed(FAST_SPEED)
		end
	elseif state == "fast" then
		if Alive() >= counts[target] then
			state, since = "settle", now
			Speed(1)
		end
	elseif state == "settle" then
		if Tarnel.DiffTimers(now, since, true, true) >= SETTLE_SECONDS * 1000 and Tarnel.GetGameSpeed() == 1 then
			state, since, last, frames = "measure", now, now, 0
			lastTotals, startTotals, startFrame = Totals(), AllTotals(), Tarnel.GetGameFrame()
			Echo(string.format("measuring count=%d units=%d", counts[target], Alive()))
		end
	elseif state == "measure" then
		Measure(now)
	end
end

function GameOver()
	if state == "done" then
		return
	end
	for i = target, #counts do
		Echo(string.format("unreached count=%d units=%d", counts[i], Alive()))
	end
	Finish()
end
