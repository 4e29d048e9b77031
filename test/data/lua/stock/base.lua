-- base functions that behave as stock: select, unpack, next, ipairs, rawequal, type, getfenv/setfenv
print(select("#"), select("#", nil, nil), select(2, "a", "b", "c"), select(-1, "a", "b"))
print(pcall(select, -3, "a", "b"))
print(select(5, "a"))
print(unpack({1, 2, 3}, 2))
print(unpack({1, 2, 3}, 1, 0))
print(unpack({1, 2, 3}))
print(unpack({1, nil, 3}, 1, 3))
print(pcall(unpack, {}, 1, 1e8))
local t = {10, 20, 30, x = 1}
local n = 0
for k, v in pairs(t) do n = n + 1 end
print(n)
for i, v in ipairs({5, 6, nil, 8}) do print(i, v) end
print(next({}), next({7}))
print(pcall(next, 5))
print(rawequal(t, t), rawequal(1, "1"), rawget(t, 1), rawset(t, 4, 40) == t, t[4])
print(type(nil), type(1), type("s"), type({}), type(print), type(true))
print(pcall(type))
local function f() return x_global end
setfenv(f, {x_global = "from env"})
print(f(), getfenv(f).x_global)
print(getfenv(0) == _G, getfenv() == _G, getfenv(print) == _G)
print(pcall(getfenv, -1))
print(pcall(getfenv, 100))
print(pcall(setfenv, print, {}))
print(_G._G == _G, _G.print == print)
local chunk = loadstring("return 1 + ...")
print(chunk(41))
print(loadstring("syntax error here"))
print(loadstring("return 5", "=name")())
local parts = {"return ", "'pie", "ces'"}
local i = 0
print(load(function() i = i + 1; return parts[i] end)())
print(pcall(load, function() return {} end))
local p = newproxy(true)
getmetatable(p).__index = function(_, k) return k .. "?" end
local q = newproxy(p)
print(type(p), q.abc, getmetatable(p) == getmetatable(q))
print(pcall(newproxy, {}))
print(collectgarbage("step") ~= nil, type(collectgarbage("count")), gcinfo() > 0)
print(collectgarbage("setpause", 150), collectgarbage("setpause", 200))
print(pcall(collectgarbage, "nope"))
