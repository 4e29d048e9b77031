-- The loading screen every game gets unless it brings its own LuaIntro: the game's
-- and the map's names, the load's steps as the engine reports them (the newest
-- brightest, a step that replaces the last one in its place) and the seconds the
-- load has taken, over a dark background. The engine draws it after each step, so
-- it stands still while one step runs long.
local MAX_LINES = 14
local TITLE_SIZE = 28
local LINE_SIZE = 16
local lines = {}
local started = Tarnel.GetTimer()

function LoadProgress(message, replaceLast)
	if replaceLast and #lines > 0 then
		lines[#lines] = message
	else
		lines[#lines + 1] = message
	end
	while #lines > MAX_LINES do
		table.remove(lines, 1)
	end
end

local function Title()
	local game = (Game.gameName ~= nil and Game.gameName ~= "") and Game.gameName or nil
	local map = (Game.mapName ~= nil and Game.mapName ~= "") and Game.mapName or nil
	if game and map then
		return "Loading " .. game .. " on " .. map
	end
	return "Loading " .. (game or map or "the game")
end

function DrawLoadScreen()
	local vsx, vsy = Tarnel.GetViewGeometry()
	-- the engine hands over a screen that spans 0 to 1 each way: drawn in pixels here
	gl.PushMatrix()
	gl.Scale(1 / vsx, 1 / vsy, 1)
	gl.Color(0.04, 0.06, 0.05, 1)
	gl.Rect(0, 0, vsx, vsy)
	-- a band across the middle for the text
	local x0, x1 = vsx * 0.18, vsx * 0.82
	local top = vsy * 0.72
	local bottom = top - TITLE_SIZE * 2.2 - MAX_LINES * LINE_SIZE * 1.4
	gl.Color(0.09, 0.13, 0.10, 0.92)
	gl.Rect(x0, bottom, x1, top)
	gl.Color(1, 0.92, 0.55, 1)
	gl.Text(Title(), x0 + 16, top - TITLE_SIZE * 1.3, TITLE_SIZE, "o")
	local seconds = Tarnel.DiffTimers(Tarnel.GetTimer(), started)
	gl.Color(0.75, 0.8, 0.75, 1)
	gl.Text(string.format("%.0f s", seconds), x1 - 16, bottom + LINE_SIZE * 0.6, LINE_SIZE, "or")
	local y = top - TITLE_SIZE * 2.2
	for i = #lines, 1, -1 do
		local age = #lines - i
		local shade = math.max(1 - age * 0.09, 0.35)
		gl.Color(shade, shade, shade, 1)
		gl.Text(lines[i], x0 + 16, y, LINE_SIZE, "o")
		y = y - LINE_SIZE * 1.4
	end
	gl.Color(1, 1, 1, 1)
	gl.PopMatrix()
end
