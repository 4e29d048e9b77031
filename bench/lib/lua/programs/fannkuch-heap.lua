-- Fannkuch over the permutations of Heap's algorithm, generated iteratively with
-- a counter array; each permutation copied and flipped by an inner loop.
local function flips(perm, work, n)
	for i = 1, n do
		work[i] = perm[i]
	end
	local count = 0
	local first = work[1]
	while first ~= 1 do
		local i, j = 1, first
		while i < j do
			work[i], work[j] = work[j], work[i]
			i = i + 1
			j = j - 1
		end
		count = count + 1
		first = work[1]
	end
	return count
end

local function fannkuch(n)
	local perm, work, c = {}, {}, {}
	for i = 1, n do
		perm[i] = i
		c[i] = 1
	end
	local best, checksum, index = flips(perm, work, n), 0, 0
	local i = 1
	while i <= n do
		if c[i] < i then
			if i % 2 == 1 then
				perm[1], perm[i] = perm[i], perm[1]
			else
				perm[c[i]], perm[i] = perm[i], perm[c[i]]
			end
			index = index + 1
			local f = flips(perm, work, n)
			if f > best then
				best = f
			end
			checksum = (checksum + f * (index % 7)) % 1000000
			c[i] = c[i] + 1
			i = 1
		else
			c[i] = 1
			i = i + 1
		end
	end
	return best, checksum
end

local best, checksum = fannkuch(9)
print("fannkuch-heap", best, checksum)
