-- tag methods: index chains, newindex, call, arithmetic, concat, len, protected metatables
local base = {greet = function(self) return "hi " .. self.name end}
local obj = setmetatable({name = "x"}, {__index = base})
print(obj:greet(), obj.missing, rawget(obj, "greet"))
local log = {}
local proxy = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end})
proxy.a = 21
print(proxy.a)
local callable = setmetatable({}, {__call = function(self, a, b) return a + b, self end})
local s, self = callable(3, 4)
print(s, self == callable)
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__unm = function(a) return setmetatable({x = -a.x}, V) end
V.__concat = function(a, b) return "V" .. (type(a) == "table" and a.x or a) .. (type(b) == "table" and b.x or b) end
V.__len = function(a) return 42 end
local v1, v2 = setmetatable({x = 1}, V), setmetatable({x = 2}, V)
print((v1 + v2).x, (-v1).x, v1 .. "s", "s" .. v2, #v1)
local prot = setmetatable({}, {__metatable = "locked"})
print(getmetatable(prot), pcall(setmetatable, prot, {}))
print(pcall(setmetatable, {}, 5))
local a = setmetatable({}, {})
getmetatable(a).__index = a
print(pcall(function() return a.x end))
local b = {}
setmetatable(b, {__newindex = b})
getmetatable(b).__newindex = setmetatable({}, {__newindex = getmetatable(b)})
print(pcall(function() local m = setmetatable({}, {}); getmetatable(m).__newindex = m; local z = setmetatable({}, {__newindex = m}); rawset(m, "k", nil); z.k = 1 end))
local t = setmetatable({}, {__index = function(t, k) return k * 2 end})
print(t[21], t[1.5])
print(getmetatable(1), getmetatable(nil))
