-- A vararg function's frame starts above its arguments, past the fixed parameters moved
-- (or padded with nils) above them: a call with fewer arguments than fixed parameters
-- needs that much more stack. Each depth runs on a new coroutine's stack, so depths
-- 1..200 put the call at every offset from the end of a stack as it grows.
local function many(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16,
                    a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, ...)
	return a1, a30, select("#", ...)
end

local function deep(n, ...)
	if n == 0 then
		return many(...)
	end
	local a1, a30, extra = deep(n - 1, ...)
	return a1, a30, extra
end

local function tail(n, ...)
	if n == 0 then
		return many(...)
	end
	return tail(n - 1, ...)
end

local results = {}
for _, count in ipairs({0, 1, 29, 31}) do
	local args = {}
	for k = 1, count do
		args[k] = k
	end
	local agree = 0
	for n = 1, 200 do
		local a1, a30, extra = coroutine.wrap(deep)(n, unpack(args))
		local b1, b30, bextra = coroutine.wrap(tail)(n, unpack(args))
		if a1 == b1 and a30 == b30 and extra == bextra then
			agree = agree + 1
		end
	end
	local a1, a30, extra = deep(1, unpack(args))
	results[#results + 1] = table.concat({count, agree, tostring(a1), tostring(a30), extra}, " ")
end
print(table.concat(results, "\n"))
