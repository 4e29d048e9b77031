-- ordering of strings is by bytes, numbers by value; mixed types fail
print("a" < "b", "Z" < "a", "abc" < "abd", "ab" < "abc", "" < "a", "b" <= "b")
print("a\0b" < "a\0c", "a\0" > "a", 1 < 2, 2 <= 1, -1 > -2)
print(1 == 1, "1" == 1, {} == {}, nil == false)
print(pcall(function() return "a" < coroutine.create(print) end))
print(pcall(function() return {} < {} end))
print(pcall(function() return 1 < "2" end))
local mt = {__lt = function(a, b) return a.v < b.v end, __le = function(a, b) return a.v <= b.v end,
            __eq = function(a, b) return a.v == b.v end}
local A = setmetatable({v = 1}, mt)
local B = setmetatable({v = 2}, mt)
local C = setmetatable({v = 1}, mt)
print(A < B, B < A, A <= C, A > B, A == C, A ~= B, rawequal(A, C))
