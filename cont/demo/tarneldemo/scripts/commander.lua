-- The commander's Lua unit script: the gun's (scripts/gun.lua: the torso is its
-- turret, the gun arm its barrel), and the torso also turns towards what it
-- builds; the nano emitter is where its build beam starts.
local Gun = VFS.Include("scripts/gun.lua")

return function(unitID, unitDefID, piece, S)
	local callIns = Gun(unitID, unitDefID, piece, S)
	local turnSpeed = math.rad(150)

	callIns.QueryNanoPiece = function() return piece.nano end
	callIns.StartBuilding = function(heading, pitch)
		-- without a heading: a build that needs no turning
		if heading then
			S.Turn(piece.turret, S.y_axis, heading, turnSpeed)
		end
	end
	callIns.StopBuilding = function()
		S.Turn(piece.turret, S.y_axis, 0, turnSpeed)
	end
	return callIns
end
