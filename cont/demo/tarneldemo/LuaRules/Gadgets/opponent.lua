-- The scripted opponent that plays every team without a player or a skirmish
-- AI (a team an AI controls is left to it). Its
-- commander builds extractors on the metal spots nearest to it (the map lists
-- them in mapinfo.lua, custom.metalspots), energy plants and factories; each
-- factory builds raiders, tanks, rocket walkers and gunships on repeat (the mod option
-- queue_multiplier multiplies the queue and what serves it: the factories, as
-- many more as fit and the rest in their build speed, the commander's build
-- speed, the waves, and the pay: each second a team gets that many times its
-- extractors' metal and its energy plants' and commander's energy, less the one
-- they make themselves; a match with ten times the queue has about ten times the
-- armies of the usual one); new units gather
-- at a rally point before the base, and once enough have gathered the group
-- fights its way to the enemy's base. Idle fighters go for the nearest enemy
-- unit; so does a commander with nothing to build and no factory to guard.
-- Each team keeps one transport, built once by a factory and again whenever it
-- is lost: it picks up a unit that waits at the rally point, drops it on the
-- way to the enemy's base, where the unit goes for the nearest enemy, and
-- flies back for the next.
-- Every order goes through Tarnel.GiveOrderToUnit, as a player's would.
-- It plays at one of three levels (the mod option difficulty, or a team's own
-- start script key Difficulty, which a match of two scripted teams at different
-- levels needs): "normal" as above; "easy" builds one factory, slowly, holds
-- every unit in its own half until its first wave at 6:00, sends waves of a
-- handful a minute apart and flies nothing before 10:00; "hard" builds six
-- factories, six extractors and three times the energy plants, the factories' second
-- pair before the energy so that they start sooner, and builds no aircraft
-- (a gunship buys the least fight for its metal); what gathers at its rally
-- point goes out against enemies that come near its base, and stays home until
-- a wave of 100 and more, which meets on the way, then goes on together against
-- the enemy's factories and commander it has seen; its commander builds again
-- what the enemy destroys of the base. No level gets anything the rules do not
-- give every team.
local gadget = {}

local multiplier = math.max(1, math.floor(tonumber(Tarnel.GetModOptions().queue_multiplier) or 1))
local mapInfo = VFS.Include("mapinfo.lua", nil, VFS.MAP)
local metalSpots = (mapInfo.custom and mapInfo.custom.metalspots) or {}

local THINK_PERIOD = 30
local FIRST_WAVE = 40
local WAVE_GROWTH = 40
local MAX_WAVE = 200
local FACTORIES = 4
local MAX_FACTORIES = 12
local MINUTE = 60 * Game.gameSpeed

-- What each level changes. factories, extractors (the nearest spots taken) and
-- the waves count before the queue multiplier; energy lists where the energy
-- plants after the first stand, across the way to the enemy from it, built after
-- the first firstFactories factories (all, if nil) and before the rest: a base
-- that builds more sooner starts as the usual one does; the speeds
-- scale the commander's and the factories' build speed; no wave goes before
-- firstWaveFrame, nor sooner than wavePeriod frames after the last one, and a
-- wave sends at most waveCap units (nil: all that gathered); aircraft (the
-- gunship and the transport) come no sooner than airFrame.
local LEVELS = {
	easy = {factories = 1, extractors = 4, energy = {96}, builderSpeed = 0.5, factorySpeed = 0.1,
		firstWave = 5, waveGrowth = 0, maxWave = 5, waveCap = 5, firstWaveFrame = 6 * MINUTE, wavePeriod = MINUTE,
		airFrame = 10 * MINUTE},
	normal = {factories = FACTORIES, extractors = 4, energy = {96, -96}, builderSpeed = 1, factorySpeed = 1,
		firstWave = FIRST_WAVE, waveGrowth = WAVE_GROWTH, maxWave = MAX_WAVE, firstWaveFrame = 0, wavePeriod = 0,
		airFrame = 0},
	hard = {factories = 6, firstFactories = 2, extractors = 6, energy = {96, -96, 192, -192, 288, -288},
		builderSpeed = 1, factorySpeed = 1, firstWave = 100, waveGrowth = 50, maxWave = 300, firstWaveFrame = 0,
		wavePeriod = 0, airFrame = math.huge, mix = {"raider", "tank", "rocket", "raider", "rocket", "tank"},
		regroup = true, defend = true, rebuild = true},
}
-- What a factory builds on repeat unless its level says otherwise; a gunship
-- joins it once the team flies.
local GROUND_MIX = {"raider", "raider", "tank", "rocket"}
local LEVEL_NAMES = {"easy", "normal", "hard"}

-- The team's level: its own start script key, else the mod option, else normal.
-- A word that names no level is said in the log and played as normal.
local function LevelOf(teamID)
	local _, _, _, _, _, _, _, keys = Tarnel.GetTeamInfo(teamID)
	local name = (keys and keys.difficulty) or Tarnel.GetModOptions().difficulty or "normal"
	name = string.lower(name)
	if LEVELS[name] == nil then
		Tarnel.Echo(string.format("[Demo] team %d: no level \"%s\" (%s): playing normal", teamID, name,
			table.concat(LEVEL_NAMES, ", ")))
		name = "normal"
	end
	return name
end
-- Factories stand side by side on lines across the way to the enemy, six to a
-- line, the next line further out with a lane between them that a tank gets
-- through. A line runs diagonally to the factories' facing, so that no factory
-- stands before another's door: a factory is 96 wide, and four laid out in a
-- ring once shut a yard in front of one door, where its units jammed for good
-- while each order the rules gave them asked for a path again (most of the
-- match's path requests). The rally point lies beyond the last line.
local FACTORIES_PER_LINE = 6
local FACTORY_SPACING = 140
local LINE_SPACING = 240

-- teamID -> the team's plan and its units
local teams = {}
local teamOrder = {}

local function Role(unitDefID)
	return UnitDefs[unitDefID].customParams.role
end

local defIDs = {}
for id, def in pairs(UnitDefs) do
	defIDs[def.name] = id
end

-- The unit definition of `role` on the side whose commander is `commanderDefID`.
local function SideUnit(commanderDefID, role)
	local prefix = UnitDefs[commanderDefID].name:match("^(%a+)_")
	return defIDs[prefix .. "_" .. role]
end

local function Distance2(ax, az, bx, bz)
	return (ax - bx) * (ax - bx) + (az - bz) * (az - bz)
end

local function NearestSpots(x, z, count)
	local order = {}
	for i, spot in ipairs(metalSpots) do
		order[i] = {d = Distance2(x, z, spot.x, spot.z), i = i, spot = spot}
	end
	-- the index breaks ties, so that the order is total
	table.sort(order, function(a, b) return (a.d < b.d) or (a.d == b.d and a.i < b.i) end)
	local spots = {}
	for i = 1, math.min(count, #order) do
		spots[i] = order[i].spot
	end
	return spots
end

-- Every enemy unit's distance, for when none is near: the rare case that the
-- engine's own search below finds nothing.
local function NearestEnemyAnywhere(team, x, z)
	local best, bestD
	for _, other in ipairs(Tarnel.GetTeamList()) do
		if not Tarnel.AreTeamsAllied(team.id, other) and other ~= Tarnel.GetGaiaTeamID() then
			for _, unitID in ipairs(Tarnel.GetTeamUnits(other) or {}) do
				local ux, _, uz = Tarnel.GetUnitPosition(unitID)
				local d = ux and Distance2(x, z, ux, uz)
				if d and (bestD == nil or d < bestD or (d == bestD and unitID < best)) then
					best, bestD = unitID, d
				end
			end
		end
	end
	return best
end

-- The engine's search walks only the map squares within the range; a walk over
-- every enemy unit for each idle one grows with the square of the armies.
local NEAR_RANGE = 1200

local function NearestEnemy(team, unitID, x, z)
	return Tarnel.GetUnitNearestEnemy(unitID, NEAR_RANGE, false) or NearestEnemyAnywhere(team, x, z)
end

local function Towards(x, z, tx, tz, distance)
	local dx, dz = tx - x, tz - z
	local length = math.sqrt(dx * dx + dz * dz)
	if length < 1 then
		return x, z
	end
	return x + dx / length * distance, z + dz / length * distance
end

local Stage

local function Build(builderID, unitDefID, x, z, facing)
	Tarnel.GiveOrderToUnit(builderID, -unitDefID, {x, 0, z, facing or 0}, {"shift"})
end

-- The commander's list: two extractors, energy, four factories (more with a
-- bigger queue), more energy and two more extractors.
local function QueueBase(team)
	local c = team.commander
	local cdef = Tarnel.GetUnitDefID(c)
	local x, z = team.startX, team.startZ
	local ex, ez = team.enemyX, team.enemyZ
	local level = team.level
	local spots = NearestSpots(x, z, level.extractors)
	local extractor, energy, factory = SideUnit(cdef, "extractor"), SideUnit(cdef, "energy"), SideUnit(cdef, "factory")
	local facing = (ez > z) and 0 or 2

	-- across the line to the enemy, one way for one side and the other way for the
	-- other, so that bases on a mirrored map are laid out alike
	local ax, az = Towards(0, 0, ez - z, x - ex, 1)
	for i = 1, math.min(2, #spots) do
		Build(c, extractor, spots[i].x, spots[i].z)
	end
	local sx, sz = Towards(x, z, ex, ez, -120)
	Build(c, energy, sx, sz)
	local factories = math.min(level.factories * multiplier, MAX_FACTORIES)
	local sites = {}
	for i = 1, factories do
		local line, slot = math.floor((i - 1) / FACTORIES_PER_LINE), (i - 1) % FACTORIES_PER_LINE
		local inLine = math.min(FACTORIES_PER_LINE, factories - line * FACTORIES_PER_LINE)
		local across = (slot - (inLine - 1) / 2) * FACTORY_SPACING
		if line % 2 == 1 then
			-- none on the middle, where a metal spot lies and a lane runs out between them
			local half = math.floor(inLine / 2)
			across = ((slot < half) and (slot - half) or (slot - half + 1)) * FACTORY_SPACING
		end
		local fx, fz = Towards(x, z, ex, ez, 200 + LINE_SPACING * line)
		sites[i] = {fx + across * ax, fz + across * az}
	end
	local first = math.min((level.firstFactories or level.factories) * multiplier, factories)
	for i = 1, first do
		Build(c, factory, sites[i][1], sites[i][2], facing)
	end
	-- an energy plant's footprint is 64 wide: closer ones overlap the first, and
	-- the command queue refuses a building that overlaps one queued before it
	for _, across in ipairs(level.energy) do
		Build(c, energy, sx + across * ax, sz + across * az)
	end
	for i = first + 1, factories do
		Build(c, factory, sites[i][1], sites[i][2], facing)
	end
	for i = 3, #spots do
		Build(c, extractor, spots[i].x, spots[i].z)
	end
	local lines = math.ceil(factories / FACTORIES_PER_LINE)
	team.rallyX, team.rallyZ = Towards(x, z, ex, ez, 560 + LINE_SPACING * (lines - 1))
end

-- The commander's definition names the team's side; it outlives the commander.
local function SideDefOf(team)
	return (team.commander and Tarnel.GetUnitDefID(team.commander)) or team.commanderDefID
end

-- A transport built once, next after what the factory builds now: an order
-- given with "alt" to a factory on repeat is not repeated.
local function OrderTransport(team, factoryID)
	team.transportFactory = factoryID
	Tarnel.GiveOrderToUnit(factoryID, -SideUnit(SideDefOf(team), "transport"), {}, {"alt"})
end

local function Flies(team)
	return Tarnel.GetGameFrame() >= team.level.airFrame
end

-- The gunships of the repeated queue: on a factory that started before its
-- team flies, added once it does.
local function QueueGunships(team, factoryID)
	local cdef = SideDefOf(team)
	for _ = 1, multiplier do
		Tarnel.GiveOrderToUnit(factoryID, -SideUnit(cdef, "gunship"), {}, {})
	end
end

local function StartFactory(team, factoryID)
	local cdef = SideDefOf(team)
	local flies = Flies(team)
	Tarnel.GiveOrderToUnit(factoryID, CMD.REPEAT, {1}, {})
	for _ = 1, multiplier do
		for _, role in ipairs(team.level.mix or GROUND_MIX) do
			Tarnel.GiveOrderToUnit(factoryID, -SideUnit(cdef, role), {}, {})
		end
		if flies then
			Tarnel.GiveOrderToUnit(factoryID, -SideUnit(cdef, "gunship"), {}, {})
		end
	end
	Tarnel.GiveOrderToUnit(factoryID, CMD.MOVE, {team.rallyX, 0, team.rallyZ}, {})
	if not flies then
		team.grounded[#team.grounded + 1] = factoryID
	elseif team.transport == nil and team.transportFactory == nil then
		OrderTransport(team, factoryID)
	end
end

-- What a transport carries: a ground combat unit; a gunship flies by itself.
local CARRIED = {raider = true, tank = true, rocket = true}
-- How far along the way from the rally point to the enemy's base a carried unit is dropped.
local DROP_AT = 0.55

-- The transport takes the unit that has waited longest at the rally point to the
-- drop point and comes back; without one it waits, and the team's next think
-- tries again.
local function Ferry(team)
	local transportID = team.transport
	if transportID == nil or not team.transportReady or team.passenger ~= nil then
		return
	end
	for i, unitID in ipairs(team.gathering) do
		if CARRIED[Role(Tarnel.GetUnitDefID(unitID))] then
			table.remove(team.gathering, i)
			team.passenger = unitID
			local dx = team.rallyX + (team.enemyX - team.rallyX) * DROP_AT
			local dz = team.rallyZ + (team.enemyZ - team.rallyZ) * DROP_AT
			-- A passenger within reach is picked up at once, inside the first order,
			-- and the transport goes idle there before the rest is given.
			team.ordering = true
			Tarnel.GiveOrderToUnit(transportID, CMD.LOAD_UNITS, {unitID}, {})
			Tarnel.GiveOrderToUnit(transportID, CMD.UNLOAD_UNIT, {dx, 0, dz}, {"shift"})
			Tarnel.GiveOrderToUnit(transportID, CMD.MOVE, {team.rallyX, 0, team.rallyZ}, {"shift"})
			team.ordering = false
			return
		end
	end
end

local function Attack(team, unitID)
	local x, _, z = Tarnel.GetUnitPosition(unitID)
	if x == nil then
		return
	end
	local target = NearestEnemy(team, unitID, x, z)
	if target then
		local tx, _, tz = Tarnel.GetUnitPosition(target)
		Tarnel.GiveOrderToUnit(unitID, CMD.FIGHT, {tx, 0, tz}, {})
	end
end

-- A wave fights its way to the enemy's base; once there (idle), each of its
-- units goes for the nearest enemy unit left. Each unit heads for its own
-- square of a grid over the base: a wave sent to one point crowds onto it, and
-- units pressed together that tightly neither reach their goal (and never go
-- idle) nor manage to shoot what is pressed among them.
local WAVE_SPACING = 48

-- Each of `units` fights its way to its own square of a grid around (x, z).
local function FightInGrid(units, x, z)
	local columns = math.max(1, math.ceil(math.sqrt(#units)))
	local half = (columns - 1) * WAVE_SPACING / 2
	for i, unitID in ipairs(units) do
		local column, row = (i - 1) % columns, math.floor((i - 1) / columns)
		Tarnel.GiveOrderToUnit(unitID, CMD.FIGHT, {x - half + column * WAVE_SPACING, 0, z - half + row * WAVE_SPACING}, {})
	end
end

-- A level that regroups sends a wave first to a point on the way, short of the
-- enemy's base: raiders outrun tanks and walkers, and a wave strung out along
-- the road meets the enemy a few at a time. Once most of it stands there (or
-- it has waited long enough), it goes on together against what the team has
-- seen of the enemy's factories and commander.
local STAGE_AT = 0.45
local STAGE_WAIT = 40 * Game.gameSpeed
local STAGED_SHARE = 0.8

Stage = function(team, units)
	local x = team.rallyX + (team.enemyX - team.rallyX) * STAGE_AT
	local z = team.rallyZ + (team.enemyZ - team.rallyZ) * STAGE_AT
	local wave = {units = units, arrived = {}, frame = Tarnel.GetGameFrame(), x = x, z = z}
	team.waves[#team.waves + 1] = wave
	for _, unitID in ipairs(units) do
		team.staging[unitID] = wave
	end
	FightInGrid(units, x, z)
end

-- What the team's side has seen of the enemy's factories and commander, the
-- nearest to (x, z) first; else the enemy's start position.
local function BaseTarget(team, x, z)
	local best, bestD
	for _, unitID in ipairs(team.seenOrder) do
		local seen = team.seen[unitID]
		local d = Distance2(x, z, seen.x, seen.z)
		if bestD == nil or d < bestD then
			best, bestD = seen, d
		end
	end
	if best then
		return best.x, best.z
	end
	return team.enemyX, team.enemyZ
end

local function Push(team, wave)
	local units = {}
	for _, unitID in ipairs(wave.units) do
		if team.staging[unitID] == wave then
			team.staging[unitID] = nil
			team.army[unitID] = true
			units[#units + 1] = unitID
		end
	end
	FightInGrid(units, BaseTarget(team, wave.x, wave.z))
end

local function Regroup(team, n)
	for i = #team.waves, 1, -1 do
		local wave = team.waves[i]
		local alive, arrived = 0, 0
		for _, unitID in ipairs(wave.units) do
			if team.staging[unitID] == wave then
				alive = alive + 1
				arrived = arrived + (wave.arrived[unitID] and 1 or 0)
			end
		end
		if alive == 0 or arrived >= alive * STAGED_SHARE or n >= wave.frame + STAGE_WAIT then
			table.remove(team.waves, i)
			Push(team, wave)
		end
	end
end

-- The enemy's factories and commander that the team's side sees now are kept
-- with where they stood, until they die.
local function Scout(team)
	local allyTeam = Tarnel.GetTeamAllyTeamID(team.id)
	for _, other in ipairs(Tarnel.GetTeamList()) do
		if not Tarnel.AreTeamsAllied(team.id, other) and other ~= Tarnel.GetGaiaTeamID() then
			for _, unitID in ipairs(Tarnel.GetTeamUnits(other) or {}) do
				local role = Role(Tarnel.GetUnitDefID(unitID))
				if (role == "factory" or role == "commander") and Tarnel.IsUnitInLos(unitID, allyTeam) then
					local x, _, z = Tarnel.GetUnitPosition(unitID)
					if team.seen[unitID] == nil then
						team.seenOrder[#team.seenOrder + 1] = unitID
					end
					team.seen[unitID] = {x = x, z = z}
				end
			end
		end
	end
end

-- A level that defends sends what waits at the rally point against the
-- nearest enemy unit its side sees near the base: units that hold their
-- position would let a raid pass them by.
local DEFEND_RANGE = 900
local DEFEND_AGAIN2 = 250 * 250

local function Defend(team)
	if #team.gathering == 0 then
		return
	end
	local allyTeam = Tarnel.GetTeamAllyTeamID(team.id)
	local best, bestD
	for _, unitID in ipairs(Tarnel.GetUnitsInCylinder(team.startX, team.startZ, DEFEND_RANGE) or {}) do
		if not Tarnel.AreTeamsAllied(team.id, Tarnel.GetUnitTeam(unitID)) and Tarnel.IsUnitInLos(unitID, allyTeam) then
			local x, _, z = Tarnel.GetUnitPosition(unitID)
			local d = Distance2(team.startX, team.startZ, x, z)
			if bestD == nil or d < bestD then
				best, bestD = {x, z}, d
			end
		end
	end
	if best then
		-- an order anew asks for a path anew: only for a target that moved on
		-- far, or for a unit that had none
		if team.defending == nil or Distance2(team.defending[1], team.defending[2], best[1], best[2]) > DEFEND_AGAIN2 then
			team.defending = best
			team.defenders = {}
		end
		for _, unitID in ipairs(team.gathering) do
			if not team.defenders[unitID] then
				team.defenders[unitID] = true
				Tarnel.GiveOrderToUnit(unitID, CMD.FIGHT, {team.defending[1], 0, team.defending[2]}, {})
			end
		end
	elseif team.defending then
		team.defending = nil
		for _, unitID in ipairs(team.gathering) do
			Tarnel.GiveOrderToUnit(unitID, CMD.MOVE, {team.rallyX, 0, team.rallyZ}, {})
		end
	end
end

local function SendWave(team)
	local level = team.level
	local wave = team.gathering
	team.gathering = {}
	if level.waveCap then
		local cap = level.waveCap * multiplier
		for i = cap + 1, #wave do
			team.gathering[#team.gathering + 1] = wave[i]
			wave[i] = nil
		end
	end
	team.nextWave = Tarnel.GetGameFrame() + level.wavePeriod
	team.waveSize = math.min(team.waveSize + level.waveGrowth, level.maxWave * multiplier)
	if level.regroup then
		Stage(team, wave)
		return
	end
	local columns = math.max(1, math.ceil(math.sqrt(#wave)))
	local half = (columns - 1) * WAVE_SPACING / 2
	for i, unitID in ipairs(wave) do
		team.army[unitID] = true
		local column, row = (i - 1) % columns, math.floor((i - 1) / columns)
		local x = team.enemyX - half + column * WAVE_SPACING
		local z = team.enemyZ - half + row * WAVE_SPACING
		Tarnel.GiveOrderToUnit(unitID, CMD.FIGHT, {x, 0, z}, {})
	end
end

-- A builder that works `times` as fast as its definition says.
local function SpeedUp(unitID, unitDefID, times)
	if times ~= 1 then
		Tarnel.SetUnitBuildSpeed(unitID, UnitDefs[unitDefID].buildSpeed * times)
	end
end

local function TakeCommander(team, unitID, unitDefID)
	if team.commander == nil and Role(unitDefID) == "commander" then
		team.commander = unitID
		team.commanderDefID = unitDefID
		-- the bigger base stands about as soon as the usual one
		SpeedUp(unitID, unitDefID, multiplier * team.level.builderSpeed)
		QueueBase(team)
	end
end

function gadget.UnitCreated(unitID, unitDefID, teamID)
	local team = teams[teamID]
	if team then
		TakeCommander(team, unitID, unitDefID)
	end
end

function gadget.GameStart()
	local playing = {}
	for _, teamID in ipairs(Tarnel.GetTeamList()) do
		if teamID ~= Tarnel.GetGaiaTeamID() then
			playing[#playing + 1] = teamID
		end
	end
	for _, teamID in ipairs(playing) do
		if #Tarnel.GetPlayerList(teamID) == 0 and Tarnel.GetAIInfo(teamID) == nil then
			local x, _, z = Tarnel.GetTeamStartPosition(teamID)
			-- the enemy's base: the first start position of another ally team
			local ex, ez = x, z
			for _, other in ipairs(playing) do
				if not Tarnel.AreTeamsAllied(teamID, other) then
					ex, _, ez = Tarnel.GetTeamStartPosition(other)
					break
				end
			end
			local levelName = LevelOf(teamID)
			local level = LEVELS[levelName]
			local team = {id = teamID, startX = x, startZ = z, enemyX = ex, enemyZ = ez, levelName = levelName,
				level = level, nextWave = level.firstWaveFrame, grounded = {},
				gathering = {}, army = {}, waveSize = level.firstWave * multiplier, factories = {}, extractors = {},
				energyPlants = {}, waves = {}, staging = {}, seen = {}, seenOrder = {}, idling = {}, idleAgain = {}, idleAgainSet = {}}
			teams[teamID] = team
			Tarnel.Echo(string.format("[Demo] team %d: the scripted opponent plays it at %s", teamID, levelName))
			teamOrder[#teamOrder + 1] = teamID
			-- the start units may be there already, put down by a gadget before this one
			for _, unitID in ipairs(Tarnel.GetTeamUnits(teamID)) do
				TakeCommander(team, unitID, Tarnel.GetUnitDefID(unitID))
			end
		end
	end
end

local function Remove(list, unitID)
	for i = #list, 1, -1 do
		if list[i] == unitID then
			table.remove(list, i)
		end
	end
end

function gadget.UnitFinished(unitID, unitDefID, teamID)
	local team = teams[teamID]
	if team and Role(unitDefID) == "factory" then
		team.factories[#team.factories + 1] = unitID
		-- what the factories that fit in the base cannot build of the larger queue
		local factories = team.level.factories
		SpeedUp(unitID, unitDefID,
			team.level.factorySpeed * multiplier * factories / math.min(factories * multiplier, MAX_FACTORIES))
		StartFactory(team, unitID)
	elseif team and Role(unitDefID) == "extractor" then
		team.extractors[#team.extractors + 1] = unitID
	elseif team and Role(unitDefID) == "energy" then
		team.energyPlants[#team.energyPlants + 1] = unitID
	end
end

-- The scaled-up game's bonus: (multiplier - 1) times what the extractors draw
-- and what the energy plants and the commander make.
local function PayForTheQueue(team)
	local metal = 0
	for _, unitID in ipairs(team.extractors) do
		metal = metal + (Tarnel.GetUnitMetalExtraction(unitID) or 0)
	end
	local energy = team.commander and UnitDefs[team.commanderDefID].energyMake or 0
	for _, unitID in ipairs(team.energyPlants) do
		energy = energy + UnitDefs[Tarnel.GetUnitDefID(unitID)].energyMake
	end
	Tarnel.AddTeamResource(team.id, "metal", metal * (multiplier - 1))
	Tarnel.AddTeamResource(team.id, "energy", energy * (multiplier - 1))
end

function gadget.UnitFromFactory(unitID, unitDefID, teamID)
	local team = teams[teamID]
	if team == nil then
		return
	end
	if Role(unitDefID) == "transport" then
		-- Its factory still leads it out to the rally point, and an order given
		-- before it gets there is lost: it ferries once it has first gone idle.
		team.transport = unitID
		team.transportReady = false
		team.transportFactory = nil
	else
		team.gathering[#team.gathering + 1] = unitID
	end
end

-- A carried unit set down fights on from there; one dropped nowhere near (its
-- transport shot down on the way) does too.
function gadget.UnitUnloaded(unitID, unitDefID, teamID)
	local team = teams[teamID]
	if team and unitID == team.passenger then
		team.passenger = nil
		team.army[unitID] = true
		Attack(team, unitID)
	end
end

local HandleIdle

-- An order that leaves the unit idle at once (a unit that cannot move from where it
-- stands, a target it cannot reach) calls this again from inside that order: such a
-- unit waits for the team's next think instead of being ordered again and again.
function gadget.UnitIdle(unitID, unitDefID, teamID)
	local team = teams[teamID]
	if team == nil then
		return
	end
	if team.idling[unitID] then
		if not team.idleAgainSet[unitID] then
			team.idleAgainSet[unitID] = true
			team.idleAgain[#team.idleAgain + 1] = unitID
		end
		return
	end
	team.idling[unitID] = true
	local ok, err = pcall(HandleIdle, team, unitID)
	team.idling[unitID] = nil
	if not ok then
		error(err, 0)
	end
end

-- The units that went idle again inside their own idle handling, in that order; those
-- still idle are handled once more.
local function IdleAgain(team)
	local units = team.idleAgain
	team.idleAgain = {}
	team.idleAgainSet = {}
	for _, unitID in ipairs(units) do
		if Tarnel.GetUnitIsDead(unitID) == false and (Tarnel.GetUnitCommandCount(unitID) or 0) == 0 then
			gadget.UnitIdle(unitID, Tarnel.GetUnitDefID(unitID), team.id)
		end
	end
end

HandleIdle = function(team, unitID)
	if team.staging[unitID] then
		team.staging[unitID].arrived[unitID] = true
	elseif team.army[unitID] then
		Attack(team, unitID)
	elseif unitID == team.transport and not team.ordering then
		team.transportReady = true
		local carried = Tarnel.GetUnitIsTransporting(unitID) or {}
		if #carried > 0 then
			-- no room to set it down where it was to go: down here, then
			local x, _, z = Tarnel.GetUnitPosition(unitID)
			Tarnel.GiveOrderToUnit(unitID, CMD.UNLOAD_UNIT, {x, 0, z}, {})
			return
		end
		if team.passenger ~= nil then
			-- never picked up: it fights from where it waited
			local passenger = team.passenger
			team.passenger = nil
			team.army[passenger] = true
			Attack(team, passenger)
		end
		Ferry(team)
	elseif unitID == team.commander and #team.factories > 0 then
		team.guarding = true
		Tarnel.GiveOrderToUnit(unitID, CMD.GUARD, {team.factories[1]}, {})
	end
end

-- A level that rebuilds has its commander put a lost factory, energy plant or
-- extractor up again where it stood: after what it builds now, or at once
-- if it only guards.
local REBUILT = {factory = true, energy = true, extractor = true}

local function Rebuild(team, unitID, unitDefID)
	local c = team.commander
	if not team.level.rebuild or c == nil or not REBUILT[Role(unitDefID)] then
		return
	end
	local x, _, z = Tarnel.GetUnitPosition(unitID)
	if x == nil then
		return
	end
	local facing = (team.enemyZ > team.startZ) and 0 or 2
	Tarnel.GiveOrderToUnit(c, -unitDefID, {x, 0, z, facing}, team.guarding and {} or {"shift"})
	team.guarding = false
end

function gadget.UnitDestroyed(unitID, unitDefID, teamID)
	for _, otherID in ipairs(teamOrder) do
		local other = teams[otherID]
		if other.seen[unitID] then
			other.seen[unitID] = nil
			Remove(other.seenOrder, unitID)
		end
	end
	local team = teams[teamID]
	if team == nil then
		return
	end
	team.army[unitID] = nil
	team.staging[unitID] = nil
	Remove(team.gathering, unitID)
	Remove(team.factories, unitID)
	Remove(team.extractors, unitID)
	Remove(team.energyPlants, unitID)
	Remove(team.grounded, unitID)
	if unitID == team.commander then
		team.commander = nil
	end
	Rebuild(team, unitID, unitDefID)
	if unitID == team.passenger then
		team.passenger = nil
	end
	if unitID == team.transport then
		-- one still waiting to be picked up fights from where it waited; one on
		-- board goes down with the transport
		local passenger = team.passenger
		team.transport = nil
		team.passenger = nil
		if passenger and Tarnel.GetUnitIsDead(passenger) == false and Tarnel.GetUnitTransporter(passenger) == nil then
			team.army[passenger] = true
			Attack(team, passenger)
		end
	end
	if unitID == team.transportFactory then
		team.transportFactory = nil
	end
end

-- What a level that holds back promises: no unit of the team in the enemy's half
-- (beyond the middle of the line between the start positions) before its first
-- wave may go. The log says once whether it kept to that.
local function CheckOwnHalf(team, n)
	local holdUntil = team.level.firstWaveFrame
	if team.halfChecked or holdUntil == 0 then
		return
	end
	if n >= holdUntil then
		team.halfChecked = true
		Tarnel.Echo(string.format("[Demo] team %d (%s) kept to its own half until frame %d", team.id, team.levelName,
			holdUntil))
		return
	end
	local dx, dz = team.enemyX - team.startX, team.enemyZ - team.startZ
	local middle = (dx * dx + dz * dz) / 2
	for _, unitID in ipairs(Tarnel.GetTeamUnits(team.id)) do
		local ux, _, uz = Tarnel.GetUnitPosition(unitID)
		if ux and (ux - team.startX) * dx + (uz - team.startZ) * dz > middle then
			team.halfChecked = true
			Tarnel.Echo(string.format("[Demo] team %d (%s): unit %d (%s) in the enemy's half at frame %d, before frame %d",
				team.id, team.levelName, unitID, Role(Tarnel.GetUnitDefID(unitID)), n, holdUntil))
			return
		end
	end
end

function gadget.GameFrame(n)
	for i, teamID in ipairs(teamOrder) do
		-- each team thinks on its own frame of the period
		if n % THINK_PERIOD == i then
			local team = teams[teamID]
			IdleAgain(team)
			if #team.gathering >= team.waveSize and n >= team.nextWave then
				SendWave(team)
			end
			local flies = Flies(team)
			if flies and #team.grounded > 0 then
				for _, factoryID in ipairs(team.grounded) do
					QueueGunships(team, factoryID)
				end
				team.grounded = {}
			end
			if flies and team.transport == nil and team.transportFactory == nil and #team.factories > 0 then
				OrderTransport(team, team.factories[1])
			end
			Ferry(team)
			if team.level.regroup then
				Scout(team)
				Regroup(team, n)
			end
			if team.level.defend then
				Defend(team)
			end
			CheckOwnHalf(team, n)
			if multiplier > 1 then
				PayForTheQueue(team)
			end
			-- A commander with nothing left to build and no factory to guard fights
			-- towards the nearest enemy itself.
			local c = team.commander
			if c and #team.factories == 0 and (Tarnel.GetUnitCommandCount(c) or 0) == 0 and n >= team.level.firstWaveFrame then
				Attack(team, c)
			end
		end
	end
end

return gadget
