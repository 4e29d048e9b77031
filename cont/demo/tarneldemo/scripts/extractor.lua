-- The extractor's Lua unit script: the drill spins, the faster the more metal
-- it draws.
return function(unitID, unitDefID, piece, S)
	return {
		Activate = function() S.Spin(piece.drill, S.y_axis, math.rad(90), math.rad(30)) end,
		Deactivate = function() S.StopSpin(piece.drill, S.y_axis, math.rad(30)) end,
		ExtractionRateChanged = function(rate)
			S.Spin(piece.drill, S.y_axis, math.rad(60) + rate * math.rad(4000), math.rad(30))
		end,
		Killed = function() return 1 end,
	}
end
