-- table.insert, remove, concat, getn, maxn, foreach and foreachi
local function show(t, n)
  local parts = {}
  for i = 1, n or #t do parts[#parts + 1] = tostring(t[i]) end
  return "{" .. table.concat(parts, ",") .. "}"
end
local function try(f) print(pcall(f)) end

local t = {1, 2, 3}
table.insert(t, 1, "a")
print(show(t))
table.insert(t, "z")
print(show(t))
table.insert(t, 3, "m")
print(show(t))
table.insert(t, #t + 1, "end")
print(show(t))
local gap = {1, 2}
table.insert(gap, 5, "far")
print(#gap, gap[3], gap[4], gap[5])
local neg = {1, 2, 3}
table.insert(neg, -1, "n")
print(neg[-1], neg[0], show(neg))
try(function() table.insert({1}, 1, 2, 3) end)
try(function() table.insert({1}) end)
try(function() table.insert() end)
try(function() table.insert(nil, 1) end)
try(function() table.insert({}, "x", 1) end)
try(function() table.insert({}, "2", "v") end)

local r = {"a", "b", "c", "d"}
print(table.remove(r), show(r))
print(table.remove(r, 1), show(r))
print(select("#", table.remove({})))
print(select("#", table.remove(r, 0)), select("#", table.remove(r, #r + 1)), show(r))
print(table.remove(r, #r), show(r))
try(function() table.remove({}, "x") end)
try(function() table.remove("s") end)
print(select("#", table.remove({}, 1)))

print(table.concat({}), table.concat({1, 2, 3}), table.concat({1, 2, 3}, ", "))
print(table.concat({"a", "b", "c"}, "-", 2), table.concat({"a", "b", "c"}, "-", 1, 2))
print("[" .. table.concat({"a", "b", "c"}, "-", 3, 2) .. "]", table.concat({"a", "b", "c"}, "-", 2, 2))
print(table.concat({1.5, -2, "x", 10}, " "))
print(table.concat({[0] = "zero", "one"}, "+", 0, 1))
try(function() table.concat({1, 2}, "", 1, 3) end)
try(function() table.concat({}, {}) end)
try(function() table.concat("abc") end)
try(function() table.concat({}, "", "x") end)
try(function() table.concat(nil, nil) end)
print(table.concat({"a", "b"}, 3), table.concat({"a", "b"}, nil, nil, nil))

print(table.getn({}), table.getn({1, 2, 3}), table.getn({n = 5}))
try(function() table.getn("s") end)
print(table.maxn({}), table.maxn({1, 2, [10.5] = true}), table.maxn({a = 1, b = 2}))
print(table.maxn({[-3] = 1}), table.maxn({1, 2, 3, [7] = 1, x = 1}))
try(function() table.maxn(42) end)
try(function() table.setn({}, 1) end)
try(function() table.setn(1) end)

print(table.foreachi({"a", "b", "c"}, function(i, v) print(i, v) end))
print(table.foreachi({"a", "b", "c"}, function(i, v) if v == "b" then return i * 10 end end))
print(table.foreach({x = 1}, function(k, v) print(k, v) end))
print(table.foreach({7}, function(k, v) return k, v end))
local count = 0
table.foreach({1, 2, 3, a = 4, b = 5}, function() count = count + 1 end)
print(count)
try(function() table.foreach({}, 1) end)
try(function() table.foreachi({}, nil) end)
try(function() table.foreachi(nil, print) end)

local mt = setmetatable({}, {__index = function() return "meta" end, __newindex = function() error("no") end})
table.insert(mt, "raw")
print(rawget(mt, 1), #mt, table.concat(mt))
print(table.remove(mt), rawget(mt, 1))
