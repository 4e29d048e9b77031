-- The Lua unit script of the combat units: the turret turns to the target's
-- heading and the barrel to its pitch, a shot is allowed once both are close
-- enough, and the barrel kicks back and runs out again after each shot. The rules
-- (LuaRules/Gadgets/unit_scripts.lua) call this file's function with the unit,
-- its definition and its pieces by name, and hand the call-ins it returns to
-- Tarnel.UnitScript.CreateScript.
return function(unitID, unitDefID, piece, S)
	local turret, barrel, flare = piece.turret, piece.barrel, piece.flare
	local kickback = tonumber(UnitDefs[unitDefID].customParams.kickback) or 1
	local turnSpeed = math.rad(180)
	local pitchSpeed = math.rad(120)
	-- A shot may leave while the turret is this far off its heading.
	local tolerance = math.rad(12)

	local function Offset(current, wanted)
		local d = (wanted - current) % (2 * math.pi)
		return math.min(d, 2 * math.pi - d)
	end

	return {
		AimFromWeapon = function() return turret end,
		QueryWeapon = function() return flare end,
		AimWeapon = function(weaponNum, heading, pitch)
			S.Turn(turret, S.y_axis, heading, turnSpeed)
			S.Turn(barrel, S.x_axis, -pitch, pitchSpeed)
			local _, yaw = S.GetPieceRotation(turret)
			return Offset(yaw, heading) <= tolerance
		end,
		FireWeapon = function()
			S.Move(barrel, S.z_axis, -kickback)
			S.Move(barrel, S.z_axis, 0, kickback * 4)
		end,
		StopMoving = function() end,
		Killed = function(recentDamage, maxHealth)
			-- A wreck unless the last blow was far beyond what the unit could take.
			return (recentDamage > maxHealth * 2) and 3 or 1
		end,
	}
end
