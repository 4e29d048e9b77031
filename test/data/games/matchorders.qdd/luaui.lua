-- Orders every tank the rules made to one place at frame 30 and selects them.
local tanks = {}

function UnitCreated(unitID, unitDefID, team)
	tanks[#tanks + 1] = unitID
end

function GameFrame(n)
	if n == 30 then
		local sent = Tarnel.GiveOrderToUnitArray(tanks, 10, {100, 0, 100}, 0)
		Tarnel.SelectUnitArray(tanks)
		Tarnel.Echo("[MatchOrders] sent " .. tostring(sent) .. " to " .. #tanks .. ", selected "
			.. Tarnel.GetSelectedUnitsCount())
	end
end
