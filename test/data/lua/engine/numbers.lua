-- single-precision numbers and the engine's number text
print(1/3, 2/3, 0.1, 0.1 + 0.2, 1e10, 123456789)
print(1/0, -1/0, 0/0, tostring(1/0), tostring(-1/0))
print(16777216 + 1, 16777217, 2^24 + 1 == 2^24)
print(5 % 3, -5 % 3, 5 % -3, 5.5 % 2, 5 % 0)
print(2^0.5, 10 / 3, 3.14159265358979)
local n = 0
for i = 0, 1, 0.1 do n = n + 1 end
print(n)
print(1 .. "", 0.1 .. "", -0.0, 1e-5)
print(tonumber("7fffffff", 16), tonumber("0x10"), tonumber("1e39"))
print(_VERSION)
