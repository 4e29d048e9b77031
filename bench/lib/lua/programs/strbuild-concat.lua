-- String building by concatenation: multi-operand joins of numbers and strings,
-- string.rep, upper and lower, and long-key lookups of the built strings.
local rep, upper, lower = string.rep, string.upper, string.lower

local seen = {}
local total, fresh = 0, 0
for i = 1, 300000 do
	local key = "k" .. (i % 5000) .. "_" .. (i % 7) .. "/" .. rep("x", i % 4)
	if not seen[key] then
		seen[key] = true
		fresh = fresh + 1
	end
	local s = upper(key) .. "=" .. lower("VALUE") .. (i * 2)
	total = (total + #s) % 1000000
end
print("strbuild-concat", total, fresh)
