local sqrt = math.sqrt
local pi = 3.141592653589793
local solar_mass = 4 * pi * pi
local dpy = 365.24
-- x, y, z, vx, vy, vz, mass of each body
local bodies = {
	{ 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, solar_mass },
	{ 4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01, 1.66007664274403694e-03 * dpy, 7.69901118419740425e-03 * dpy, -6.90460016972063023e-05 * dpy, 9.54791938424326609e-04 * solar_mass },
	{ 8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01, -2.76742510726862411e-03 * dpy, 4.99852801234917238e-03 * dpy, 2.30417297573763929e-05 * dpy, 2.85885980666130812e-04 * solar_mass },
	{ 1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01, 2.96460137564761618e-03 * dpy, 2.37847173959480950e-03 * dpy, -2.96589568540237556e-05 * dpy, 4.36624404335156298e-05 * solar_mass },
	{ 1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01, 2.68067772490389322e-03 * dpy, 1.62824170038242295e-03 * dpy, -9.51592254519715870e-05 * dpy, 5.15138902046611451e-05 * solar_mass },
}
local n = #bodies

local function energy()
	local e = 0.0
	for i = 1, n do
		local b = bodies[i]
		e = e + 0.5 * b[7] * (b[4] * b[4] + b[5] * b[5] + b[6] * b[6])
		for j = i + 1, n do
			local c = bodies[j]
			local dx, dy, dz = b[1] - c[1], b[2] - c[2], b[3] - c[3]
			e = e - b[7] * c[7] / sqrt(dx * dx + dy * dy + dz * dz)
		end
	end
	return e
end

local function advance(dt)
	for i = 1, n do
		local b = bodies[i]
		for j = i + 1, n do
			local c = bodies[j]
			local dx, dy, dz = b[1] - c[1], b[2] - c[2], b[3] - c[3]
			local d2 = dx * dx + dy * dy + dz * dz
			local mag = dt / (d2 * sqrt(d2))
			local bm, cm = b[7] * mag, c[7] * mag
			b[4] = b[4] - dx * cm
			b[5] = b[5] - dy * cm
			b[6] = b[6] - dz * cm
			c[4] = c[4] + dx * bm
			c[5] = c[5] + dy * bm
			c[6] = c[6] + dz * bm
		end
	end
	for i = 1, n do
		local b = bodies[i]
		b[1] = b[1] + dt * b[4]
		b[2] = b[2] + dt * b[5]
		b[3] = b[3] + dt * b[6]
	end
end

local px, py, pz = 0.0, 0.0, 0.0
for i = 1, n do
	local b = bodies[i]
	px = px + b[4] * b[7]
	py = py + b[5] * b[7]
	pz = pz + b[6] * b[7]
end
bodies[1][4] = -px / solar_mass
bodies[1][5] = -py / solar_mass
bodies[1][6] = -pz / solar_mass
local before = energy()
for _ = 1, 1000000 do advance(0.01) end
print(string.format("nbody %.9f %.9f", before, energy()))
