-- The rules of the demo that differ from the engine's defaults, which every key
-- left out keeps.
return {
	movement = {
		allowPushingEnemyUnits = false,
		allowUnitCollisionOverlap = true,
		maxCollisionPushMultiplier = 100,
	},
	construction = {
		constructionDecay = true,
		insertBuiltUnitMoveCommand = true,
	},
	experience = {
		experienceMult = 1.0,
	},
	sensors = {
		los = {
			losMipLevel = 2,
			airMipLevel = 3,
		},
	},
}
