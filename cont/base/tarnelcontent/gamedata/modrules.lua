-- The engine's rules for a game that ships no "gamedata/modrules.lua" of its own.
-- Every value here is the engine default; a game's file replaces this one as a
-- whole, and any key it leaves out keeps the same default. Keys are read in any case.

local modRules = {
	system = {
		pathFinderSystem = 0, -- 0 hierarchical, 1 quad-tree, -1 none
		pathFinderRawDistMult = 1.25,
		pathFinderUpdateRateScale = 1.0,
		pfRepathDelayInFrames = 60,
		pfRepathMaxRateInFrames = 150,
		pfRawMoveSpeedThreshold = 0.0,
		qtMaxNodesSearched = 8192,
		qtRefreshPathMinDist = 512.0,
		qtMaxNodesSearchedRelativeToMapOpenNodes = 0.25,
		enableSmoothMesh = true,
		smoothMeshResDivider = 2,
		smoothMeshSmoothRadius = 40,
		quadFieldQuadSizeInElmos = 128,
		LuaAllocLimit = 1536, -- MiB, all Lua states together
		nativeExcessSharing = true,
		allowTake = true,
		allowEnginePlayerlist = true,
		useStartPositionSelecter = true,
	},
	movement = {
		allowAirPlanesToLeaveMap = true,
		allowAircraftToHitGround = true,
		allowPushingEnemyUnits = false,
		allowCrushingAlliedUnits = false,
		allowUnitCollisionDamage = false,
		allowUnitCollisionOverlap = true,
		allowSepAxisCollisionTest = false,
		allowGroundUnitGravity = false,
		allowHoverUnitStrafing = false,
		maxCollisionPushMultiplier = math.huge,
		unitQuadPositionUpdateRate = 3,
		groundUnitCollisionAvoidanceUpdateRate = 3,
	},
	guard = {
		guardRecalculateThreshold = 100,
		guardStoppedProximityGoal = 50,
		guardMovingProximityGoal = 150,
		guardStoppedExtraDistance = 100,
		guardMovingIntervalMultiplier = 0.0,
		guardInterceptionLimit = 0.0,
	},
	construction = {
		constructionDecay = true,
		constructionDecayTime = 199 / 30, -- seconds
		constructionDecaySpeed = 0.03,
		insertBuiltUnitMoveCommand = true,
	},
	damage = {
		debris = 50.0,
	},
	reclaim = {
		multiReclaim = 0,
		reclaimMethod = 1,
		unitMethod = 1,
		unitEnergyCostFactor = 0.0,
		unitEfficiency = 1.0,
		featureEnergyCostFactor = 0.0,
		unitDrainHealth = true,
		allowEnemies = true,
		allowAllies = true,
	},
	repair = {
		energyCostFactor = 0.0,
	},
	resurrect = {
		energyCostFactor = 0.5,
	},
	capture = {
		energyCostFactor = 0.0,
	},
	paralyze = {
		paralyzeDeclineRate = 40.0,
		paralyzeOnMaxHealth = true,
	},
	fireAtDead = {
		fireAtKilled = false,
		fireAtCrashing = false,
	},
	transportability = {
		transportAir = false,
		transportShip = false,
		transportHover = false,
		transportGround = true,
		targetableTransportedUnits = false,
	},
	experience = {
		experienceMult = 1.0,
		powerScale = 1.0,
		healthScale = 0.7,
		reloadScale = 0.4,
		experienceGrade = 0.0,
	},
	flankingBonus = {
		defaultMode = 1,
		defaultMax = 1.9,
		defaultMin = 0.9,
	},
	featureLOS = {
		featureVisibility = 3, -- always visible
	},
	sensors = {
		requireSonarUnderWater = true,
		alwaysVisibleOverridesCloaked = false,
		decloakRequiresLineOfSight = false,
		separateJammers = true,
		los = {
			losMipLevel = 1,
			airMipLevel = 1,
			radarMipLevel = 2,
		},
	},
	misc = {
		windChangeReportPeriod = 15, -- seconds
	},
}

return modRules
