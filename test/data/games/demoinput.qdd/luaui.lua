-- The demo's own interface (LuaUI/main.lua), and a report to the log of what a
-- script that plays through the mouse and keyboard needs to see: where on the
-- screen the local team's commander, factory and raiders stand, the command
-- menu's buttons of the orders it gives, a clear factory site and the points it
-- orders a move and an attack to, with what is selected and which command is
-- armed, where an energy plant and an extractor go and how far each is built,
-- where the first minute's hints are while they show, the camera's focus and mode, the map's overlay, whether the interface is
-- hidden, the commander's queue and the tooltip, and what the default key
-- bindings change besides: the game's speed and pause, the build facing and
-- spacing, the command menu's page, the input line, the interface's opacity, the
-- commander's group and the last command it was given, and each key's press and
-- release. The bindings themselves are written once at the start, as the program
-- holds them. Screen points are pixels from the window's top left; the points' map
-- positions come with them ("siteAt=x,z"). A line is written whenever it
-- differs from the last one; the orders that reach the team's units are written
-- too, each once, so that a replay's playback shows them as the match had them.
VFS.Include("LuaUI/main.lua")
local demoUpdate = Update

-- The command menu's layout as the base content's ctrlpanel.txt gives it: columns
-- and rows of icons of one size, each with a border, in a frame from the left edge,
-- the last two slots of a page kept for the page buttons; all in shares of the view.
local ICON_COLUMNS, ICON_ROWS = 2, 7
local MENU_X, MENU_Y = 0.0, 0.235
local ICON_SIZE, ICON_BORDER, FRAME_BORDER = 0.06, 0.003, 0.003
local ICONS_PER_PAGE = ICON_COLUMNS * ICON_ROWS - 2

local myTeam = Tarnel.GetMyTeamID()
local sx, sz, ex, ez

local function Towards(distance, across)
	local dx, dz = ex - sx, ez - sz
	local length = math.sqrt(dx * dx + dz * dz)
	dx, dz = dx / length, dz / length
	return sx + dx * distance - dz * (across or 0), sz + dz * distance + dx * (across or 0)
end

-- The factory and raider of the team's own side (a unit's name starts with its side's).
local _, _, _, _, mySide = Tarnel.GetTeamInfo(myTeam)
mySide = string.lower(mySide or "")
local factoryDef, raiderDef, energyDef, extractorDef
for id, def in pairs(UnitDefs) do
	local side = UnitDefs[id].name:match("^(%a+)_")
	if side == mySide and def.customParams.role == "factory" then
		factoryDef = id
	elseif side == mySide and def.customParams.role == "raider" then
		raiderDef = id
	elseif side == mySide and def.customParams.role == "energy" then
		energyDef = id
	elseif side == mySide and def.customParams.role == "extractor" then
		extractorDef = id
	end
end
local mapInfo = VFS.Include("mapinfo.lua", nil, VFS.MAP)
local metalSpots = (mapInfo.custom and mapInfo.custom.metalspots) or {}

-- Where the team starts and the enemy: known once the game has started.
local points

local function Points()
	sx, _, sz = Tarnel.GetTeamStartPosition(myTeam)
	if sx == nil then
		return nil
	end
	-- the other start lies across the map's middle (a player may not read it)
	ex, ez = Game.mapSizeX - sx, Game.mapSizeZ - sz
	-- the metal spot nearest to the start, for an extractor
	local spot, best
	for _, s in ipairs(metalSpots) do
		local d = (s.x - sx) ^ 2 + (s.z - sz) ^ 2
		if best == nil or d < best then
			spot, best = {s.x, s.z}, d
		end
	end
	-- "clear" lies to the side of the start, in the opening view and away from where the
	-- commander walks to build: a right click there meets bare ground
	return {site = {Towards(200, 70)}, move = {Towards(430, 0)}, attack = {Towards(640, 0)},
		energySite = {Towards(-110, 90)}, spot = spot, clear = {Towards(0, -250)}}
end

local function Screen(x, y, z)
	local _, vsy = Tarnel.GetViewGeometry()
	local px, py = Tarnel.WorldToScreenCoords(x, y, z)
	return string.format("%d,%d", math.floor(px + 0.5), math.floor(vsy - py + 0.5))
end

local function Ground(point)
	return Screen(point[1], Tarnel.GetGroundHeight(point[1], point[2]), point[2])
end

-- The centre of the icon of the menu's command with this id, if it is on the page shown.
local function Icon(commandID)
	local vsx, vsy = Tarnel.GetViewGeometry()
	local shown = 0
	for _, desc in ipairs(Tarnel.GetActiveCmdDescs() or {}) do
		if not desc.hidden then
			if desc.id == commandID then
				local page = math.floor(shown / ICONS_PER_PAGE)
				local activePage = Tarnel.GetActivePage()
				if page ~= activePage then
					return nil
				end
				local slot = shown % ICONS_PER_PAGE
				local col, row = slot % ICON_COLUMNS, math.floor(slot / ICON_COLUMNS)
				local step = ICON_SIZE + 2 * ICON_BORDER
				local top = MENU_Y + 2 * FRAME_BORDER + ICON_ROWS * step
				local x = MENU_X + FRAME_BORDER + ICON_BORDER + ICON_SIZE / 2 + col * step
				local y = top - (FRAME_BORDER + ICON_BORDER + ICON_SIZE / 2 + row * step)
				return string.format("%d,%d", math.floor(x * vsx + 0.5), math.floor((1 - y) * vsy + 0.5))
			end
			shown = shown + 1
		end
	end
	return nil
end

local last = ""
local bindingsWritten = false
-- the last command the commander was given, of any kind (instant ones too)
local commanderCmd

-- The program's key bindings, one line each: what the key test presses.
local function WriteBindings()
	for _, action in ipairs(Tarnel.GetKeyBindings() or {}) do
		local extra = (action.extra or ""):gsub("^%s+", "")
		Tarnel.Echo(string.format("[DemoInputBinding] %s %s%s", action.boundWith, action.command,
			extra ~= "" and (" " .. extra) or ""))
	end
	Tarnel.Echo("[DemoInputBinding] end")
end

local function Report()
	if not bindingsWritten then
		bindingsWritten = true
		WriteBindings()
	end
	points = points or (Tarnel.GetGameFrame() > 0 and Points())
	if not points then
		return
	end
	local parts = {"frame=" .. Tarnel.GetGameFrame()}
	local raiders = {}
	for _, unitID in ipairs(Tarnel.GetTeamUnits(myTeam) or {}) do
		local role = UnitDefs[Tarnel.GetUnitDefID(unitID)].customParams.role
		-- the middle, which a selection box must hold (or leave out) to take a unit
		local _, _, _, x, y, z = Tarnel.GetUnitPosition(unitID, true)
		local _, _, _, _, built = Tarnel.GetUnitHealth(unitID)
		if role == "commander" then
			parts[#parts + 1] = "commander=" .. Screen(x, y, z)
		elseif role == "factory" then
			parts[#parts + 1] = string.format("factory=%s built=%.2f", Screen(x, y, z), built or 0)
		elseif (role == "energy" or role == "extractor") then
			parts[#parts + 1] = string.format("%s=%.2f", role, built or 0)
		elseif role == "raider" and (built or 0) >= 1 then
			raiders[#raiders + 1] = {Tarnel.WorldToScreenCoords(x, y, z)}
		end
	end
	if #raiders > 0 then
		local _, vsy = Tarnel.GetViewGeometry()
		local x0, y0, x1, y1 = math.huge, math.huge, -math.huge, -math.huge
		for _, p in ipairs(raiders) do
			x0, x1 = math.min(x0, p[1]), math.max(x1, p[1])
			y0, y1 = math.min(y0, vsy - p[2]), math.max(y1, vsy - p[2])
		end
		parts[#parts + 1] = string.format("raiders=%d box=%d,%d,%d,%d", #raiders, x0, y0, x1, y1)
		local each = {}
		for i, p in ipairs(raiders) do
			each[i] = string.format("%d,%d", p[1], vsy - p[2])
		end
		parts[#parts + 1] = "each=" .. table.concat(each, ";")
	end
	for _, name in ipairs({"site", "move", "attack", "energySite", "spot", "clear"}) do
		if points[name] then
			parts[#parts + 1] = name .. "=" .. Ground(points[name])
			parts[#parts + 1] = string.format("%sAt=%d,%d", name, points[name][1], points[name][2])
		end
	end
	-- the camera's focus and distance, and the commander's queue: what the keys and
	-- the clicks of the key test (test/Game/play-keys.py) change
	local cam = Tarnel.GetCameraState()
	if cam.px then
		local vsx, vsy = Tarnel.GetViewGeometry()
		parts[#parts + 1] = string.format("cam=%.0f,%.0f dist=%.0f view=%d,%d camMode=%s", cam.px, cam.pz,
			cam.dist or cam.height or 0, vsx, vsy, tostring(cam.mode))
		-- the orbiting camera's pitch and heading, which the tilt and rotate keys turn
		if cam.rx and cam.ry then
			parts[#parts + 1] = string.format("rx=%.2f ry=%.2f", cam.rx, cam.ry)
		end
	end
	parts[#parts + 1] = "drawMode=" .. tostring(Tarnel.GetMapDrawMode())
	-- whether the ground drawer shades the map with its shaders, which a console switch turns
	local _, advShading = Tarnel.HaveAdvShading()
	parts[#parts + 1] = "advShading=" .. tostring(advShading)
	parts[#parts + 1] = "guiHidden=" .. tostring(Tarnel.IsGUIHidden())
	-- the player roster's sort code, 0 while hidden, which the roster switch writes
	parts[#parts + 1] = "roster=" .. tostring(Tarnel.GetConfigInt("ShowPlayerInfo", -1))
	-- what the profiler has measured so far, in ms: only its reset makes it shrink
	local profiled = 0
	for _, name in ipairs(Tarnel.GetProfilerRecordNames()) do
		profiled = profiled + (Tarnel.GetProfilerTimeRecord(name))
	end
	parts[#parts + 1] = string.format("profiled=%.3f", profiled)
	-- the minimap's middle in window pixels from the top left, for orders given through it
	local mx, my, mw, mh = Tarnel.GetMiniMapGeometry()
	if mx then
		local _, vsy = Tarnel.GetViewGeometry()
		parts[#parts + 1] = string.format("minimap=%d,%d minimapAt=%d,%d", mx + mw / 2, vsy - (my + mh / 2),
			Game.mapSizeX / 2, Game.mapSizeZ / 2)
		-- its corners, top left and bottom right: where a left click moves the camera to
		parts[#parts + 1] = string.format("minimapBox=%d,%d,%d,%d", mx, vsy - (my + mh), mx + mw, vsy - my)
	end
	-- the tooltip under the pointer, blanks as "_": which dialog button it is over
	local tip = (Tarnel.GetCurrentTooltip() or ""):gsub("%s+", "_")
	if tip ~= "" then
		parts[#parts + 1] = "tip=" .. tip
	end
	for _, unitID in ipairs(Tarnel.GetTeamUnits(myTeam) or {}) do
		if UnitDefs[Tarnel.GetUnitDefID(unitID)].customParams.role == "commander" then
			parts[#parts + 1] = "queue=" .. (Tarnel.GetUnitCommandCount(unitID) or 0)
		end
	end
	local wanted, _, paused = Tarnel.GetGameSpeed()
	parts[#parts + 1] = string.format("speed=%.2f paused=%s", wanted, tostring(paused))
	-- a paused game's frame, which a single step moves on by one
	if paused then
		parts[#parts + 1] = "pausedAt=" .. Tarnel.GetGameFrame()
	end
	parts[#parts + 1] = string.format("facing=%s spacing=%s page=%s", tostring(Tarnel.GetBuildFacing()),
		tostring(Tarnel.GetBuildSpacing()), tostring(Tarnel.GetActivePage()))
	parts[#parts + 1] = "writing=" .. tostring(Tarnel.IsUserWriting())
	-- the pointer where the program sees it, from the top left, and whether the mouse
	-- scrolls the view instead (its pointer then held in the view's middle)
	local mx, my, _, _, _, _, scrolling = Tarnel.GetMouseState()
	if mx then
		local _, vsy = Tarnel.GetViewGeometry()
		parts[#parts + 1] = string.format("pointer=%d,%d scrollMode=%s", mx, vsy - my - 1, tostring(scrolling))
	end
	parts[#parts + 1] = string.format("opacity=%.1f", Tarnel.GetConfigFloat("GuiOpacity", 0.8))
	parts[#parts + 1] = "lastCmd=" .. tostring(commanderCmd)
	for _, unitID in ipairs(Tarnel.GetTeamUnits(myTeam) or {}) do
		if Tarnel.GetUnitGroup and UnitDefs[Tarnel.GetUnitDefID(unitID)].customParams.role == "commander" then
			local known, group = pcall(Tarnel.GetUnitGroup, unitID)
			if known then
				parts[#parts + 1] = "group=" .. tostring(group)
			end
		end
	end
	local selected = {}
	for _, unitID in ipairs(Tarnel.GetSelectedUnits() or {}) do
		selected[#selected + 1] = UnitDefs[Tarnel.GetUnitDefID(unitID)].customParams.role
	end
	table.sort(selected)
	parts[#parts + 1] = "selected=" .. table.concat(selected, "+")
	local _, activeID = Tarnel.GetActiveCommand()
	parts[#parts + 1] = "armed=" .. tostring(activeID)
	if DemoHints and DemoHints.Centre() then
		parts[#parts + 1] = string.format("hints=%d,%d", DemoHints.Centre())
	end
	for name, id in pairs({factoryIcon = -factoryDef, raiderIcon = -raiderDef, attackIcon = CMD.ATTACK,
		energyIcon = -energyDef, extractorIcon = -extractorDef}) do
		local at = Icon(id)
		if at then
			parts[#parts + 1] = name .. "=" .. at
		end
	end
	table.sort(parts, function(a, b) return (a:sub(1, 6) == "frame=") or (b:sub(1, 6) ~= "frame=" and a < b) end)
	local line = table.concat(parts, " ")
	-- the frame alone changes every time: only the rest makes a new line
	local rest = line:gsub("^frame=%d+ ", "")
	if rest ~= last then
		last = rest
		Tarnel.Echo("[DemoInput] " .. line)
	end
end

-- A line each second of the program's own clock while it draws: a script that waits
-- on it counts the time the program was alive, not a frame that stood still for long.
local tickClock = Tarnel.GetTimer()

function Update(...)
	demoUpdate(...)
	Report()
	if Tarnel.DiffTimers(Tarnel.GetTimer(), tickClock) >= 1.0 then
		tickClock = Tarnel.GetTimer()
		Tarnel.Echo("[DemoInputTick]")
	end
end

-- Each key's press and release as the interface hears them, in milliseconds of the
-- program's own clock, repeats left out: the key test times a hold as the program saw
-- it, which a program that draws a frame a second may see a second late at either end.
local keyClock = Tarnel.GetTimer()

local function KeyReport(what, key)
	Tarnel.Echo(string.format("[DemoInputKey] %s %d ms=%.1f", what, key,
		Tarnel.DiffTimers(Tarnel.GetTimer(), keyClock, true)))
end

function KeyPress(key, mods, isRepeat)
	if not isRepeat then
		KeyReport("press", key)
	end
	return false
end

function KeyRelease(key)
	KeyReport("release", key)
	return false
end

function UnitCommand(unitID, unitDefID, unitTeam, cmdID, cmdParams, cmdOpts, cmdTag, playerID, fromSynced, fromLua)
	if unitTeam ~= myTeam and not Tarnel.GetSpectatingState() then
		return
	end
	if unitTeam == myTeam and not fromLua and UnitDefs[unitDefID].customParams.role == "commander" then
		commanderCmd = cmdID
	end
	-- What a person orders: builds, moves and attacks (a unit's states are set as
	-- it is made). A factory leads a new unit out of its yard with queued moves.
	if fromLua or not (cmdID < 0 or cmdID == CMD.MOVE or cmdID == CMD.ATTACK) then
		return
	end
	local params = {}
	for i, v in ipairs(cmdParams or {}) do
		params[i] = string.format("%.0f", v)
	end
	Tarnel.Echo(string.format("[DemoInput] order frame=%d unit=%d kind=%s cmd=%d queued=%d params=%s",
		Tarnel.GetGameFrame(), unitID, UnitDefs[unitDefID].customParams.role, cmdID, (cmdOpts and cmdOpts.shift) and 1 or 0,
		table.concat(params, ",")))
end
