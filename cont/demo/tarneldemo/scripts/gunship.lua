-- The gunship's Lua unit script: the gun's (scripts/gun.lua: a chin turret
-- with its barrel), and the rotor spins up when the gunship takes off (the
-- engine activates a hovering craft as it lifts and deactivates it once landed).
local Gun = VFS.Include("scripts/gun.lua")

return function(unitID, unitDefID, piece, S)
	local callIns = Gun(unitID, unitDefID, piece, S)
	callIns.Activate = function() S.Spin(piece.rotor, S.y_axis, math.rad(900), math.rad(300)) end
	callIns.Deactivate = function() S.StopSpin(piece.rotor, S.y_axis, math.rad(200)) end
	return callIns
end
