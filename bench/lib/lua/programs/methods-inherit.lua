-- Method calls down a three-level class chain: each class's table indexes its
-- parent's, virtual methods overridden on the way, and super calls by name.
local function class(parent)
	local c = {}
	c.__index = c
	if parent then
		setmetatable(c, {__index = parent})
	end
	return c
end

local Shape = class()
function Shape.new(cls, w, h)
	return setmetatable({w = w, h = h}, cls)
end
function Shape:area()
	return self.w * self.h
end
function Shape:kind()
	return 1
end
function Shape:describe()
	return self:area() + self:kind()
end

local Rect = class(Shape)
function Rect:kind()
	return 2
end

local Square = class(Rect)
function Square:area()
	return Rect.area(self) + 1
end
function Square:kind()
	return Rect.kind(self) + 1
end

local total = 0
local classes = {Shape, Rect, Square}
for i = 1, 1400000 do
	local cls = classes[i % 3 + 1]
	local s = Shape.new(cls, i % 10, i % 7)
	total = (total + s:describe() + s:kind()) % 1000000
end
print("methods-inherit", total)
