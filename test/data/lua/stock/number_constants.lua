-- Arithmetic and comparisons of a register with a number constant: every operand kind,
-- the operand an error names, metamethods, and the instructions a count hook sees.
local function try(f, ...) local ok, r = pcall(f, ...) return tostring(r) end
local out = {}
local function add(s) out[#out + 1] = s end
-- numbers, numeric strings, each operator
for _, x in ipairs({7, -0.5, "10", " 0x10 "}) do
  add(table.concat({tostring(x + 2), tostring(x - 2), tostring(x * 2), tostring(x / 2)}, " "))
end
for _, x in ipairs({1, 2, 3, 0/0}) do
  local r = {}
  if x == 2 then r[#r+1] = "eq" end
  if x ~= 2 then r[#r+1] = "ne" end
  if x < 2 then r[#r+1] = "lt" end
  if x <= 2 then r[#r+1] = "le" end
  if not (x < 2) then r[#r+1] = "nlt" end
  if not (x <= 2) then r[#r+1] = "nle" end
  r[#r+1] = tostring(x == 2) .. tostring(x < 2) .. tostring(x <= 2)
  if x > 2 then r[#r+1] = "gt" end
  if x >= 2 then r[#r+1] = "ge" end
  if 2 < x then r[#r+1] = "klt" end
  if not (2 <= x) then r[#r+1] = "nkle" end
  r[#r+1] = tostring(x > 2) .. tostring(x >= 2) .. tostring(2 == x)
  add(table.concat(r, ","))
end
-- values of other types: a string never equals a number, orders raise
add(tostring("2" == 2) .. tostring({} == 2) .. tostring(nil == 2))
add(try(function(x) return x < 2 end, "1"))
add(try(function(x) return x <= 2 end, {}))
add(try(function(x) return x < 2 end, nil))
add(try(function(x) return x > 2 end, "3"))
add(try(function(x) return 2 >= x end, {}))
-- which operand an error names
add(try(function(x) return x + 1 end, nil))
add(try(function(x) return x - 1 end, {}))
add(try(function(x) return x * 1 end, "a"))
add(try(function(x) return x / 1 end, true))
add(try(function() return undefinedglobal - 1 end))
local up
add(try(function() return up * 2 end))
add(try(function(t) return t.field / 2 end, {}))
add(try(function(t) return t[1] + 2 end, {}))
-- metamethods
local mt = {__add = function(a, b) return "add" .. tostring(b) end, __sub = function(a, b) return "sub" .. tostring(b) end,
  __mul = function(a, b) return "mul" .. tostring(b) end, __div = function(a, b) return "div" .. tostring(b) end,
  __lt = function(a, b) return true end, __le = function(a, b) return false end, __eq = function() return true end}
local t = setmetatable({}, mt)
add(table.concat({t + 1, t - 2, t * 3, t / 4, tostring(t == 7), try(function() return t < 5 end),
  try(function() return t > 5 end)}, " "))
local steps = 0
local function count() steps = steps + 1 end
local function loop(n)
  local s = 0
  for i = 1, n do
    if i - 1 < 3 then s = s + i * 2 else s = s / 2 end
    if i == 4 then s = s - 1 end
  end
  return s
end
debug.sethook(count, "", 1)
local r = loop(6)
debug.sethook()
add(tostring(r) .. " " .. tostring(steps))
print(table.concat(out, "\n"))
