-- table.sort: orders, comparators, the comparison sequence and its errors
local function show(t) local p = {} for i = 1, #t do p[i] = tostring(t[i]) end return table.concat(p, " ") end
local function try(f) print(pcall(f)) end

local t = {5, 2, 8, 1, 9, 3, 7, 4, 6, 0}
table.sort(t)
print(show(t))
table.sort(t, function(a, b) return a > b end)
print(show(t))
local words = {"pear", "apple", "fig", "banana", "cherry", "date"}
table.sort(words)
print(show(words))
table.sort(words, function(a, b) return #a < #b end)
print(show(words))
local empty, one = {}, {"x"}
table.sort(empty); table.sort(one)
print(#empty, show(one))
table.sort(t, nil)
print(show(t))

-- a pseudo-random list of 200 numbers, sorted and checked
local seq, x = {}, 7
for i = 1, 200 do x = (x * 73 + 19) % 1009; seq[i] = x end
table.sort(seq)
local ok = true
for i = 2, #seq do if seq[i - 1] > seq[i] then ok = false end end
print(ok, seq[1], seq[100], seq[200])

-- records by a field, ties broken by a second one
local recs = {}
for i = 1, 30 do recs[i] = {key = i % 4, id = i} end
table.sort(recs, function(a, b) if a.key ~= b.key then return a.key < b.key end return a.id > b.id end)
local p = {}
for i = 1, #recs do p[i] = recs[i].key .. ":" .. recs[i].id end
print(table.concat(p, " "))

-- the exact sequence of comparisons is visible to a comparator
for _, list in ipairs({{3, 1, 2}, {2, 1}, {4, 3, 2, 1}, {1, 5, 2, 4, 3, 6}}) do
  local log = {}
  table.sort(list, function(a, b) log[#log + 1] = a .. "<" .. b; return a < b end)
  print(show(list), table.concat(log, " "))
end

-- comparators that are no order
for n = 2, 6 do
  local l = {}
  for i = 1, n do l[i] = i end
  print(n, pcall(table.sort, l, function(a, b) return true end))
end
local calls = 0
print(pcall(table.sort, {1, 2, 3, 4, 5}, function(a, b) calls = calls + 1; return true end), calls)
print(pcall(table.sort, {3, 1, 2, 5, 4}, function(a, b) return false end))
local seen = {}
pcall(table.sort, {1, 2, 3, 4}, function(a, b) seen[#seen + 1] = tostring(a) .. "<" .. tostring(b); return true end)
print(table.concat(seen, " "))

-- comparison errors and argument checks
try(function() table.sort({1, "x", 2, "y"}) end)
try(function() table.sort({{}, {}}) end)
try(function() table.sort({1, 2, nil, 4}) end)
try(function() table.sort({3, 2, 1}, 42) end)
try(function() table.sort("abc") end)
try(function() table.sort() end)
try(function() table.sort({3, 2, 1}, function(a, b) error("cmp failed") end) end)
local okErr, errObj = pcall(table.sort, {3, 2, 1}, function(a, b) error({tag = "obj"}) end)
print(okErr, type(errObj), errObj.tag)

-- __lt metamethods order values without a comparator
local mt = {__lt = function(a, b) return a.v < b.v end}
local objs = {}
for i, v in ipairs({4, 1, 3, 2}) do objs[i] = setmetatable({v = v}, mt) end
table.sort(objs)
print(objs[1].v, objs[2].v, objs[3].v, objs[4].v)

-- element access is raw
local proxy = setmetatable({3, 1, 2}, {__index = function() error("index") end, __newindex = function() error("newindex") end})
table.sort(proxy)
print(show(proxy))
print(pcall(table.concat, {1, 2, {}}))
print(pcall(table.concat, {1, print}, ",", 1, 2))
print(pcall(table.concat, {true}, ",", 1, 1))

-- longer lists: the number and the order of comparisons, folded into a checksum
for _, n in ipairs({7, 16, 33, 100, 257}) do
  local l, x = {}, n
  for i = 1, n do x = (x * 31 + 11) % 97; l[i] = x end
  local count, sum = 0, 0
  table.sort(l, function(a, b) count = count + 1; sum = (sum * 7 + a * 3 + b) % 65521; return a < b end)
  local sorted = true
  for i = 2, n do if l[i - 1] > l[i] then sorted = false end end
  print(n, sorted, count, sum)
end
