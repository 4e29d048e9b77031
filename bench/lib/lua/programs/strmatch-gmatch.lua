-- Tokenising with gmatch: words and numbers out of generated lines, character
-- classes and anchored matches with string.match.
local gmatch, match = string.gmatch, string.match

local lines = {}
for i = 1, 3000 do
	lines[i] = "set unit" .. i .. " speed=" .. (i % 97) .. " armor=" .. (i % 13) .. " tags: fast,heavy,t" .. (i % 5)
end

local words, numbers, keys = 0, 0, 0
for _ = 1, 24 do
	for i = 1, #lines do
		local line = lines[i]
		for w in gmatch(line, "%a+") do
			words = words + #w
		end
		for num in gmatch(line, "%d+") do
			numbers = numbers + num % 100
		end
		for k, v in gmatch(line, "(%w+)=(%w+)") do
			keys = keys + #k + v % 7
		end
		if match(line, "^set (%w+)") then
			keys = keys + 1
		end
	end
	numbers = numbers % 1000000
end
print("strmatch-gmatch", words, numbers, keys)
