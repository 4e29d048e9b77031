-- The rules of the demo that differ from the engine's defaults, which every key
-- left out keeps.
return {
	movement = {
		allowPushingEnemyUnits = false,
		allowUnitCollisionOverlap = true,
		-- a finite push (the engine's own default is unbounded)
		maxCollisionPushMultiplier = 100,
	},
}
