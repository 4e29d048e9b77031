-- Spectral norm on a stored matrix: the entries computed once into an array of
-- rows, then dense products by rows and by columns over nested tables.
local n = 500
local rows = {}
for i = 1, n do
	local row = {}
	for j = 1, n do
		local ij = i + j - 1
		row[j] = 1.0 / (ij * (ij - 1) * 0.5 + i)
	end
	rows[i] = row
end

local function mulRows(x, y)
	for i = 1, n do
		local row, a = rows[i], 0
		for j = 1, n do
			a = a + row[j] * x[j]
		end
		y[i] = a
	end
end

local function mulCols(x, y)
	for i = 1, n do
		y[i] = 0
	end
	for j = 1, n do
		local row, xj = rows[j], x[j]
		for i = 1, n do
			y[i] = y[i] + row[i] * xj
		end
	end
end

local u, v, t = {}, {}, {}
for i = 1, n do
	u[i] = 1
end
for _ = 1, 20 do
	mulRows(u, t)
	mulCols(t, v)
	mulRows(v, t)
	mulCols(t, u)
end
local vBv, vv = 0, 0
for i = 1, n do
	vBv = vBv + u[i] * v[i]
	vv = vv + v[i] * v[i]
end
print("spectralnorm-matrix", n, string.format("%.4f", (vBv / vv) ^ 0.5))
