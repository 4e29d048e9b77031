-- A left click on the minimap moves the camera there, and a left drag keeps it
-- following the pointer, as players of this kind of game expect; the engine's
-- minimap would start a unit selection instead. A left press with a command armed
-- (a building being placed, a move order) and every other button stay the
-- minimap's: the right button orders there, the middle one moves the camera too.
local minimap = {}

local LEFT = 1
local dragging = false

-- The world point under a pixel of the minimap (rows upward), clamped onto the map.
local function WorldPoint(x, y)
	local px, py, sx, sy = Tarnel.GetMiniMapGeometry()
	local fx = math.min(math.max((x - px) / math.max(sx, 1), 0), 1)
	local fz = math.min(math.max(1 - (y - py) / math.max(sy, 1), 0), 1)
	local wx, wz = fx * Game.mapSizeX, fz * Game.mapSizeZ
	return wx, Tarnel.GetGroundHeight(wx, wz), wz
end

local function LookAt(x, y)
	local wx, wy, wz = WorldPoint(x, y)
	Tarnel.SetCameraTarget(wx, wy, wz, 0)
end

local function Armed()
	if Tarnel.GetActiveCommand == nil then
		return false
	end
	local index = Tarnel.GetActiveCommand()
	return index ~= nil and index ~= 0
end

function minimap.MousePress(x, y, button)
	if button ~= LEFT or Tarnel.IsAboveMiniMap == nil or not Tarnel.IsAboveMiniMap(x, y) then
		return false
	end
	local _, _, _, _, minimized, maximized = Tarnel.GetMiniMapGeometry()
	if minimized or maximized or Armed() then
		return false
	end
	LookAt(x, y)
	dragging = true
	Tarnel.Echo("[Demo] minimap click moved the camera")
	return true
end

function minimap.MouseMove(x, y)
	if dragging then
		LookAt(x, y)
	end
end

function minimap.MouseRelease()
	dragging = false
end

return minimap
