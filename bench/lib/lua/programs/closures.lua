-- Closures and upvalues: closures made in loops, counters shared through
-- upvalues, upvalues of upvalues, and upvalues closed when a block ends.
local function counter(start)
	local n = start
	return function(by)
		n = n + by
		return n
	end, function()
		return n
	end
end

local function compose(f, g)
	return function(x)
		return f(g(x))
	end
end

local function adder(k)
	return function(x)
		return x + k
	end
end

local function run(rounds)
	local total = 0
	for r = 1, rounds do
		local bump, get = counter(r % 5)
		for i = 1, 20 do
			bump(i % 3)
		end
		total = total + get()
		local f = compose(adder(r % 7), adder(1))
		total = total + f(2) % 11
		-- one closure per iteration, each capturing its own loop variable
		local fs = {}
		for i = 1, 8 do
			fs[i] = function()
				return i + r % 3
			end
		end
		for i = 1, 8 do
			total = total + fs[i]() % 4
		end
		total = total % 1000000
	end
	return total
end

print("closures", run(150000))
