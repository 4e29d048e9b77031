-- The options a lobby or start script may set for Demo Highlands (section
-- MAPOPTIONS), for the map's configuration to read through
-- Tarnel.GetMapOptions(); the defaults are the map's own values.
return {
	{
		key = "weather",
		name = "Weather",
		desc = "The wind over the highlands",
		type = "section",
	},
	{
		key = "minwind",
		name = "Lowest wind",
		desc = "The weakest wind that blows, in energy a wind generator makes",
		section = "weather",
		type = "number",
		def = 5,
		min = 0,
		max = 50,
		step = 1,
	},
	{
		key = "maxwind",
		name = "Highest wind",
		desc = "The strongest wind that blows, in energy a wind generator makes",
		section = "weather",
		type = "number",
		def = 20,
		min = 0,
		max = 50,
		step = 1,
	},
}
