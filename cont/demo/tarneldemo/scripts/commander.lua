-- The commander's Lua unit script: the gun's (scripts/gun.lua: the torso is its
-- turret, the gun arm its barrel), and the torso also turns towards what it
-- builds, where it stands in build stance; the nano emitter is where its build
-- beam starts.
local Gun = VFS.Include("scripts/gun.lua")

return function(unitID, unitDefID, piece, S)
	local callIns = Gun(unitID, unitDefID, piece, S)
	local turnSpeed = math.rad(150)

	callIns.QueryNanoPiece = function() return piece.nano end
	-- The build stance tells the engine the commander may put build power into its buildee.
	callIns.StartBuilding = function(heading, pitch)
		-- without a heading: a build that needs no turning
		if heading then
			S.Turn(piece.turret, S.y_axis, heading, turnSpeed)
		end
		S.SetUnitValue(COB.INBUILDSTANCE, true)
	end
	callIns.StopBuilding = function()
		S.Turn(piece.turret, S.y_axis, 0, turnSpeed)
		S.SetUnitValue(COB.INBUILDSTANCE, false)
	end
	return callIns
end
