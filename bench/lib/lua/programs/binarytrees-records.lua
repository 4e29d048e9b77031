-- Binary trees of records: nodes with string-keyed fields and an item number,
-- built top-down and checked with a sum that depends on every node.
local function make(item, depth)
	if depth == 0 then
		return {item = item}
	end
	local i = item + item
	depth = depth - 1
	return {item = item, left = make(i - 1, depth), right = make(i, depth)}
end

local function check(node)
	local left = node.left
	if left then
		return node.item + check(left) - check(node.right)
	end
	return node.item
end

local maxDepth = 14
local longLived = make(0, maxDepth)
local total = 0
for depth = 4, maxDepth, 2 do
	local iterations = 2 ^ (maxDepth - depth + 3)
	local sum = 0
	for i = 1, iterations do
		sum = sum + check(make(i, depth)) + check(make(-i, depth))
	end
	print(iterations * 2, "trees of depth", depth, "check:", sum)
	total = total + sum
end
print("binarytrees-records", total, check(longLived))
