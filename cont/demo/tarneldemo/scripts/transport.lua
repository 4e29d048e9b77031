-- The transport's Lua unit script: two rotors that turn opposite ways while it
-- flies, and the hook under its belly where a carried unit hangs.
return function(unitID, unitDefID, piece, S)
	return {
		Activate = function()
			S.Spin(piece.rotor_front, S.y_axis, math.rad(800), math.rad(300))
			S.Spin(piece.rotor_back, S.y_axis, math.rad(-800), math.rad(300))
		end,
		Deactivate = function()
			S.StopSpin(piece.rotor_front, S.y_axis, math.rad(200))
			S.StopSpin(piece.rotor_back, S.y_axis, math.rad(200))
		end,
		QueryTransport = function() return piece.link end,
		Killed = function() return 1 end,
	}
end
