-- integer arithmetic below 2^24 gives the same results in single precision
print(1 + 2, 7 - 10, 6 * 7, 100 / 4, 2 ^ 10, 17 % 5, -17 % 5, 17 % -5)
print(16777215 + 0, 4096 * 4096, -(3), 8 / 2)
print("10" + 1, "0x10" + 0, 10 .. "", 3 .. 4)
local big = 0
for i = 1, 1000 do big = big + i end
print(big)
local n = 0
for i = 10, 1, -2 do n = n + i end
print(n)
for i = 1, 0 do print("never") end
local c = 0
for i = 1, 3, 0.5 do c = c + 1 end
print(c)
print(pcall(function() return {} + 1 end))
print(pcall(function() local s = "1e"; return s + 1 end))
print(pcall(function() return 1 .. {} end))
print(pcall(function() return "a" .. true end))
print(pcall(function() for i = "x", 2 do end end))
print(pcall(function() for i = 1, {} do end end))
print(pcall(function() for i = 1, 2, nil do end end))
print(#"abc", #{1, 2, 3}, not nil, not 0)
print(tonumber("ff", 16), tonumber("12 ", 8), tonumber("12x", 8), tonumber("  5  "), tonumber("z"))
print(pcall(tonumber, "1", 37))
