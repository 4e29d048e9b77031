-- Fannkuch over permutations made by recursive swapping, the flips counted on a
-- string of digits with string.sub and string.reverse instead of an array.
local sub, reverse, byte = string.sub, string.reverse, string.byte

local function countFlips(s)
	local count = 0
	local first = byte(s, 1) - 48
	while first ~= 1 do
		s = reverse(sub(s, 1, first)) .. sub(s, first + 1)
		count = count + 1
		first = byte(s, 1) - 48
	end
	return count
end

local best, total = 0, 0
local perm = {}
local function permute(k, n)
	if k > n then
		local f = countFlips(table.concat(perm))
		if f > best then
			best = f
		end
		total = total + f
		return
	end
	for i = k, n do
		perm[k], perm[i] = perm[i], perm[k]
		permute(k + 1, n)
		perm[k], perm[i] = perm[i], perm[k]
	end
end

local n = 8
for i = 1, n do
	perm[i] = i
end
for _ = 1, 4 do
	permute(1, n)
end
print("fannkuch-recursive", best, total)
