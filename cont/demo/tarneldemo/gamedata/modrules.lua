-- The rules of the demo that differ from the engine's defaults, which every key
-- left out keeps.
local options = (Tarnel and Tarnel.GetModOptions and Tarnel.GetModOptions()) or {}

return {
	system = {
		-- the option "path_finder" picks the path finder; the hierarchical one by default
		pathFinderSystem = tonumber(options.path_finder) or 0,
	},
	movement = {
		allowPushingEnemyUnits = false,
		allowUnitCollisionOverlap = true,
		-- a finite push (the engine's own default is unbounded)
		maxCollisionPushMultiplier = 100,
	},
}
