-- A frame loop whose handlers fail now and then: errors raised with error() and
-- by bad arithmetic, caught by pcall and xpcall, their messages counted.
local pcall, xpcall, error = pcall, xpcall, error

local units = {}
for id = 1, 32 do
	units[id] = {id = id, hp = 50 + id, target = nil}
end

local function hit(u, damage)
	if u.hp <= 0 then
		error("dead unit " .. u.id)
	end
	u.hp = u.hp - damage
	return u.hp
end

local function aim(u)
	return u.target.hp -- fails while there is no target
end

-- the message without its position, whose file name each interpreter shortens its own way
local function handler(msg)
	return #(msg:gsub("^.-:%d+: ", ""))
end

local ok, failed, lengths = 0, 0, 0
for f = 1, 100000 do
	for id = 1, 32, 3 do
		local u = units[id]
		local good = pcall(hit, u, f % 3)
		if good then
			ok = ok + 1
		else
			failed = failed + 1
			u.hp = 50 + id
		end
	end
	local u = units[f % 32 + 1]
	local good, len = xpcall(function() return aim(u) end, handler)
	if not good then
		lengths = lengths + len
		u.target = units[(f * 7) % 32 + 1]
	else
		u.target = nil
	end
end
print("frame-errors", ok, failed, lengths)
