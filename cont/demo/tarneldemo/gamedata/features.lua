-- Wrecks that destroyed units leave, and the rocks, trees and bushes the demo
-- map places (a tree that burns or is shot down leaves its stump). Units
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
	demo_tree_pine = {
		description = "Pine", object = "tree_pine.q3o", footprintX = 2, footprintZ = 2,
		energy = 250, damage = 60, blocking = true, reclaimable = true, flammable = true, upright = true,
		featureDead = "demo_stump",
	},
	demo_tree_fir = {
		description = "Fir", object = "tree_fir.q3o", footprintX = 2, footprintZ = 2,
		energy = 180, damage = 45, blocking = true, reclaimable = true, flammable = true, upright = true,
		featureDead = "demo_stump",
	},
	demo_bush = {
		description = "Bush", object = "bush_small.q3o", footprintX = 1, footprintZ = 1,
		energy = 40, damage = 20, blocking = false, reclaimable = true, flammable = true, upright = true,
	},
	demo_stump = {
		description = "Burnt stump", object = "tree_stump.q3o", footprintX = 1, footprintZ = 1,
		energy = 20, damage = 80, blocking = false, reclaimable = true, upright = true,
	},
}
