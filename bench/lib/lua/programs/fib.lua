-- Recursive Fibonacci: Lua-to-Lua calls and returns, comparisons, additions.
local function fib(n)
	if n < 2 then
		return n
	end
	return fib(n - 1) + fib(n - 2)
end

local N = 33
local total = 0
for _ = 1, 3 do
	total = total + fib(N)
end
print("fib", N, total)
