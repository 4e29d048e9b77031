-- N-body over parallel arrays: positions, velocities and masses in numeric-keyed
-- arrays, one array per component, with integer indexes in every access.
local PI = 3.141592653589793
local SOLAR_MASS = 4 * PI * PI
local DAYS = 365.24

local x = {0, 4.84143144246472090, 8.34336671824457987, 12.8943695621391310, 15.3796971148509165}
local y = {0, -1.16032004402742839, 4.12479856412430479, -15.1111514016986312, -25.9193146099879641}
local z = {0, -0.103622044471123109, -0.403523417114321381, -0.223307578892655734, 0.179258772950371181}
local vx = {0, 1.66007664274403694e-03 * DAYS, -2.76742510726862411e-03 * DAYS, 2.96460137564761618e-03 * DAYS,
	2.68067772490389322e-03 * DAYS}
local vy = {0, 7.69901118419740425e-03 * DAYS, 4.99852801234917238e-03 * DAYS, 2.37847173959480950e-03 * DAYS,
	1.62824170038242295e-03 * DAYS}
local vz = {0, -6.90460016972063023e-05 * DAYS, 2.30417297573763929e-05 * DAYS, -2.96589568540237556e-05 * DAYS,
	-9.51592254519715870e-05 * DAYS}
local m = {SOLAR_MASS, 9.54791938424326609e-04 * SOLAR_MASS, 2.85885980666130812e-04 * SOLAR_MASS,
	4.36624404335156298e-05 * SOLAR_MASS, 5.15138902046611451e-05 * SOLAR_MASS}
local n = #m

local function advance(dt)
	for i = 1, n do
		for j = i + 1, n do
			local dx, dy, dz = x[i] - x[j], y[i] - y[j], z[i] - z[j]
			local d2 = dx * dx + dy * dy + dz * dz
			local mag = dt / (d2 * math.sqrt(d2))
			local mi, mj = m[i] * mag, m[j] * mag
			vx[i] = vx[i] - dx * mj
			vy[i] = vy[i] - dy * mj
			vz[i] = vz[i] - dz * mj
			vx[j] = vx[j] + dx * mi
			vy[j] = vy[j] + dy * mi
			vz[j] = vz[j] + dz * mi
		end
	end
	for i = 1, n do
		x[i] = x[i] + dt * vx[i]
		y[i] = y[i] + dt * vy[i]
		z[i] = z[i] + dt * vz[i]
	end
end

local function energy()
	local e = 0
	for i = 1, n do
		e = e + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
		for j = i + 1, n do
			local dx, dy, dz = x[i] - x[j], y[i] - y[j], z[i] - z[j]
			e = e - m[i] * m[j] / math.sqrt(dx * dx + dy * dy + dz * dz)
		end
	end
	return e
end

local px, py, pz = 0, 0, 0
for i = 1, n do
	px, py, pz = px + vx[i] * m[i], py + vy[i] * m[i], pz + vz[i] * m[i]
end
vx[1], vy[1], vz[1] = -px / SOLAR_MASS, -py / SOLAR_MASS, -pz / SOLAR_MASS
print("energy before", string.format("%.4f", energy()))
for _ = 1, 150000 do
	advance(0.01)
end
-- three places: the figure single- and double-precision interpreters agree on
print("nbody-arrays", string.format("%.3f", energy()))
