-- A float-heavy loop without tables: the escape count of every point of a grid
-- under z = z*z + c, all in local variables, with an early break.
local function mandel(w, h, iters)
	local inside, total = 0, 0
	for py = 0, h - 1 do
		local ci = py * 2.0 / h - 1.0
		for px = 0, w - 1 do
			local cr = px * 3.0 / w - 2.0
			local zr, zi, k = 0.0, 0.0, 0
			while k < iters do
				local zr2, zi2 = zr * zr, zi * zi
				if zr2 + zi2 > 4.0 then
					break
				end
				zi = 2.0 * zr * zi + ci
				zr = zr2 - zi2 + cr
				k = k + 1
			end
			if k == iters then
				inside = inside + 1
			end
			total = total + k
		end
	end
	return inside, total
end

-- a coarse grid with few iterations: the points whose count single- and double-precision
-- arithmetic could disagree on lie too close to the border to be sampled
local inside, total = 0, 0
for _ = 1, 36 do
	local a, b = mandel(200, 150, 32)
	inside, total = inside + a, total + b
end
print("nbody-mandel", inside, total)
