-- Numbers to text and back: tostring and tonumber of integers and of halves,
-- hexadecimal and octal formats, and string.format("%q") of short strings.
local format, tostring, tonumber = string.format, tostring, tonumber

local total = 0
for i = 1, 300000 do
	local s = tostring(i)
	local h = tostring(i / 4)
	local n = tonumber(s) + tonumber(h) * 4
	local x = format("%x/%X/%o", i, i % 4096, i % 512)
	local q = format("%q", "a\"b" .. (i % 10))
	total = (total + n % 1000 + #x + #q + #h) % 1000000
end
print("strformat-tostring", total)
