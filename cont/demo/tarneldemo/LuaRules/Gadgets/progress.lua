-- Reports the match to the log: every 30 seconds of game time each team's
-- unit count and metal, and at the game over what was built, hit, carried and
-- wrecked (units from factories by role, hits by weapon, units a transport set
-- down, wrecks left by destroyed units) with the most units alive at once and the units finished in all, as
-- lines beginning with "[Demo]" that scripts/demo-match.py reads.
local gadget = {}

local REPORT_PERIOD = 30 * Game.gameSpeed
local built = {raider = 0, tank = 0, rocket = 0, gunship = 0, transport = 0}
local carried = 0
local hits = {}
local weaponOrder = {}
local destroyed = 0
local wrecks = 0
local alive = 0
local peak = 0
local finished = 0

function gadget.UnitCreated()
	alive = alive + 1
	peak = math.max(peak, alive)
end

function gadget.UnitFinished()
	finished = finished + 1
end

function gadget.GameStart()
	for id, def in pairs(WeaponDefs) do
		if hits[def.name] == nil then
			hits[def.name] = 0
			weaponOrder[#weaponOrder + 1] = def.name
		end
	end
	table.sort(weaponOrder)
end

function gadget.GameFrame(n)
	if n % REPORT_PERIOD ~= 0 then
		return
	end
	local parts = {}
	for _, teamID in ipairs(Tarnel.GetTeamList()) do
		if teamID ~= Tarnel.GetGaiaTeamID() then
			local metal = Tarnel.GetTeamResources(teamID, "metal")
			parts[#parts + 1] = string.format("team%d units=%d metal=%.0f", teamID, Tarnel.GetTeamUnitCount(teamID),
				metal or 0)
		end
	end
	Tarnel.Echo(string.format("[Demo] progress frame=%d %s", n, table.concat(parts, " ")))
end

function gadget.UnitFromFactory(unitID, unitDefID)
	local role = UnitDefs[unitDefID].customParams.role
	if built[role] then
		built[role] = built[role] + 1
	end
end

function gadget.UnitDamaged(unitID, unitDefID, teamID, damage, paralyzer, weaponDefID)
	local def = WeaponDefs[weaponDefID]
	if def and damage > 0 then
		hits[def.name] = hits[def.name] + 1
	end
end

function gadget.UnitUnloaded()
	carried = carried + 1
end

function gadget.UnitDestroyed()
	destroyed = destroyed + 1
	alive = alive - 1
end

-- Map features exist before the rules: every feature created while the game runs
-- is what a destroyed unit left.
function gadget.FeatureCreated()
	wrecks = wrecks + 1
end

function gadget.GameOver()
	local hitParts = {}
	for i, name in ipairs(weaponOrder) do
		hitParts[i] = name .. "=" .. hits[name]
	end
	Tarnel.Echo(string.format(
		"[Demo] summary built raider=%d tank=%d rocket=%d gunship=%d transport=%d hits %s carried=%d destroyed=%d "
			.. "wrecks=%d finished=%d alive_peak=%d",
		built.raider, built.tank, built.rocket, built.gunship, built.transport, table.concat(hitParts, " "), carried,
		destroyed, wrecks, finished, peak))
end

return gadget
