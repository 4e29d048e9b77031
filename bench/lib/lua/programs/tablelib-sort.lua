-- Sorting: table.sort of numbers, of strings and of records by two keys, on
-- shuffled, sorted and reversed input, and table.concat of the result.
local sort, concat = table.sort, table.concat

local seed = 42
local function rand(n)
	seed = (seed * 75 + 74) % 65537
	return seed % n
end

local total = 0
for round = 1, 16 do
	local nums, strs, recs = {}, {}, {}
	for i = 1, 8000 do
		nums[i] = rand(100000)
		strs[i] = "s" .. rand(5000)
		recs[i] = {a = rand(50), b = i}
	end
	sort(nums)
	sort(strs)
	sort(recs, function(x, y)
		if x.a ~= y.a then
			return x.a > y.a
		end
		return x.b < y.b
	end)
	sort(nums, function(x, y) return x > y end)
	total = total + nums[1] % 1000 + #concat(strs, ",", 1, 50) + recs[1].b + recs[8000].b + round
end
print("tablelib-sort", total)
