-- The demo's own interface (LuaUI/main.lua) with WidgetFrameWidgets (20) extra
-- widgets, each drawing on every frame what a player's widget would: a panel, a
-- border, a bar graph of a history it keeps and four lines of text it formats
-- from the game's state. The match runs as fast as it can to game frame
-- WidgetFrameStart; then at the usual speed, and after a few seconds to settle
-- each of the next WidgetFrameFrames drawn frames is written to the log: the
-- interface's screen drawing and update as the engine's profiler timed them, the
-- widgets' own share of it, and the draw calls the widgets made. At the end
-- "[WidgetFrame] done".
--
-- A frame's line is written at the update of the frame after it, when its
-- drawing has ended (the main loop updates, then draws).
VFS.Include("LuaUI/main.lua")
local demoUpdate = Update
local demoDrawScreen = DrawScreen
local demoGameOver = GameOver
local demoAddConsoleLine = AddConsoleLine

local FAST_SPEED = 1000
local SETTLE_SECONDS = 3
local HISTORY = 16
local TEXT_SIZE = 11

local widgetCount = Tarnel.GetConfigInt("WidgetFrameWidgets", 20)
local startFrame = Tarnel.GetConfigInt("WidgetFrameStart", 450)
local measureFrames = Tarnel.GetConfigInt("WidgetFrameFrames", 150)

local function Echo(text)
	Tarnel.Echo("[WidgetFrame] " .. text)
end

-- the measurement's lines go to the log only: on the demo's console they would be
-- drawn too, more of them as the measurement goes on
function AddConsoleLine(message, level)
	if string.find(message, "[WidgetFrame]", 1, true) == nil then
		demoAddConsoleLine(message, level)
	end
end

-- The draw calls the widgets made since the last frame line: gl.Rect, gl.Shape,
-- gl.BeginEnd and gl.Text, counted where they are made.
local calls = 0

-- One widget: its place on the screen, its colour and what it shows.
local function NewWidget(index)
	local w = {
		name = string.format("widget %02d", index),
		column = (index - 1) % 5,
		row = math.floor((index - 1) / 5),
		hue = (index * 37 % 100) / 100,
		team = (index - 1) % 2,
		history = {},
		next = 1,
	}
	for i = 1, HISTORY do
		w.history[i] = 0
	end

	function w:Update(frame)
		local units = Tarnel.GetTeamUnitCount(self.team) or 0
		local metal = Tarnel.GetTeamResources(self.team, "metal") or 0
		self.units, self.metal = units, metal
		self.history[self.next] = (units + frame % (HISTORY + index)) % 50
		self.next = self.next % HISTORY + 1
	end

	local function Bars(x, y, width, height, history, first)
		local step = width / HISTORY
		for i = 0, HISTORY - 1 do
			local value = history[(first + i - 1) % HISTORY + 1] / 50
			local left = x + i * step
			gl.Vertex(left, y)
			gl.Vertex(left + step * 0.8, y)
			gl.Vertex(left + step * 0.8, y + height * value)
			gl.Vertex(left, y + height * value)
		end
	end

	function w:Draw(vsx, vsy, frame)
		local width, height = vsx * 0.15, vsy * 0.16
		local x = vsx * 0.02 + self.column * vsx * 0.19
		local y = vsy * 0.3 + self.row * vsy * 0.17
		gl.Color(0.1, 0.1, 0.15, 0.6)
		gl.Rect(x, y, x + width, y + height)
		gl.Shape(GL.LINE_LOOP, {
			{v = {x, y}, c = {self.hue, 0.8, 1 - self.hue, 1}},
			{v = {x + width, y}, c = {self.hue, 0.8, 1 - self.hue, 1}},
			{v = {x + width, y + height}, c = {1, 1, 1, 1}},
			{v = {x, y + height}, c = {1, 1, 1, 1}},
		})
		gl.Color(self.hue, 1 - self.hue, 0.4, 0.9)
		gl.BeginEnd(GL.QUADS, Bars, x + 4, y + 4, width - 8, height * 0.35, self.history, self.next)
		gl.Color(1, 1, 1, 1)
		local line = y + height - TEXT_SIZE - 4
		gl.Text(self.name, x + 4, line, TEXT_SIZE, "o")
		gl.Text(string.format("frame %d  %.1f s", frame, frame / 30), x + 4, line - TEXT_SIZE * 1.2, TEXT_SIZE)
		gl.Text(string.format("team %d: %d units", self.team, self.units or 0), x + 4, line - TEXT_SIZE * 2.4,
			TEXT_SIZE)
		gl.Text(string.format("metal %.0f", self.metal or 0), x + width - 4, line - TEXT_SIZE * 3.6, TEXT_SIZE, "r")
		calls = calls + 7
	end
	return w
end

local widgets = {}
for i = 1, widgetCount do
	widgets[i] = NewWidget(i)
end

-- The time the widgets' drawing took since the last frame line, ms.
local widgetMs = 0

function DrawScreen(...)
	demoDrawScreen(...)
	local started = Tarnel.GetTimerMicros()
	local vsx, vsy = Tarnel.GetViewGeometry()
	local frame = Tarnel.GetGameFrame()
	for i = 1, #widgets do
		widgets[i]:Draw(vsx, vsy, frame)
	end
	widgetMs = widgetMs + Tarnel.DiffTimers(Tarnel.GetTimerMicros(), started, true, true)
end

-- "start" until the game runs, "fast" until the start frame, "settle" while the
-- usual speed takes hold, "measure", and "done".
local state = "start"
local since, lastScreen, lastUpdate, frames, firstGameFrame

local function Speed(speed)
	Tarnel.SendCommands("setspeed " .. speed)
end

local function Timers()
	return Tarnel.GetProfilerTimeRecord("Draw::Screen::LuaUI"), Tarnel.GetProfilerTimeRecord("Update::EventHandler")
end

function Update(...)
	demoUpdate(...)
	local now = Tarnel.GetTimerMicros()
	local frame = Tarnel.GetGameFrame()
	for i = 1, #widgets do
		widgets[i]:Update(frame)
	end
	if state == "start" then
		if frame > 0 then
			-- the profiler's timers beside the two that always run; its overlay stays off
			Tarnel.SendCommands("debug 1 0")
			state = "fast"
			Speed(FAST_SPEED)
		end
	elseif state == "fast" then
		if frame >= startFrame then
			state, since = "settle", now
			Speed(1)
		end
	elseif state == "settle" then
		if Tarnel.DiffTimers(now, since, true, true) >= SETTLE_SECONDS * 1000 and Tarnel.GetGameSpeed() == 1 then
			state, since, frames, firstGameFrame = "measure", now, 0, frame
			lastScreen, lastUpdate = Timers()
			calls, widgetMs = 0, 0
			Echo(string.format("measuring widgets=%d frame=%d", #widgets, frame))
		end
	elseif state == "measure" then
		local screen, update = Timers()
		Echo(string.format("frame luaui=%.4f update=%.4f widgets=%.4f calls=%d", screen - lastScreen,
			update - lastUpdate, widgetMs, calls))
		lastScreen, lastUpdate, calls, widgetMs = screen, update, 0, 0
		frames = frames + 1
		if frames >= measureFrames then
			Echo(string.format("measured frames=%d seconds=%.3f gameframes=%d", frames,
				Tarnel.DiffTimers(now, since, true, true) / 1000, frame - firstGameFrame))
			state = "done"
			Echo("done")
		end
	end
end

function GameOver(...)
	demoGameOver(...)
	if state ~= "done" then
		state = "done"
		Echo("unfinished: the game ended")
		Echo("done")
	end
end
