-- Short coroutines: many created with coroutine.create, each resumed a few times
-- with values passed both ways, then left dead.
local create, resume, yield, status = coroutine.create, coroutine.resume, coroutine.yield, coroutine.status

local function worker(a, b)
	local acc = a + b
	for k = 1, 4 do
		local x = yield(acc % 97, k)
		acc = acc + x * k
	end
	return acc % 1000
end

local total, dead = 0, 0
for i = 1, 480000 do
	local co = create(worker)
	local ok, v, k = resume(co, i % 13, i % 7)
	total = total + v + k
	while true do
		ok, v, k = resume(co, v % 5 + 1)
		if status(co) == "dead" then
			total = total + v
			dead = dead + 1
			break
		end
		total = total + v + k
	end
	total = total % 1000000
end
print("coroutine-pingpong", total, dead)
