-- Varargs packed and unpacked: tables made of ..., unpack into calls with
-- many arguments, vararg functions as callbacks, and multiple assignment.
local unpack = unpack

local function collect(...)
	return {...}
end

local function sum(a, b, c, d, e, f, g, h)
	return (a or 0) + (b or 0) + (c or 0) + (d or 0) + (e or 0) + (f or 0) + (g or 0) + (h or 0)
end

local function apply(f, ...)
	return f(...)
end

local total = 0
for i = 1, 1000000 do
	local t = collect(i % 3, i % 5, i % 7, 1, 2)
	total = total + sum(unpack(t)) + apply(sum, unpack(t, 2, 4))
	local a, b, c = unpack(t, 3)
	total = (total + a + b + c) % 1000000
end
print("varargs-pack", total)
