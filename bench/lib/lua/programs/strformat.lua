-- String formatting and concatenation: string.format with integer, float and
-- string items, tostring of numbers, and joins of short pieces.
local format, concat = string.format, table.concat

local names = {"north", "south", "east", "west", "centre"}

local function line(i)
	local name = names[i % 5 + 1]
	local a = format("%s:%d", name, i)
	local b = format("%5.2f|%-8s|%x", (i % 1000) / 8, name, i % 4096)
	local c = "unit" .. i .. "@" .. name .. "#" .. (i % 97)
	return a .. ";" .. b .. ";" .. c
end

local total, count = 0, 0
for round = 1, 6 do
	local parts = {}
	for i = 1, 20000 do
		local s = line(i + round)
		parts[#parts + 1] = s
		total = (total + #s) % 1000000
	end
	local joined = concat(parts, ",", 1, 100)
	count = count + #joined + #tostring(round * 1.5)
end
print("strformat", total, count)
