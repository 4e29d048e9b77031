-- Every definition table of the game in one file, as the loading reads them.
local weapons = {
	noweapon = {},
	cannon = {weaponType = "Cannon", range = 400, reloadTime = 2, damage = {default = 100, armored = 40}},
	laser = {weaponType = "LaserCannon", range = 300, damage = {default = 15}},
}

local units = {
	Tank = {name = "Light Tank", health = 600, buildCostMetal = 120, speed = 60, canMove = true, movementClass = "tank2",
		footprintX = 2, footprintZ = 2, corpse = "tank_dead", weapons = {{name = "CANNON"}, {name = "laser"}}},
	Bot = {name = "Walker", health = 300, speed = 45, canMove = true, movementClass = "bot1", footprintX = 1, footprintZ = 1,
		weapons = {{name = "laser"}}},
	Factory = {name = "Factory", health = 3000, footprintX = 4, footprintZ = 4, yardMap = "oooo oooo oooo oooo",
		buildOptions = {"tank", "bot", "nothing"}},
}

local features = {
	tank_dead = {description = "Tank wreck", metal = 50, damage = 400, featureDead = "tank_heap",
		footprintX = 2, footprintZ = 2, object = "wreck.q3o"},
	tank_heap = {description = "Heap", metal = 20, damage = 100, blocking = false},
	rock1 = {metal = 10},
	vent = {geoThermal = true, indestructible = true, blocking = false},
}

local moves = {
	{name = "tank2", footprintX = 2, maxSlope = 20, maxWaterDepth = 20, crushStrength = 50, speedModClass = 0},
	{name = "bot1", footprintX = 1, maxSlope = 36, maxWaterDepth = 10, speedModClass = 1},
	{name = "boat3", footprintX = 3, minWaterDepth = 8, speedModClass = 3},
}

return {
	UnitDefs = units,
	WeaponDefs = weapons,
	FeatureDefs = features,
	MoveDefs = moves,
	ArmorDefs = {armored = {"tank"}},
}
