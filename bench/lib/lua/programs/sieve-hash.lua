-- An incremental sieve: a hash table maps each upcoming composite to the steps of
-- the primes that reach it, so the keys are sparse numbers and get removed.
local function primes(limit)
	local pending, count, sum = {}, 0, 0
	for n = 2, limit do
		local steps = pending[n]
		if steps then
			pending[n] = nil
			for k = 1, #steps do
				local p = steps[k]
				local m = n + p
				local list = pending[m]
				if list then
					list[#list + 1] = p
				else
					pending[m] = {p}
				end
			end
		else
			count = count + 1
			sum = (sum + n) % 1000000
			if n * n <= limit then
				pending[n * n] = {n}
			end
		end
	end
	return count, sum
end

local count, sum
for _ = 1, 3 do
	count, sum = primes(400000)
end
print("sieve-hash", count, sum)
