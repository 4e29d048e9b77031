-- Method calls through __index: a small class hierarchy with inherited methods.
local Point = {}
Point.__index = Point

function Point.new(x, y)
	return setmetatable({x = x, y = y}, Point)
end

function Point:add(other)
	return Point.new(self.x + other.x, self.y + other.y)
end

function Point:dot(other)
	return self.x * other.x + self.y * other.y
end

function Point:scale(f)
	self.x = self.x * f
	self.y = self.y * f
	return self
end

local Counter = {}
Counter.__index = Counter

function Counter.new()
	return setmetatable({n = 0}, Counter)
end

function Counter:bump(by)
	self.n = self.n + by
	return self.n
end

-- a subclass whose methods are found two __index steps away
local Named = setmetatable({}, {__index = Counter})
Named.__index = Named

function Named.new(name)
	local c = Counter.new()
	c.name = name
	return setmetatable(c, Named)
end

function Named:label()
	return self.name
end

local N = 1300000
local acc = 0
local c = Named.new("c")
local p = Point.new(1, 2)
for i = 1, N do
	local q = Point.new(i % 7, 1)
	local r = p:add(q)
	-- count instead of summing, so the float counter stays exact
	if r:dot(q) - r:scale(0.5):dot(p) > 10 then
		acc = acc + 1
	end
	c:bump(1)
	if c:label() ~= "c" then
		acc = acc + 1
	end
end
print("methods", acc, c.n)
