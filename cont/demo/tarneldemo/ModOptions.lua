-- The options a lobby or start script may set for the demo (section MODOPTIONS).
return {
	{
		key = "time_limit",
		name = "Time limit",
		desc = "Minutes of game time after which the team with the greater unit value wins; 0 plays until a team has no units left",
		type = "number",
		def = 20,
		min = 0,
		max = 240,
		step = 1,
	},
	{
		key = "queue_multiplier",
		name = "Build queue multiplier",
		desc = "How many times its usual units the scripted opponent queues, builds and sends to fight",
		type = "number",
		def = 1,
		min = 1,
		max = 100,
		step = 1,
	},
	{
		key = "path_finder",
		name = "Path finder",
		desc = "0 the hierarchical path finder, 1 the quad-tree path finder",
		type = "number",
		def = 0,
		min = 0,
		max = 1,
		step = 1,
	},
}
