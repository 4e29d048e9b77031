-- A segmented sieve of small tables: each segment a fresh array of numbers
-- reset per block, marked from a base list of primes, and counted.
local function sieve(limit, segment)
	local base = {}
	local small = {}
	local root = math.floor(limit ^ 0.5) + 1
	for i = 2, root do
		if not small[i] then
			base[#base + 1] = i
			for j = i * i, root, i do
				small[j] = true
			end
		end
	end
	local count = 0
	for lo = 2, limit, segment do
		local hi = math.min(lo + segment - 1, limit)
		local mark = {}
		for i = 1, hi - lo + 1 do
			mark[i] = 0
		end
		for k = 1, #base do
			local p = base[k]
			if p * p > hi then
				break
			end
			local start = math.max(p * p, math.ceil(lo / p) * p)
			for j = start, hi, p do
				mark[j - lo + 1] = 1
			end
		end
		for i = 1, hi - lo + 1 do
			if mark[i] == 0 then
				count = count + 1
			end
		end
	end
	return count
end

local count
for _ = 1, 3 do
	count = sieve(2000000, 8192)
end
print("sieve-segments", count)
