-- Four tanks drive off at the first frame, so that every checksum of the match
-- differs from the one before; the game ends at frame 90 with ally team 0 as
-- the winner.
function GameFrame(n)
	if n == 1 then
		for i = 0, 3 do
			local unitID = Tarnel.CreateUnit("tank", 200 + 40 * i, 0, 200, 0, 0)
			Tarnel.SetUnitMoveGoal(unitID, 600, 0, 300 + 60 * i)
		end
	end
	if n == 90 then
		Tarnel.GameOver({0})
	end
end
