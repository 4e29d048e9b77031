-- Varargs through several levels: a function that drops its first argument and
-- passes the rest on, select with negative indexes, and returns of ... itself.
local select = select

local function rest(_, ...)
	return ...
end

local function count(...)
	return select("#", ...)
end

local function last(...)
	return (select(-1, ...))
end

local function chain(n, ...)
	if n == 0 then
		return count(...)
	end
	return chain(n - 1, rest(...))
end

local total = 0
for i = 1, 1000000 do
	total = total + chain(3, i % 5, 1, 2, 3, 4, 5) + last(1, 2, i % 9) + count(rest(i, i, i))
	total = total % 1000000
end
print("varargs-select", total)
