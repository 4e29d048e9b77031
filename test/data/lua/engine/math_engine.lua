-- the engine's math library: single-precision results, non-finite arguments
-- accepted, the added tau, no mod, and the unsynced generator's fixed start
local S = 16777216

-- a fresh process draws from the generator's default state; each call draws once
print(math.random() * S, math.random() * S, math.random() * S, math.random() * S)
print(math.random(100), math.random(-50, 50))
print(pcall(math.random, 0))
print(pcall(math.random, 5, 4))
print(pcall(math.random, 1, 2, 3))
print(math.random() * S)
-- the widest range: its width does not fit 32 bits
print(math.random(-2147483648, 2147483647))
print(math.random(1.9), math.random(3, 3), math.random(-7.5, -7))

-- a seed repeats its sequence within the process
math.randomseed(42)
local a = {math.random(1000), math.random(1000), math.random(1000), math.random()}
math.randomseed(42)
local b = {math.random(1000), math.random(1000), math.random(1000), math.random()}
print(a[1] == b[1] and a[2] == b[2] and a[3] == b[3] and a[4] == b[4])
local fine = true
for i = 1, 1000 do
  local u = math.random()
  if u >= 1 or u < 0 or (u * S) % 1 ~= 0 then fine = false end
end
print(fine)

-- constants and float forms
print(math.sqrt(2), math.pi, math.tau, math.huge, -math.huge)
print(math.tau == math.pi + math.pi, math.mod == nil, math.pow(2, 0.5) == math.sqrt(2))
print(math.sin(1), math.cos(1), math.tan(1), math.exp(1), math.log(2), math.log10(2))
print(math.asin(0.5), math.acos(0.5), math.atan(1), math.atan2(1, -1))
print(math.sinh(1), math.cosh(1), math.tanh(0.5), math.pow(10, 0.5))
print(math.deg(math.pi), math.rad(180), math.deg(1), math.rad(1))
print(math.fmod(5.3, 2), math.sqrt(3), 1 / 3)

-- infinities and NaN are arguments like any other
local inf, nan = math.huge, 0 / 0
print(math.floor(inf), math.ceil(-inf), math.abs(-inf), math.sqrt(-1), math.sin(inf))
print(math.modf(inf))
print(math.modf(-inf))
print(math.modf(nan))
print(math.modf(-2.5))
print(math.max(1, nan), math.max(nan, 1), math.min(1, nan), math.min(nan, 1))
print(math.max(-inf, 3, inf), math.min(inf, -inf), math.log(0), math.exp(inf), math.exp(-inf))
print(math.frexp(inf))
print(math.frexp(0))
print(math.ldexp(1, 1e10), math.ldexp(1, -1e10), math.ldexp(1, 127), math.ldexp(1, 128))
print(math.pow(-8, 1 / 3), math.fmod(1, 0), math.fmod(inf, 1), math.atan2(0, -1))
