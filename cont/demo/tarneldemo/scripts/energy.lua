-- The energy plant's Lua unit script: its panel tilts up when it starts working.
return function(unitID, unitDefID, piece, S)
	return {
		Activate = function() S.Turn(piece.panel, S.x_axis, math.rad(-25), math.rad(20)) end,
		Deactivate = function() S.Turn(piece.panel, S.x_axis, 0, math.rad(20)) end,
		Killed = function() return 1 end,
	}
end
