-- Wrecks that destroyed units leave, and the rocks the demo map places. Units
-- drive over wrecks: a battlefield strewn with a thousand blocking wrecks made
-- every path search a maze, and armies caught in it never reached the enemy.
return {
	wreck_small = {
		description = "Wreck", object = "wreck_small.q3o", footprintX = 2, footprintZ = 2,
		metal = 25, damage = 250, blocking = false, reclaimable = true,
	},
	wreck_large = {
		description = "Heavy wreck", object = "wreck_large.q3o", footprintX = 3, footprintZ = 3,
		metal = 60, damage = 600, blocking = false, reclaimable = true,
	},
	demo_rock1 = {
		description = "Rock", object = "rock1.q3o", footprintX = 2, footprintZ = 2,
		metal = 8, damage = 1500, blocking = true, reclaimable = true,
	},
	demo_rock2 = {
		description = "Boulder", object = "rock2.q3o", footprintX = 3, footprintZ = 3,
		metal = 20, damage = 3000, blocking = true, reclaimable = true,
	},
}
