-- A frame-shaped workload: per simulated frame, events go out to the handlers
-- subscribed to them, each called from C through pcall, as a host's event
-- loop does; the handlers are short and read and write a little state.
local pcall = pcall

local state = {frame = 0, moved = 0, damage = 0, created = 0, errors = 0}
local units = {}
for id = 1, 64 do
	units[id] = {id = id, x = id % 13, z = id % 17, health = 100, team = id % 4}
end

local handlers = {
	GameFrame = {
		function(f) state.frame = f end,
		function(f) if f % 30 == 0 then state.created = state.created + 1 end end,
	},
	UnitMoved = {
		function(u, x, z) u.x, u.z = x, z end,
		function(u) state.moved = state.moved + 1 end,
		function(u, x) if x > 1000 then error("out of map") end end,
	},
	UnitDamaged = {
		function(u, amount) u.health = u.health - amount end,
		function(u, amount, attacker)
			if attacker.team ~= u.team then state.damage = state.damage + amount end
		end,
	},
}

local function emit(name, ...)
	local list = handlers[name]
	for i = 1, #list do
		local ok = pcall(list[i], ...)
		if not ok then
			state.errors = state.errors + 1
		end
	end
end

for f = 1, 40000 do
	emit("GameFrame", f)
	for id = 1, 64, 2 do
		local u = units[id]
		emit("UnitMoved", u, (u.x + f) % 1024, (u.z + 1) % 512)
	end
	for id = 2, 64, 8 do
		local u = units[id]
		emit("UnitDamaged", u, 1, units[(id + f) % 64 + 1])
		if u.health <= 0 then
			u.health = 100
		end
	end
end
print("frame", state.frame, state.moved, state.damage, state.created, state.errors)
