-- Primes by trial division with the primes found so far, kept in a list that
-- grows by table.insert; a modulo and a comparison per trial.
local insert = table.insert

local function primes(limit)
	local list = {2}
	for n = 3, limit, 2 do
		local isPrime = true
		for k = 1, #list do
			local p = list[k]
			if p * p > n then
				break
			end
			if n % p == 0 then
				isPrime = false
				break
			end
		end
		if isPrime then
			insert(list, n)
		end
	end
	return list
end

local total = 0
local list
for _ = 1, 3 do
	list = primes(300000)
	total = total + #list
end
print("sieve-trial", total, list[#list])
