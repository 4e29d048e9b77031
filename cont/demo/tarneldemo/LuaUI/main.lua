-- The demo's interface. The engine's own panels do the work: the resource bar,
-- the command menu with the unit pictures, the minimap, the tooltip, the
-- console and, at the end, the end-game box with its statistics. This adds the
-- game's music, over and over, and, when the configuration's
-- DemoScreenshotFrames asks for it, a screenshot each time that many frames of
-- game time have passed (scripts/demo-match.py --screenshots sets it), and
-- DemoCamera ("x z distance pitch heading", the default camera's state) holds
-- the camera there from the start, for pictures to compare. Without it the
-- camera opens over the player's own commander, close enough for units to read,
-- and a spectator's camera goes after the fighting: every few seconds it moves to
-- where units died last. While an extractor is being placed the ground shows its
-- metal. Its console stands in for the engine's: the same lines, less the
-- reports the rules write for scripts ("[Demo] ...") and the network's dumps of
-- log messages, which the log keeps, and before the first frame nothing below
-- a warning. A person who plays gets the first
-- minute's hints (LuaUI/hints.lua; DemoHints 0 turns them off, and a fixed
-- DemoCamera too unless DemoHints is 1), and the command menu shows the build
-- options first. At the game over it names the winner and the replay's path
-- (LuaUI/ending.lua). A left click on the minimap moves the camera there
-- (LuaUI/minimap.lua). It
-- gives no orders: nothing here reaches the simulation.
local hints = VFS.Include("LuaUI/hints.lua")
-- for an interface built on this one that reports where the panel is
DemoHints = hints
local ending = VFS.Include("LuaUI/ending.lua")
local minimap = VFS.Include("LuaUI/minimap.lua")
local MUSIC = "sounds/music/theme.mp3"
local MUSIC_VOLUME = 0.4

local screenshotFrames = Tarnel.GetConfigInt("DemoScreenshotFrames", 0)
local camera = {}
for number in string.gmatch(Tarnel.GetConfigString("DemoCamera", ""), "[^%s]+") do
	camera[#camera + 1] = tonumber(number)
end

hints.Enable(Tarnel.GetConfigInt("DemoHints", (#camera == 5) and 0 or 1) ~= 0)

-- One play and one queued behind it: each time a play starts over, the next
-- goes into the queue, so the loop never waits for this script.
Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME)
Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME, true)
local lastPlayed = 0

-- The opening height and tilt: a commander some 40 pixels tall in a window 1280 wide.
local OPENING_DISTANCE = 650
local OPENING_PITCH = 2.45
-- A spectator's camera looks again this often (game frames), at the deaths of the
-- last FIGHT_MEMORY frames, and glides there in FOLLOW_SECONDS.
local FOLLOW_FRAMES = 150
local FIGHT_MEMORY = 300
local FOLLOW_SECONDS = 2.5

local opened = false
local deaths = {}
-- the headless program's interface has no camera to move
local hasCamera = Tarnel.GetCameraState ~= nil and Tarnel.SetCameraState ~= nil and Tarnel.GetSpectatingState ~= nil

local function LookAt(x, z, seconds, distance)
	local state = Tarnel.GetCameraState()
	if state == nil or state.mode ~= 2 then
		state = {mode = 2, py = 0, rx = OPENING_PITCH, ry = 0, rz = 0, dist = OPENING_DISTANCE}
	end
	state.px, state.pz = x, z
	if distance then
		state.dist, state.rx = distance, OPENING_PITCH
	end
	Tarnel.SetCameraState(state, seconds)
end

local function Commander(teamID)
	for _, unitID in ipairs(Tarnel.GetTeamUnits(teamID) or {}) do
		local def = UnitDefs[Tarnel.GetUnitDefID(unitID)]
		if def and def.customParams and def.customParams.role == "commander" then
			return unitID
		end
	end
end

-- Over the watched team's commander once it stands: the player's own, a spectator's first team's.
local function OpenOverCommander()
	local spectating = Tarnel.GetSpectatingState()
	local commander = Commander(spectating and 0 or Tarnel.GetMyTeamID())
	if commander == nil then
		return false
	end
	local x, _, z = Tarnel.GetUnitPosition(commander)
	LookAt(x, z, 0, OPENING_DISTANCE)
	return true
end

function UnitDestroyed(unitID)
	if not hasCamera then
		return
	end
	local x, _, z = Tarnel.GetUnitPosition(unitID)
	if x then
		deaths[#deaths + 1] = {x = x, z = z, frame = Tarnel.GetGameFrame()}
	end
end

-- The mean place of the recent deaths, the oldest forgotten.
local function FollowTheFighting(frame)
	local kept, sx, sz = {}, 0, 0
	for _, d in ipairs(deaths) do
		if frame - d.frame <= FIGHT_MEMORY then
			kept[#kept + 1] = d
			sx, sz = sx + d.x, sz + d.z
		end
	end
	deaths = kept
	if #kept > 0 then
		LookAt(sx / #kept, sz / #kept, FOLLOW_SECONDS)
	end
end

-- The build options lead the command menu, so that selecting the commander opens
-- it on what it builds, the energy plant among them: once, the first time the menu
-- holds any (the key action may turn it back).
local buildIconsFirst = false

local function BuildIconsFirst()
	if buildIconsFirst or Tarnel.GetActiveCmdDescs == nil then
		return
	end
	local first, builds
	for _, desc in ipairs(Tarnel.GetActiveCmdDescs() or {}) do
		if not desc.hidden then
			first = first or desc.id
			builds = builds or desc.id < 0
		end
	end
	if builds then
		buildIconsFirst = true
		if first >= 0 then
			Tarnel.SendCommands("buildiconsfirst")
		end
	end
end

function Update()
	BuildIconsFirst()
	if #camera == 5 then
		Tarnel.SetCameraState(
			{mode = 2, px = camera[1], py = 0, pz = camera[2], dist = camera[3], rx = camera[4], ry = camera[5], rz = 0}, 0)
	elseif hasCamera and not opened then
		opened = OpenOverCommander()
	end
	local played, length = Tarnel.GetSoundStreamTime()
	if length > 0 and played < lastPlayed then
		Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME, true)
	end
	lastPlayed = played
end

-- The frames whose time asked for a screenshot, oldest first. A picture is taken
-- once a frame is drawn whole, the interface over the world, just before it is
-- shown: one a drawn frame, since a match that runs faster than it is drawn can
-- pass several such times between two drawn frames.
local screenshotsDue = {}

function GameFrame(frame)
	if hasCamera and #camera ~= 5 and frame % FOLLOW_FRAMES == 0 and Tarnel.GetSpectatingState() then
		FollowTheFighting(frame)
	end
	if screenshotFrames > 0 and frame > 0 and frame % screenshotFrames == 0 then
		screenshotsDue[#screenshotsDue + 1] = frame
	end
end

function DrawScreenPost()
	if #screenshotsDue == 0 then
		return
	end
	local due = table.remove(screenshotsDue, 1)
	Tarnel.Echo("demo screenshot at frame " .. due .. ", drawn at frame " .. Tarnel.GetGameFrame())
	Tarnel.SendCommands("screenshot")
end

-- The metal spots show while an extractor is being placed, and only then.
local showingMetal = false

function ActiveCommandChanged()
	if Tarnel.GetActiveCommand == nil then
		return
	end
	local _, id = Tarnel.GetActiveCommand()
	local def = (id ~= nil and id < 0) and UnitDefs[-id] or nil
	local wanted = def ~= nil and (def.extractsMetal or 0) > 0
	if wanted ~= showingMetal then
		showingMetal = wanted
		Tarnel.SendCommands(wanted and "ShowMetalMap" or "ShowStandard")
	end
end

-- The console: the newest lines for CONSOLE_SECONDS, where the engine's own would stand
-- and as many as its panel holds (a fifth of the view's height).
local CONSOLE_LINES = 8
local CONSOLE_SECONDS = 10
local CONSOLE_SIZE = 14
local consoleLines = {}
-- lines for the log and the scripts that read it: the rules' reports, checksums, network
-- dumps and the load's steps (the engine's own console leaves the last three out too)
local LOG_ONLY = {"^%[Demo%]", "^%[Sync%]", "^%[Net%]", "^%[Load%]"}
local consoleOff = false
-- Until the game starts only warnings and errors: the load's steps, caches, timings and
-- connections are for the log (the engine's own console holds them back too, and hands
-- them on before the start).
local started = false

function GameStart()
	started = true
end

function AddConsoleLine(message, level)
	-- the headless program draws no console
	if Tarnel.GetTimer == nil then
		return
	end
	if (level or 0) < 40 then
		if not started and Tarnel.GetGameFrame() <= 0 then
			return
		end
		for _, pattern in ipairs(LOG_ONLY) do
			if string.find(message, pattern) then
				return
			end
		end
	end
	consoleLines[#consoleLines + 1] = {text = message, at = Tarnel.GetTimer()}
	local _, vsy = Tarnel.GetViewGeometry()
	local room = math.min(CONSOLE_LINES, math.max(1, math.floor((vsy * 0.205 - 14) / (CONSOLE_SIZE * 1.25))))
	while #consoleLines > room do
		table.remove(consoleLines, 1)
	end
end

function DrawScreen()
	if not consoleOff then
		-- once the game draws: the engine's console takes the switch only then
		Tarnel.SendCommands("console 0")
		consoleOff = true
	end
	local now = Tarnel.GetTimer()
	while #consoleLines > 0 and Tarnel.DiffTimers(now, consoleLines[1].at) > CONSOLE_SECONDS do
		table.remove(consoleLines, 1)
	end
	local vsx, vsy = Tarnel.GetViewGeometry()
	gl.Color(1, 1, 1, 1)
	for i, line in ipairs(consoleLines) do
		gl.Text(line.text, vsx * 0.26 + 7, vsy * 0.96 - 7 - i * CONSOLE_SIZE * 1.25, CONSOLE_SIZE, "o")
	end
	hints.Draw()
	ending.Draw()
end

function GameOver(winners)
	ending.GameOver(winners)
end

function IsAbove(x, y)
	return hints.IsAbove(x, y)
end

function MousePress(x, y, button)
	return hints.MousePress(x, y, button) or minimap.MousePress(x, y, button)
end

function MouseMove(x, y)
	minimap.MouseMove(x, y)
end

function MouseRelease()
	minimap.MouseRelease()
end
