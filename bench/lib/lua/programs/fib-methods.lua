-- Recursion through a table: a memo-less Fibonacci and an Ackermann function as
-- fields of a module table, called through the table on every step.
local M = {}

function M.fib(n)
	if n <= 2 then
		return 1
	end
	return M.fib(n - 1) + M.fib(n - 2)
end

function M.ack(m, n)
	if m == 0 then
		return n + 1
	elseif n == 0 then
		return M.ack(m - 1, 1)
	end
	return M.ack(m - 1, M.ack(m, n - 1))
end

local total = 0
for _ = 1, 2 do
	total = total + M.fib(32)
end
for n = 1, 7 do
	total = total + M.ack(2, n * 50) + M.ack(3, 5)
end
print("fib-methods", total)
