-- Closures made in inner loops and called once or twice: generators over
-- upvalues shared by two closures, and a closure that writes its upvalue.
local function makePair(seed)
	local state = seed
	local function step()
		state = (state * 5 + 1) % 1024
		return state
	end
	local function peek()
		return state
	end
	return step, peek
end

local total = 0
for i = 1, 900000 do
	local step, peek = makePair(i % 97)
	step()
	total = (total + step() + peek()) % 1000000
	local captured = i % 3
	local f = function(x) captured = captured + x return captured end
	total = total + f(1) + f(2)
end
print("closures-counters", total)
