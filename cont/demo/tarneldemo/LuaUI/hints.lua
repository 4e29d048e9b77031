-- The first minute's hints for a person who plays: how to select, build and
-- order, in a panel low on the right of the view that a click on it closes and that
-- closes by itself after a minute of game time. A spectator (a match watched
-- with `run.sh --window`) and the headless program see none.
local hints = {}

local LINES = {
	"How to play",
	"Left click a unit to select it, or drag a box round several.",
	"With the commander selected, the build menu on the left shows",
	"what it builds: click the energy plant, then the ground.",
	"Extractors go on the dark metal spots; a factory builds fighters.",
	"Right click the ground to move there, an enemy to attack it.",
	"Select a factory and click a unit's picture to build it.",
	"(click here to close)",
}
local SIZE = 15
local TITLE_SIZE = 18
local PADDING = 10
local SHOWN_FRAMES = 60 * Game.gameSpeed

local closed = false

function hints.Enable(enabled)
	closed = not enabled
end

-- The panel's corners, bottom left and top right, in the view's pixels (rows upward).
local function Box()
	local vsx, vsy = Tarnel.GetViewGeometry()
	local widest = gl.GetTextWidth(LINES[1]) * TITLE_SIZE
	for i = 2, #LINES do
		widest = math.max(widest, gl.GetTextWidth(LINES[i]) * SIZE)
	end
	local width = widest + 2 * PADDING
	local height = TITLE_SIZE * 1.4 + (#LINES - 1) * SIZE * 1.35 + 2 * PADDING
	-- low on the right: clear of the commander the camera opens over, the console
	-- and the menu, above the players' list
	local x1, y0 = vsx - 12, vsy * 0.12
	return x1 - width, y0, x1, y0 + height
end

function hints.Shown()
	if closed then
		return false
	end
	-- the headless program has no view to draw in, a spectator nothing to build
	if Tarnel.GetViewGeometry == nil or Tarnel.GetSpectatingState == nil or Tarnel.GetSpectatingState() then
		closed = true
		return false
	end
	if Tarnel.GetGameFrame() >= SHOWN_FRAMES then
		closed = true
		Tarnel.Echo("[Demo] hints closed after the first minute")
		return false
	end
	return true
end

local function Inside(x, y)
	local x0, y0, x1, y1 = Box()
	return x >= x0 and x <= x1 and y >= y0 and y <= y1
end

function hints.Draw()
	if not hints.Shown() then
		return
	end
	local x0, y0, x1, y1 = Box()
	gl.Color(0.05, 0.08, 0.05, 0.78)
	gl.Rect(x0, y0, x1, y1)
	gl.Color(1, 0.92, 0.55, 1)
	local y = y1 - PADDING - TITLE_SIZE
	gl.Text(LINES[1], x0 + PADDING, y, TITLE_SIZE, "o")
	gl.Color(1, 1, 1, 1)
	y = y - TITLE_SIZE * 0.4
	for i = 2, #LINES do
		y = y - SIZE * 1.35
		gl.Text(LINES[i], x0 + PADDING, y, SIZE, "o")
	end
end

-- The panel's middle in pixels from the view's top left while it is shown, or nil:
-- for an interface that tells a test where to click.
function hints.Centre()
	if not hints.Shown() then
		return nil
	end
	local x0, y0, x1, y1 = Box()
	local _, vsy = Tarnel.GetViewGeometry()
	return math.floor((x0 + x1) / 2 + 0.5), math.floor(vsy - (y0 + y1) / 2 + 0.5)
end

function hints.IsAbove(x, y)
	return hints.Shown() and Inside(x, y)
end

-- A press on the panel closes it and goes no further: no order, no selection box.
function hints.MousePress(x, y)
	if not hints.Shown() or not Inside(x, y) then
		return false
	end
	closed = true
	Tarnel.Echo("[Demo] hints closed by a click")
	return true
end

return hints
