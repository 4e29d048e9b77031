-- Substitutions with function and table replacements, balanced-delimiter and
-- frontier-free patterns, and string.find with captures and init positions.
local gsub, find = string.gsub, string.find

local vars = {name = "tank", hp = "120", team = "blue"}
local template = "unit $name has $hp hp on team $team (${nested (a (b) c)})"

local total = 0
for i = 1, 160000 do
	local s = gsub(template, "%$(%a+)", vars)
	s = gsub(s, "%b()", function(b) return #b end)
	local pos, count = 1, 0
	while true do
		local a, b = find(s, "%s+", pos)
		if not a then
			break
		end
		count = count + 1
		pos = b + 1
	end
	total = (total + #s + count + i % 3) % 1000000
end
print("strmatch-gsub", total)
