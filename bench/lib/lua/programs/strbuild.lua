-- String building: concatenation of pieces and numbers, interning of many
-- short distinct strings, string keys in tables and length of long strings.
local function build(n)
	local parts = {}
	for i = 1, n do
		parts[i] = "item" .. i .. ":" .. (i * 3)
	end
	local s = ""
	local chunk = ""
	for i = 1, n do
		chunk = chunk .. parts[i] .. ","
		if i % 64 == 0 then
			s = s .. chunk
			chunk = ""
		end
	end
	return s .. chunk, parts
end

local function keys(parts)
	local seen = {}
	local count = 0
	for i = 1, #parts do
		local k = parts[i]
		if not seen[k] then
			seen[k] = i
			count = count + 1
		end
	end
	return count
end

local total = 0
for round = 1, 5 do
	local s, parts = build(20000)
	total = total + #s + keys(parts) + round
end
print("strbuild", total)
