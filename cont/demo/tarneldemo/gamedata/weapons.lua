-- The weapons: the blasts of destroyed units, a direct-fire laser (raiders and commanders), a ballistic
-- cannon (tanks) and a homing missile (rocket walkers). Each damage table
-- names the armour classes of gamedata/armors.lua. Every gun sits in a turret:
-- without one a weapon fires only where its unit faces. Shots pass through
-- friends (collideFriendly = false), so no gun looks for friends in its line of
-- fire (avoidFriendly = false): in a crowd that look costs more than the rest
-- of the game together. They fly over wrecks and trees too (collideFeature,
-- avoidFeature): a unit caught in the wreck of its factory could otherwise
-- never be hit, and its team never lose. Their damage decides a battle within
-- a minute or so: evenly matched armies that wear each other down slowly pile
-- up at the front until the time limit. Shots and impacts name the sound
-- items of gamedata/sounds.lua.
return {
	-- What units blow up with when destroyed (explodeAs) or when they destroy
	-- themselves (selfDestructAs).
	unit_blast = {
		name = "Unit blast",
		weaponType = "Cannon",
		areaOfEffect = 48,
		edgeEffectiveness = 0.3,
		impulseFactor = 0.2,
		soundHit = "explosion_small",
		damage = {default = 40},
	},
	building_blast = {
		name = "Building blast",
		weaponType = "Cannon",
		areaOfEffect = 96,
		edgeEffectiveness = 0.3,
		impulseFactor = 0.2,
		soundHit = "explosion_large",
		damage = {default = 120},
	},
	laser = {
		name = "Pulse laser",
		weaponType = "LaserCannon",
		turret = true,
		range = 260,
		reloadTime = 0.9,
		weaponVelocity = 700,
		areaOfEffect = 8,
		collideFriendly = false,
		avoidFriendly = false,
		collideFeature = false,
		avoidFeature = false,
		soundStart = "laser",
		soundHit = "explosion_small",
		soundHitVolume = 0.3,
		damage = {default = 36, light = 39, medium = 30, heavy = 18, structure = 24},
	},
	commander_laser = {
		name = "Heavy pulse laser",
		weaponType = "LaserCannon",
		turret = true,
		range = 300,
		reloadTime = 0.6,
		weaponVelocity = 800,
		areaOfEffect = 8,
		collideFriendly = false,
		avoidFriendly = false,
		collideFeature = false,
		avoidFeature = false,
		soundStart = "laser",
		soundStartVolume = 1.2,
		soundHit = "explosion_small",
		soundHitVolume = 0.4,
		damage = {default = 40, light = 45, medium = 40, heavy = 30, structure = 30},
	},
	cannon = {
		name = "Field cannon",
		weaponType = "Cannon",
		turret = true,
		range = 380,
		reloadTime = 2.4,
		weaponVelocity = 320,
		areaOfEffect = 40,
		edgeEffectiveness = 0.4,
		collideFriendly = false,
		avoidFriendly = false,
		collideFeature = false,
		avoidFeature = false,
		soundStart = "cannon",
		soundHit = "explosion_small",
		damage = {default = 165, light = 135, medium = 165, heavy = 210, structure = 180},
	},
	missile = {
		name = "Seeker missile",
		weaponType = "MissileLauncher",
		turret = true,
		range = 520,
		reloadTime = 3.6,
		weaponVelocity = 340,
		startVelocity = 120,
		weaponAcceleration = 180,
		flightTime = 4,
		tracks = true,
		turnRate = 24000,
		areaOfEffect = 24,
		model = "missile.q3o",
		collideFriendly = false,
		avoidFriendly = false,
		collideFeature = false,
		avoidFeature = false,
		soundStart = "missile",
		soundHit = "explosion_small",
		soundHitVolume = 1.2,
		damage = {default = 210, light = 270, medium = 210, heavy = 165, structure = 225},
	},
}
