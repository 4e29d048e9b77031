-- The maps the demo can be played on, for a lobby (Tarnel.GetMapList and
-- Tarnel.GetMapInfo are offered): every installed map with at least two start
-- positions, one for each side of the match.
local valid = {}
for _, name in ipairs(Tarnel.GetMapList()) do
	local info = Tarnel.GetMapInfo(name)
	if info and info.startPos and #info.startPos >= 2 then
		valid[#valid + 1] = name
	end
end
return valid
