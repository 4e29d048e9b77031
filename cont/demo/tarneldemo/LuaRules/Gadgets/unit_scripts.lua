-- Gives every unit its Lua unit script: the file "scripts/<script name>" of
-- its definition returns a function that makes the unit's call-in table from
-- the unit, its definition, its pieces by name (LuaRules/Configs/
-- model_pieces.lua, written with the models) and the UnitScript table with
-- the axis numbers. Scripts are loaded once per file. The engine reads no
-- answer of AimWeapon: when the script's AimWeapon returns true, this gadget
-- marks the weapon aimed (its "aimReady" state), and the weapon may fire.
local US = Tarnel.UnitScript
local pieces = VFS.Include("LuaRules/Configs/model_pieces.lua")
local S = setmetatable({x_axis = 1, y_axis = 2, z_axis = 3}, {__index = US})
local makers = {}

local function MakerOf(unitDefID)
	local def = UnitDefs[unitDefID]
	local file = def.scriptName
	if makers[file] == nil then
		makers[file] = VFS.Include(file)
	end
	return makers[file]
end

local gadget = {}

function gadget.UnitCreated(unitID, unitDefID)
	local def = UnitDefs[unitDefID]
	local modelPieces = pieces[(def.modelname or ""):gsub("%.q3o$", ""):gsub("^.*/", "")]
	if modelPieces == nil then
		return
	end
	local callIns = MakerOf(unitDefID)(unitID, unitDefID, modelPieces, S)
	local aim = callIns.AimWeapon
	if aim then
		callIns.AimWeapon = function(weaponNum, heading, pitch)
			if aim(weaponNum, heading, pitch) then
				Tarnel.SetUnitWeaponState(unitID, weaponNum, "aimReady", 1)
			end
		end
	end
	US.CreateScript(unitID, callIns)
end

return gadget
