-- tostring never shows addresses; __tostring and __pairs are honoured; no package system
print(tostring({}), tostring(print), tostring(function() end), tostring(coroutine.create(function() end)))
print({}, newproxy(), print)
print(tostring(setmetatable({}, {__tostring = function() return "custom" end})))
print(pcall(tostring))
print(pcall(print, setmetatable({}, {__tostring = function() return {} end})))
local t = setmetatable({}, {__pairs = function(self) return function(_, k) if not k then return 1, "one" end end, self, nil end})
for k, v in pairs(t) do print("pairs", k, v) end
print(pcall(function() for k in pairs(5) do end end))
print(arg, package, require, module)
print(ipairs({}) == ipairs({}), pairs({}) == pairs({}), pairs({}) == next)
print(loadstring("\27Lua bytes"))
print(pcall(unpack, {}, -2147483647, 2147483647))
