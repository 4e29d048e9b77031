-- Results longer than the auxiliary buffer, built from pieces that cross its flushes.
local parts = {}
for i = 1, 300 do parts[i] = string.rep(string.char(65 + i % 26), i % 37) end
local s = table.concat(parts, "|")
print(#s, s:sub(1000, 1040), s:sub(-40))
local t = string.rep("abc", 700)
print(#t, t:sub(1020, 1030))
local g = string.gsub(s, "|", "<>")
print(#g, g:sub(2040, 2080))
print(string.format("%s", string.rep("x", 3000)):len())
