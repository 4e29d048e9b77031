-- The demo's interface. The engine's own panels do the work: the resource bar,
-- the command menu with the unit pictures, the minimap, the tooltip, the
-- console and, at the end, the end-game box with its statistics. This adds the
-- game's music, over and over, and, when the configuration's
-- DemoScreenshotFrames asks for it, a screenshot each time that many frames of
-- game time have passed (scripts/demo-match.py --screenshots sets it). It
-- gives no orders: nothing here reaches the simulation.
local MUSIC = "sounds/music/theme.mp3"
local MUSIC_VOLUME = 0.4

local screenshotFrames = Tarnel.GetConfigInt("DemoScreenshotFrames", 0)

-- One play and one queued behind it: each time a play starts over, the next
-- goes into the queue, so the loop never waits for this script.
Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME)
Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME, true)
local lastPlayed = 0

function Update()
	local played, length = Tarnel.GetSoundStreamTime()
	if length > 0 and played < lastPlayed then
		Tarnel.PlaySoundStream(MUSIC, MUSIC_VOLUME, true)
	end
	lastPlayed = played
end

-- The frame whose time asked for a screenshot: the picture is taken once the
-- next frame is drawn whole, the interface over the world, just before it is shown.
local screenshotDue = nil

function GameFrame(frame)
	if screenshotFrames > 0 and frame > 0 and frame % screenshotFrames == 0 then
		screenshotDue = frame
	end
end

function DrawScreenPost()
	if screenshotDue == nil then
		return
	end
	Tarnel.Echo("demo screenshot at frame " .. screenshotDue .. ", drawn at frame " .. Tarnel.GetGameFrame())
	Tarnel.SendCommands("screenshot")
	screenshotDue = nil
end
