-- Binary trees as objects of a class: a constructor through the metatable, an
-- insertion that walks down by method calls, and an explicit-stack traversal.
local Node = {}
Node.__index = Node

function Node.new(key)
	return setmetatable({key = key, count = 1}, Node)
end

function Node:insert(key)
	local node = self
	while true do
		if key == node.key then
			node.count = node.count + 1
			return
		end
		local side = (key < node.key) and "left" or "right"
		local next = node[side]
		if not next then
			node[side] = Node.new(key)
			return
		end
		node = next
	end
end

function Node:size()
	local stack, n, total = {self}, 1, 0
	while n > 0 do
		local node = stack[n]
		stack[n] = nil
		n = n - 1
		total = total + node.count
		if node.left then
			n = n + 1
			stack[n] = node.left
		end
		if node.right then
			n = n + 1
			stack[n] = node.right
		end
	end
	return total
end

local seed = 1
local function rand()
	seed = (seed * 1103 + 12345) % 65536
	return seed
end

local total = 0
for round = 1, 120 do
	local root = Node.new(32768)
	for _ = 1, 6000 do
		root:insert(rand() % 8192)
	end
	total = total + root:size() + round
end
print("binarytrees-class", total)
