-- Binary trees: allocation of many small tables and the collector that frees them.
local function bottomUp(depth)
	if depth == 0 then
		return {}
	end
	depth = depth - 1
	return {bottomUp(depth), bottomUp(depth)}
end

local function check(tree)
	if tree[1] then
		return 1 + check(tree[1]) + check(tree[2])
	end
	return 1
end

local N = 13
local maxDepth = N
local stretch = maxDepth + 1
print("stretch tree of depth", stretch, "check:", check(bottomUp(stretch)))
local longLived = bottomUp(maxDepth)
for depth = 4, maxDepth, 2 do
	local iterations = 2 ^ (maxDepth - depth + 4)
	local sum = 0
	for _ = 1, iterations do
		sum = sum + check(bottomUp(depth))
	end
	print(iterations, "trees of depth", depth, "check:", sum)
end
print("long lived tree of depth", maxDepth, "check:", check(longLived))
