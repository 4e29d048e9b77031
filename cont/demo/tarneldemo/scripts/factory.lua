-- The factory's Lua unit script: its doors swing open while it builds and shut
-- when it stops; units are built on the pad.
return function(unitID, unitDefID, piece, S)
	local doorSpeed = math.rad(90)
	local open = math.rad(80)

	return {
		QueryBuildInfo = function() return piece.pad end,
		QueryNanoPiece = function() return piece.nano end,
		StartBuilding = function()
			S.Turn(piece.door_left, S.y_axis, open, doorSpeed)
			S.Turn(piece.door_right, S.y_axis, -open, doorSpeed)
		end,
		StopBuilding = function()
			S.Turn(piece.door_left, S.y_axis, 0, doorSpeed)
			S.Turn(piece.door_right, S.y_axis, 0, doorSpeed)
		end,
		Killed = function() return 1 end,
	}
end
