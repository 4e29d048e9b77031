-- String matching: plain and pattern searches, captures and substitutions over
-- generated lines of text.
local find, gsub = string.find, string.gsub

local words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}

local function makeLines(n)
	local lines = {}
	for i = 1, n do
		local w1 = words[i % 8 + 1]
		local w2 = words[(i * 3) % 8 + 1]
		lines[i] = "id=" .. i .. " name=" .. w1 .. "_" .. w2 .. " value=" .. (i * 7) % 1000 .. " ; note: " .. w2
	end
	return lines
end

local function scan(lines)
	local hits, total, replaced = 0, 0, 0
	for i = 1, #lines do
		local line = lines[i]
		if find(line, "gamma", 1, true) then
			hits = hits + 1
		end
		local _, _, name, value = find(line, "name=(%a+_%a+) value=(%d+)")
		if name and value then
			total = total + #name + value % 10
		end
		local _, n = gsub(line, "%s*;%s*", "|")
		replaced = replaced + n
		local upper = gsub(line, "(%a+)=", "%1:")
		total = total + #upper % 3
	end
	return hits, total, replaced
end

local lines = makeLines(20000)
local hits, total, replaced = 0, 0, 0
for _ = 1, 8 do
	local h, t, r = scan(lines)
	hits, total, replaced = hits + h, total + t, replaced + r
end
print("strmatch", hits, total, replaced)
