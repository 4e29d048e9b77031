-- The synced half of the demo's rules. Each file of Gadgets/ is one concern
-- (unit scripts, start units, the scripted opponent, the end of the game, the
-- progress report) and returns a table of call-ins; this file loads them in a
-- fixed order and gives each engine call-in a global function that calls the
-- gadgets' functions of that name in that order.
local order = {"unit_scripts", "start_units", "opponent", "game_end", "progress"}
local gadgets = {}
for i, name in ipairs(order) do
	gadgets[i] = VFS.Include("LuaRules/Gadgets/" .. name .. ".lua")
end

local callIns = {
	"GameStart", "GameFrame", "GameOver", "TeamDied", "UnitCreated", "UnitFinished", "UnitFromFactory",
	"UnitDestroyed", "UnitIdle", "UnitDamaged", "UnitUnloaded", "FeatureCreated",
}
for _, callIn in ipairs(callIns) do
	local handlers = {}
	for _, gadget in ipairs(gadgets) do
		if gadget[callIn] then
			handlers[#handlers + 1] = gadget[callIn]
		end
	end
	if #handlers > 0 then
		_G[callIn] = function(...)
			for i = 1, #handlers do
				handlers[i](...)
			end
		end
	end
end
