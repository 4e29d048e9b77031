-- Two ally teams meet in the middle of the map: tanks against walkers, with
-- wrecks where they die. Every 45 frames each unit still alive gets a goal
-- drawn from the plan below, which lives only in this Lua state, so that a
-- game whose Lua state did not come back from a save would give other orders.
-- The match ends at frame 300. A game loaded from an archive save logs the entry
-- that the rules' unsynced half wrote into it (draw.lua).
local plan = {waves = 0, units = {}, step = 7}

local function Wave(n)
	plan.waves = plan.waves + 1
	for i = 0, 3 do
		local tank = Tarnel.CreateUnit("tank", 60 + 50 * i, 0, 60, 0, 0)
		local bot = Tarnel.CreateUnit("bot", 60 + 50 * i, 0, 440, 2, 1)
		plan.units[#plan.units + 1] = tank
		plan.units[#plan.units + 1] = bot
		Tarnel.SetUnitMoveGoal(tank, 80 + 50 * i, 0, 260)
		Tarnel.SetUnitMoveGoal(bot, 80 + 50 * i, 0, 240)
	end
	plan.step = plan.step + n % 11
end

function GameFrame(n)
	if n == 1 or n == 120 then
		Wave(n)
	end
	if n % 45 == 0 then
		if Tarnel.Echo then
			Tarnel.Echo("[plan] frame " .. n .. " waves " .. plan.waves .. " step " .. plan.step)
		end
		for k, unitID in ipairs(plan.units) do
			if Tarnel.ValidUnitID(unitID) then
				local x = 40 + (k * 37 + n * plan.step) % 420
				local z = 40 + (k * 53 + n + plan.waves * 17) % 420
				Tarnel.SetUnitMoveGoal(unitID, x, 0, z)
			end
		end
	end
	if n == 300 then
		Tarnel.GameOver({0})
	end
end

function Load(zip)
	if zip:open("rules/plan.txt") then
		Tarnel.Echo("[plan] restored " .. zip:read("*a"))
	end
end
