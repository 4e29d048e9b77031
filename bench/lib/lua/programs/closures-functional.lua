-- Functional style: map, filter and fold over arrays with anonymous functions
-- and partial application, a fresh closure per stage and round.
local function map(t, f)
	local r = {}
	for i = 1, #t do
		r[i] = f(t[i])
	end
	return r
end

local function filter(t, p)
	local r, n = {}, 0
	for i = 1, #t do
		if p(t[i]) then
			n = n + 1
			r[n] = t[i]
		end
	end
	return r
end

local function fold(t, f, acc)
	for i = 1, #t do
		acc = f(acc, t[i])
	end
	return acc
end

local function curry(f, a)
	return function(b)
		return f(a, b)
	end
end

local data = {}
for i = 1, 200 do
	data[i] = i
end
local total = 0
for round = 1, 20000 do
	local add = curry(function(a, b) return a + b end, round % 9)
	local mapped = map(data, add)
	local odd = filter(mapped, function(v) return v % 2 == 1 end)
	total = (total + fold(odd, function(acc, v) return acc + v % 13 end, 0)) % 1000000
end
print("closures-functional", total)
