-- Ends the game: once only one ally team has units left, that ally team wins;
-- at the time limit (mod option time_limit, minutes of game time; 0 for none)
-- the ally teams with the greatest unit value win, the value of a unit being
-- its metal cost plus a tenth of its energy cost. The reason goes to the log.
local gadget = {}

local timeLimitFrames = math.floor((tonumber(Tarnel.GetModOptions().time_limit) or 20) * 60 * Game.gameSpeed)
local CHECK_PERIOD = 30
local over = false

local function AllyTeams()
	local gaia = Tarnel.GetGaiaTeamID()
	local allies, order = {}, {}
	for _, teamID in ipairs(Tarnel.GetTeamList()) do
		if teamID ~= gaia then
			local allyTeam = Tarnel.GetTeamAllyTeamID(teamID)
			if allies[allyTeam] == nil then
				allies[allyTeam] = {}
				order[#order + 1] = allyTeam
			end
			local teams = allies[allyTeam]
			teams[#teams + 1] = teamID
		end
	end
	table.sort(order)
	return allies, order
end

local function UnitValue(teams)
	local value = 0
	for _, teamID in ipairs(teams) do
		for _, unitID in ipairs(Tarnel.GetTeamUnits(teamID)) do
			local def = UnitDefs[Tarnel.GetUnitDefID(unitID)]
			value = value + def.metalCost + def.energyCost / 10
		end
	end
	return value
end

local function End(winners, reason)
	over = true
	local names = {}
	for i, allyTeam in ipairs(winners) do
		names[i] = tostring(allyTeam)
	end
	Tarnel.Echo(string.format("[Demo] game over at frame %d: %s; winning ally teams: %s", Tarnel.GetGameFrame(),
		reason, (#names > 0) and table.concat(names, " ") or "none"))
	Tarnel.GameOver(winners)
end

local function CheckSurvivors(allies, order)
	local standing = {}
	for _, allyTeam in ipairs(order) do
		local count = 0
		for _, teamID in ipairs(allies[allyTeam]) do
			count = count + Tarnel.GetTeamUnitCount(teamID)
		end
		if count > 0 then
			standing[#standing + 1] = allyTeam
		end
	end
	if #standing <= 1 and #order > 1 then
		End(standing, "every other ally team has lost all its units")
	end
end

local function CheckTimeLimit(allies, order, n)
	if timeLimitFrames <= 0 or n < timeLimitFrames then
		return
	end
	local best, winners, values = -1, {}, {}
	for _, allyTeam in ipairs(order) do
		local value = UnitValue(allies[allyTeam])
		values[#values + 1] = string.format("%d=%.0f", allyTeam, value)
		if value > best then
			best, winners = value, {allyTeam}
		elseif value == best then
			winners[#winners + 1] = allyTeam
		end
	end
	End(winners, "time limit reached, unit values " .. table.concat(values, " "))
end

function gadget.GameFrame(n)
	if over or n < CHECK_PERIOD or n % CHECK_PERIOD ~= 0 then
		return
	end
	local allies, order = AllyTeams()
	CheckSurvivors(allies, order)
	if not over then
		CheckTimeLimit(allies, order, n)
	end
end

return gadget
