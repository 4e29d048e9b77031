-- Variable arguments: select over ..., packing into tables, passing ... on to
-- other functions, unpack, and multiple results.
local select, unpack = select, unpack

local function sum(...)
	local s = 0
	for i = 1, select("#", ...) do
		s = s + (select(i, ...))
	end
	return s
end

local function pack(...)
	return {n = select("#", ...), ...}
end

local function forward(f, ...)
	return f(...)
end

local function swap3(a, b, c)
	return c, b, a
end

local function tail(first, ...)
	if first == nil then
		return 0
	end
	return first + tail(...)
end

local total = 0
for i = 1, 600000 do
	local a, b, c = swap3(i % 7, i % 11, i % 13)
	total = total + sum(a, b, c, 1, 2)
	local p = pack(a, b, c, i % 5)
	total = total + p.n + forward(sum, unpack(p, 1, p.n))
	total = total + tail(1, 2, 3, a)
	total = total % 1000000
end
print("varargs", total)
