-- The demo's interface. The engine's own panels do the work: the resource bar,
-- the command menu with the unit pictures, the minimap, the tooltip, the
-- console and, at the end, the end-game box with its statistics. This adds the
-- game's music, over and over, and, when the configuration's
-- DemoScreenshotFrames asks for it, a screenshot each time that many frames of
-- game time have passed (scripts/demo-match.py --screenshots sets it), and
-- DemoCamera ("x z distance pitch heading", the default camera's state) holds
-- the camera there from the start, for pictures to compare. It gives no
-- orders: nothing here reaches the simulation.
local MUSIC = "sounds/music/theme.mp3"
local MUSIC_VOLUME = 0.4

local screenshotFrames = Tarnel.GetConfigInt("DemoScreenshotFrames", 0)
local camera = {}
for number in string.gmatch(Tarnel.GetConfigString("DemoCamera", ""), "[^%s]+") do
	camera[#camera + 1] = tonumber(number)
end

-- One play and one queued behind it: each time a play starts over, the next
-- goes into the queue, so the loop never waits for this script.
Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME)
Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME, true)
local lastPlayed = 0

function Update()
	if #camera == 5 then
		Tarnel.SetCameraState(
			{mode = 2, px = camera[1], py = 0, pz = camera[2], dist = camera[3], rx = camera[4], ry = camera[5], rz = 0}, 0)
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
