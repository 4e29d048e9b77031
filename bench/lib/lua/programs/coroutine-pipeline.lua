-- A pipeline of stages, each a coroutine created once and resumed by the next
-- for every item: a long-lived chain with several values per switch.
local create, resume, yield = coroutine.create, coroutine.resume, coroutine.yield

local function source(n)
	return create(function()
		for i = 1, n do
			yield(i, i % 3)
		end
		yield(nil)
	end)
end

local function stage(prev, f)
	return create(function()
		while true do
			local _, v, tag = resume(prev)
			if v == nil then
				yield(nil)
				return
			end
			yield(f(v, tag))
		end
	end)
end

local total, count = 0, 0
for _ = 1, 24 do
	local s = source(60000)
	s = stage(s, function(v, tag) return v * 2, tag + 1 end)
	s = stage(s, function(v, tag) return v + tag, tag end)
	s = stage(s, function(v, tag) return v % 1000, tag * 2 end)
	while true do
		local _, v, tag = resume(s)
		if v == nil then
			break
		end
		total = (total + v + tag) % 1000000
		count = count + 1
	end
end
print("coroutine-pipeline", total, count)
