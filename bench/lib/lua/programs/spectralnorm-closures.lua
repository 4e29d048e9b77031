-- Spectral norm through higher-order functions: the matrix is a function passed
-- to a generic product, and the transpose a closure that swaps its arguments.
local function A(i, j)
	local ij = i + j - 1
	return 1.0 / (ij * (ij - 1) * 0.5 + i)
end

local function transpose(f)
	return function(i, j)
		return f(j, i)
	end
end

local function product(f, x, y, n)
	for i = 1, n do
		local a = 0
		for j = 1, n do
			a = a + x[j] * f(i, j)
		end
		y[i] = a
	end
end

local At = transpose(A)
local function AtA(x, y, t, n)
	product(A, x, t, n)
	product(At, t, y, n)
end

local n = 400
local u, v, t = {}, {}, {}
for i = 1, n do
	u[i] = 1
end
for _ = 1, 10 do
	AtA(u, v, t, n)
	AtA(v, u, t, n)
end
local vBv, vv = 0, 0
for i = 1, n do
	vBv = vBv + u[i] * v[i]
	vv = vv + v[i] * v[i]
end
print("spectralnorm-closures", n, string.format("%.4f", math.sqrt(vBv / vv)))
