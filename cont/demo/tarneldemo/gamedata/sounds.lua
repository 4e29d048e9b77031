-- The demo's sound items: the files scripts/make-demo-sounds.py writes into
-- sounds/ at build time. Weapons name their shots and impacts, units their
-- replies, by these names; the engine asks for IncomingChat and MapPoint. A shot repeats often in a battle, so each item caps
-- how many of it play at once and varies its pitch a little.
local function item(file, gain, maxConcurrent)
	return {file = "sounds/" .. file .. ".wav", gain = gain, pitchmod = 0.06, gainmod = 0.1,
	        maxconcurrent = maxConcurrent, maxdist = 6000, rolloff = 1.5}
end

return {
	SoundItems = {
		laser = item("laser", 0.5, 6),
		cannon = item("cannon", 0.8, 4),
		missile = item("missile", 0.6, 4),
		explosion_small = item("explosion_small", 0.7, 6),
		explosion_large = item("explosion_large", 1.0, 3),
		unit_select = {file = "sounds/unit_select.wav", gain = 0.5, maxconcurrent = 1, priority = 10},
		unit_ok = {file = "sounds/unit_ok.wav", gain = 0.5, maxconcurrent = 1, priority = 10},
		-- the engine's own name for the chime of a chat message
		IncomingChat = {file = "sounds/incoming_chat.wav", gain = 0.6, maxconcurrent = 1, in3d = 0},
		-- and for the ping of a map mark
		MapPoint = {file = "sounds/map_point.wav", gain = 0.6, maxconcurrent = 1, in3d = 0},
	},
}
