-- String building in a buffer: characters appended one at a time with
-- string.char, lines joined by table.concat, and slices taken with string.sub.
local char, byte, sub, concat = string.char, string.byte, string.sub, table.concat

local function encode(text, shift)
	local out = {}
	for i = 1, #text do
		local c = byte(text, i)
		if c >= 97 and c <= 122 then
			c = (c - 97 + shift) % 26 + 97
		end
		out[i] = char(c)
	end
	return concat(out)
end

local base = "the quick brown fox jumps over the lazy dog and keeps running far away "
local total = 0
for round = 1, 2400 do
	local lines = {}
	for k = 1, 20 do
		lines[k] = encode(base, (round + k) % 26)
	end
	local page = concat(lines, "\n")
	for k = 1, #page, 97 do
		total = total + byte(sub(page, k, k + 3), 1)
	end
	total = total % 1000000
end
print("strbuild-buffer", total)
