-- table functions over single-precision numbers: concat writes numbers with
-- the engine's number text, maxn compares floats
print(table.concat({0.1, 1 / 3, 1e10, 16777217, -0.5, 2 ^ 0.5}, " "))
print(table.concat({1 / 0, -1 / 0, 0 / 0}, ","))
print(table.maxn({[0.1] = 1, [1 / 3] = 2}), table.maxn({[1 / 0] = 1, [5] = 2}), table.maxn({[-1 / 0] = 1}))
local t = {}
for i = 1, 10 do t[i] = (i * 7) % 10 / 10 end
table.sort(t)
print(table.concat(t, " "))
table.insert(t, 2.9, "truncated")
print(t[2], t[3], #t)
print(table.remove(t, 1.5), #t)
print(table.concat({"a", "b", "c", "d"}, ",", 1.7, 3.2))
