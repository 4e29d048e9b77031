-- The demo's rules as its own main.lua loads them, and a GameFrame that at frame
-- 3600 says so and never returns.
local order = {"unit_scripts", "start_units", "opponent", "game_end", "progress"}
local gadgets = {}
for i, name in ipairs(order) do
	gadgets[i] = VFS.Include("LuaRules/Gadgets/" .. name .. ".lua")
end

local callIns = {
	"GameStart", "GameFrame", "GameOver", "TeamDied", "UnitCreated", "UnitFinished", "UnitFromFactory",
	"UnitDestroyed", "UnitIdle", "UnitDamaged", "FeatureCreated",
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

local demoFrame = GameFrame
function GameFrame(n)
	if n == 3600 then
		Tarnel.Echo("[DemoHang] the rules hang at frame 3600")
		while true do
		end
	end
	demoFrame(n)
end
