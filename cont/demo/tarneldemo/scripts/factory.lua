-- The factory's Lua unit script: when the factory starts work its doors swing
-- open and it tells the engine its yard is open and it stands ready to build
-- (the yard-open, bugger-off and build-stance unit values); when it stops they
-- shut again. Units are built on the pad.
return function(unitID, unitDefID, piece, S)
	local doorSpeed = math.rad(90)
	local open = math.rad(80)

	local function Yard(isOpen)
		local angle = isOpen and open or 0
		S.Turn(piece.door_left, S.y_axis, angle, doorSpeed)
		S.Turn(piece.door_right, S.y_axis, -angle, doorSpeed)
		S.SetUnitValue(COB.YARD_OPEN, isOpen)
		S.SetUnitValue(COB.BUGGER_OFF, isOpen)
		S.SetUnitValue(COB.INBUILDSTANCE, isOpen)
	end

	return {
		QueryBuildInfo = function() return piece.pad end,
		QueryNanoPiece = function() return piece.nano end,
		Activate = function() Yard(true) end,
		Deactivate = function() Yard(false) end,
		StartBuilding = function() Yard(true) end,
		Killed = function() return 1 end,
	}
end
