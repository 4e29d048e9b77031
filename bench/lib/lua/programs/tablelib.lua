-- The table library: insert and remove at the end and in the middle, sort with
-- and without a comparison function, and concat.
local insert, remove, sort = table.insert, table.remove, table.sort

local function lcg(seed)
	local s = seed
	return function()
		s = (s * 75 + 74) % 65537
		return s
	end
end

local function queue(n, rand)
	local q = {}
	local sum = 0
	for i = 1, n do
		insert(q, rand() % 1000)
		if i % 3 == 0 then
			sum = sum + remove(q, 1)
		end
		if i % 5 == 0 then
			insert(q, 1, i % 17)
		end
	end
	while #q > 0 do
		sum = sum + remove(q)
	end
	return sum
end

local function sorted(n, rand)
	local t = {}
	for i = 1, n do
		t[i] = rand() % 10000
	end
	sort(t)
	local u = {}
	for i = 1, n do
		u[i] = {key = rand() % 1000, id = i}
	end
	sort(u, function(a, b)
		if a.key ~= b.key then
			return a.key < b.key
		end
		return a.id < b.id
	end)
	return t[1] + t[n] + t[n / 2] + u[1].id + u[n].id
end

local rand = lcg(7)
local total = 0
for round = 1, 6 do
	total = total + queue(4000, rand) % 10000 + sorted(12000, rand)
end
print("tablelib", total)
