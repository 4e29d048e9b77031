-- A coroutine generator: resume/yield switching between a producer and a consumer.
local function range(n)
	return coroutine.wrap(function()
		for i = 1, n do
			coroutine.yield(i)
		end
	end)
end

local function filter(gen, m)
	return coroutine.wrap(function()
		for v in gen do
			if v % m ~= 0 then
				coroutine.yield(v)
			end
		end
	end)
end

local count, sum = 0, 0
for _ = 1, 25 do
	for v in filter(range(200000), 3) do
		count = count + 1
		sum = sum + v % 4
	end
end
print("coroutine", count, sum)
