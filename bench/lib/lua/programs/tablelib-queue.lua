-- Queues and stacks with table.insert and table.remove at both ends, ipairs and
-- pairs walks, next, and unpack of short slices.
local insert, remove, unpack = table.insert, table.remove, unpack

local total = 0
for round = 1, 200 do
	local stack, queue, map = {}, {}, {}
	for i = 1, 2000 do
		insert(stack, i)
		insert(queue, 1, i % 100)
		map["k" .. (i % 300)] = i
		if i % 4 == 0 then
			total = total + remove(stack) + remove(queue)
		end
	end
	for _, v in ipairs(stack) do
		total = total + v % 7
	end
	local count = 0
	for _, v in pairs(map) do
		count = count + v % 5
	end
	local a, b, c = unpack(queue, 1, 3)
	total = (total + count + a + b + c) % 1000000
end
print("tablelib-queue", total)
