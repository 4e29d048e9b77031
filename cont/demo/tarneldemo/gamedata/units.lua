-- The units of both sides. A side has a commander that builds and fights, a
-- factory, a metal extractor, an energy building, three combat units on the
-- ground (a fast light raider on wheels with a laser, a tank on tracks with a
-- cannon and a walker with homing missiles) and two aircraft that the factory
-- builds too: a gunship that hovers over its target with a chin laser, and a
-- transport that carries one ground unit. The sides differ in their numbers,
-- not in their kinds. Every unit's Lua script is "scripts/" followed by its script
-- name; the rules attach it (customParams.role says what the unit is for the
-- rules' opponent, customParams.kickback how far a gun's barrel kicks back).
-- A unit without a category is no weapon's target: every unit has some. A
-- structure without a yard map is no building (an extractor without one draws
-- no metal): every structure has one. Combat units hold their position while
-- they fight their way on (moveState 0): one that turns off its way to chase
-- each target asks for a new path every time, and in a battle of hundreds those
-- paths cost more than all the rest of the game.
local function side(prefix, tweak)
	local function name(n) return prefix .. "_" .. n end
	local units = {}

	units[name("commander")] = {
		script = "commander.lua", customParams = {role = "commander", kickback = "2"},
		category = "COMMANDER MOBILE LAND",
		explodeAs = "building_blast", selfDestructAs = "building_blast",
		name = tweak.title .. " Commander",
		description = "Builds the base and fights",
		objectName = name("commander") .. ".q3o",
		health = 3200 * tweak.health,
		buildCostMetal = 1200 * tweak.cost, buildCostEnergy = 1200, buildTime = 20000,
		canMove = true, movementClass = "legs2", footprintX = 2, footprintZ = 2,
		speed = 42, turnRate = 900, acceleration = 0.3, brakeRate = 0.6,
		builder = true, workerTime = 120, buildDistance = 140, canAssist = true, canRepair = true, canReclaim = true,
		buildOptions = {name("factory"), name("extractor"), name("energy")},
		metalMake = 2, energyMake = 25, metalStorage = 800, energyStorage = 800,
		sightDistance = 520, corpse = "wreck_large",
		weapons = {{name = "commander_laser"}},
	}
	units[name("factory")] = {
		script = "factory.lua", customParams = {role = "factory"},
		category = "STRUCTURE LAND",
		explodeAs = "building_blast", selfDestructAs = "building_blast",
		name = tweak.title .. " Factory",
		description = "Builds raiders, tanks, rocket walkers, gunships and transports",
		objectName = name("factory") .. ".q3o",
		health = 3000 * tweak.health,
		buildCostMetal = 220, buildCostEnergy = 400, buildTime = 2400,
		footprintX = 6, footprintZ = 6,
		yardMap = "oooooo oyyyyo oyyyyo oyyyyo oyyyyo oyyyyo",
		builder = true, workerTime = 600,
		buildOptions = {name("raider"), name("tank"), name("rocket"), name("gunship"), name("transport")},
		sightDistance = 260, corpse = "wreck_large",
	}
	units[name("extractor")] = {
		script = "extractor.lua", customParams = {role = "extractor"},
		category = "STRUCTURE LAND",
		explodeAs = "building_blast", selfDestructAs = "building_blast",
		name = tweak.title .. " Extractor",
		description = "Draws metal from a metal spot",
		objectName = name("extractor") .. ".q3o",
		health = 700 * tweak.health,
		buildCostMetal = 50, buildCostEnergy = 120, buildTime = 900,
		footprintX = 3, footprintZ = 3, yardMap = "ooo ooo ooo",
		extractsMetal = 0.9, activateWhenBuilt = true, onoffable = false,
		sightDistance = 200, corpse = "wreck_small",
	}
	units[name("energy")] = {
		script = "energy.lua", customParams = {role = "energy"},
		category = "STRUCTURE LAND",
		explodeAs = "building_blast", selfDestructAs = "building_blast",
		name = tweak.title .. " Energy Plant",
		description = "Makes energy",
		objectName = name("energy") .. ".q3o",
		health = 500 * tweak.health,
		buildCostMetal = 70, buildCostEnergy = 0, buildTime = 1000,
		footprintX = 4, footprintZ = 4, yardMap = "oooo oooo oooo oooo",
		energyMake = 60, energyStorage = 200, activateWhenBuilt = true,
		sightDistance = 200, corpse = "wreck_small",
	}
	units[name("raider")] = {
		script = "gun.lua", customParams = {role = "raider", kickback = "1.5"},
		category = "MOBILE LAND LIGHT",
		explodeAs = "unit_blast", selfDestructAs = "unit_blast",
		name = tweak.title .. " Raider",
		description = "Fast light scout car with a pulse laser",
		objectName = name("raider") .. ".q3o",
		health = 680 * tweak.health,
		buildCostMetal = 30 * tweak.cost, buildCostEnergy = 45, buildTime = 500,
		canMove = true, movementClass = "wheels2", footprintX = 2, footprintZ = 2,
		speed = 105 * tweak.speed, moveState = 0, turnRate = 1400, acceleration = 0.8, brakeRate = 1.5,
		sightDistance = 460, corpse = "wreck_small",
		weapons = {{name = "laser"}},
	}
	units[name("tank")] = {
		script = "gun.lua", customParams = {role = "tank", kickback = "3"},
		category = "MOBILE LAND HEAVY",
		explodeAs = "unit_blast", selfDestructAs = "unit_blast",
		name = tweak.title .. " Tank",
		description = "Armoured tank with a field cannon",
		objectName = name("tank") .. ".q3o",
		health = 2500 * tweak.health,
		buildCostMetal = 80 * tweak.cost, buildCostEnergy = 120, buildTime = 1100,
		canMove = true, movementClass = "tracks3", footprintX = 3, footprintZ = 3,
		speed = 58 * tweak.speed, moveState = 0, turnRate = 600, acceleration = 0.25, brakeRate = 0.5,
		sightDistance = 400, corpse = "wreck_large",
		weapons = {{name = "cannon"}},
	}
	units[name("rocket")] = {
		script = "gun.lua", customParams = {role = "rocket", kickback = "1"},
		category = "MOBILE LAND",
		explodeAs = "unit_blast", selfDestructAs = "unit_blast",
		name = tweak.title .. " Rocket Walker",
		description = "Walker that fires homing missiles from afar",
		objectName = name("rocket") .. ".q3o",
		health = 1240 * tweak.health,
		buildCostMetal = 60 * tweak.cost, buildCostEnergy = 90, buildTime = 900,
		canMove = true, movementClass = "legs2", footprintX = 2, footprintZ = 2,
		speed = 48 * tweak.speed, moveState = 0, turnRate = 800, acceleration = 0.3, brakeRate = 0.7,
		sightDistance = 560, corpse = "wreck_small",
		weapons = {{name = "missile"}},
	}
	-- Aircraft stand still in the air (a gunship hovers to fire, a transport to
	-- load and unload), so both fly as hovering craft; a transport lands when it
	-- has nothing to do.
	units[name("gunship")] = {
		script = "gunship.lua", customParams = {role = "gunship", kickback = "1"},
		category = "MOBILE AIR LIGHT",
		explodeAs = "unit_blast", selfDestructAs = "unit_blast",
		name = tweak.title .. " Gunship",
		description = "Hovering gunship with a chin laser",
		objectName = name("gunship") .. ".q3o",
		health = 900 * tweak.health,
		buildCostMetal = 70 * tweak.cost, buildCostEnergy = 160, buildTime = 1200,
		canMove = true, canFly = true, hoverAttack = true, cruiseAltitude = 90, footprintX = 2, footprintZ = 2,
		speed = 120 * tweak.speed, moveState = 0, turnRate = 700, acceleration = 0.25, brakeRate = 0.4,
		verticalSpeed = 2.5, airHoverFactor = 0,
		sightDistance = 520, corpse = "wreck_small",
		weapons = {{name = "gunship_laser"}},
	}
	units[name("transport")] = {
		script = "transport.lua", customParams = {role = "transport"},
		category = "MOBILE AIR LIGHT",
		explodeAs = "unit_blast", selfDestructAs = "unit_blast",
		name = tweak.title .. " Transport",
		description = "Carries one raider, tank or rocket walker",
		objectName = name("transport") .. ".q3o",
		health = 1100 * tweak.health,
		buildCostMetal = 60 * tweak.cost, buildCostEnergy = 120, buildTime = 1000,
		canMove = true, canFly = true, cruiseAltitude = 110, footprintX = 3, footprintZ = 3,
		speed = 100 * tweak.speed, turnRate = 600, acceleration = 0.2, brakeRate = 0.4, verticalSpeed = 2.5,
		transportCapacity = 1, transportSize = 3, loadingRadius = 120,
		sightDistance = 400, corpse = "wreck_large",
	}
	return units
end

local defs = {}
-- Verdant is quicker and frailer, Crimson slower, tougher and dearer.
for _, s in ipairs({
	{prefix = "verdant", title = "Verdant", health = 0.92, speed = 1.08, cost = 1.0},
	{prefix = "crimson", title = "Crimson", health = 1.1, speed = 0.92, cost = 1.08},
}) do
	for unitName, def in pairs(side(s.prefix, s)) do
		-- Every unit answers its selection and its orders (gamedata/sounds.lua).
		def.sounds = {select = "unit_select", ok = "unit_ok"}
		defs[unitName] = def
	end
end
return defs
