-- Sieve of Eratosthenes: integer-keyed array writes and reads in tight loops.
local function sieve(n)
	local composite = {}
	for i = 1, n do
		composite[i] = false
	end
	local count = 0
	for i = 2, n do
		if not composite[i] then
			count = count + 1
			for j = i + i, n, i do
				composite[j] = true
			end
		end
	end
	return count
end

local N = 1000000
local count = 0
for _ = 1, 4 do
	count = sieve(N)
end
print("primes below", N, count)
