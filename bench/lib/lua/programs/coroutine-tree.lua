-- Deep coroutines: an in-order walk of a binary tree yields from the bottom of a
-- recursion, and two walks are compared step by step (the same-fringe problem).
local yield, wrap = coroutine.yield, coroutine.wrap

local function build(lo, hi)
	if lo > hi then
		return nil
	end
	local mid = math.floor((lo + hi) / 2)
	return {value = mid, left = build(lo, mid - 1), right = build(mid + 1, hi)}
end

local function walk(node)
	if node then
		walk(node.left)
		yield(node.value)
		walk(node.right)
	end
end

local function fringe(tree)
	return wrap(function()
		walk(tree)
		yield(nil)
	end)
end

local a = build(1, 4095)
local b = build(1, 4095)
local same, sum = 0, 0
for _ = 1, 400 do
	local ga, gb = fringe(a), fringe(b)
	while true do
		local x, y = ga(), gb()
		if x == nil or y == nil then
			break
		end
		if x == y then
			same = same + 1
		end
		sum = (sum + x % 10) % 1000000
	end
end
print("coroutine-tree", same, sum)
