-- The commander's Lua unit script: the torso turns towards what it aims at or
-- builds, the gun arm recoils after a shot, and the nano emitter is where its
-- build beam starts.
return function(unitID, unitDefID, piece, S)
	local turret, barrel, flare, nano = piece.turret, piece.barrel, piece.flare, piece.nano
	local turnSpeed = math.rad(150)

	local function Offset(current, wanted)
		local d = (wanted - current) % (2 * math.pi)
		return math.min(d, 2 * math.pi - d)
	end

	return {
		AimFromWeapon = function() return turret end,
		QueryWeapon = function() return flare end,
		AimWeapon = function(weaponNum, heading, pitch)
			S.Turn(turret, S.y_axis, heading, turnSpeed)
			S.Turn(barrel, S.x_axis, -pitch, turnSpeed)
			local _, yaw = S.GetPieceRotation(turret)
			return Offset(yaw, heading) <= math.rad(15)
		end,
		FireWeapon = function()
			S.Move(barrel, S.z_axis, -2)
			S.Move(barrel, S.z_axis, 0, 8)
		end,
		QueryNanoPiece = function() return nano end,
		StartBuilding = function(heading, pitch)
			-- without a heading: a build that needs no turning
			if heading then
				S.Turn(turret, S.y_axis, heading, turnSpeed)
			end
		end,
		StopBuilding = function()
			S.Turn(turret, S.y_axis, 0, turnSpeed)
		end,
		Killed = function() return 1 end,
	}
end
