-- Puts each playing team's commander, the start unit of its side, on the
-- team's start position when the game starts, facing the middle of all start
-- positions, and gives the team its starting metal and energy.
local gadget = {}

local START_METAL = 1000
local START_ENERGY = 1000

local function PlayingTeams()
	local gaia = Tarnel.GetGaiaTeamID()
	local teams = {}
	for _, teamID in ipairs(Tarnel.GetTeamList()) do
		if teamID ~= gaia then
			teams[#teams + 1] = teamID
		end
	end
	return teams
end

-- 0 south, 1 east, 2 north, 3 west: the facing that looks from (x, z) towards (tx, tz).
local function FacingTowards(x, z, tx, tz)
	local dx, dz = tx - x, tz - z
	if math.abs(dx) > math.abs(dz) then
		return (dx > 0) and 1 or 3
	end
	return (dz > 0) and 0 or 2
end

function gadget.GameStart()
	local teams = PlayingTeams()
	local cx, cz = 0, 0
	for _, teamID in ipairs(teams) do
		local x, _, z = Tarnel.GetTeamStartPosition(teamID)
		cx, cz = cx + x / #teams, cz + z / #teams
	end
	for _, teamID in ipairs(teams) do
		local _, _, _, _, side = Tarnel.GetTeamInfo(teamID)
		local startUnit = Tarnel.GetSideData(side)
		if startUnit == nil then
			-- a team without a side of this game gets the first side's commander
			local _
			_, startUnit = Tarnel.GetSideData(1)
		end
		local x, y, z = Tarnel.GetTeamStartPosition(teamID)
		Tarnel.SetTeamResource(teamID, "ms", START_METAL)
		Tarnel.SetTeamResource(teamID, "es", START_ENERGY)
		Tarnel.SetTeamResource(teamID, "metal", START_METAL)
		Tarnel.SetTeamResource(teamID, "energy", START_ENERGY)
		Tarnel.CreateUnit(startUnit, x, y, z, FacingTowards(x, z, cx, cz), teamID)
	end
end

gadget.PlayingTeams = PlayingTeams
return gadget
