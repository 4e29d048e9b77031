-- the matcher bounds its nesting, and sizes are bounded before anything is built
local function try(...)
	print(pcall(...))
end
-- optional items, repetitions and captures each nest one level
try(string.find, string.rep("a", 1000), string.rep("a?", 1000))
try(string.find, string.rep("a", 100000), string.rep("a?", 100000))
try(string.find, string.rep("a", 300), string.rep("a*", 300))
try(string.match, "x", string.rep("(", 5000))
try(string.gsub, string.rep("a", 500), string.rep("a-", 500), "")
-- within the limit, long patterns still match
print(string.find(string.rep("a", 150), string.rep("a?", 150)))
print(string.match(string.rep("ab", 100), "^" .. string.rep("ab", 100) .. "$") ~= nil)
-- a long subject with a short pattern does not nest at all
local long = string.rep("x", 200000) .. "y"
print(string.find(long, "x*y"))
print(string.find(long, ".-y"))
print(string.gsub(long, "x", "zz"):len(), string.match(long, "(x*)(y)"):len())
-- huge repetition counts fail cleanly
try(string.rep, "abc", 2 ^ 30)
try(string.rep, "ab", 2 ^ 31)
print(#string.rep("ab", 100000))
-- formatted widths and precisions are bounded at two digits
try(string.format, "%100d", 1)
try(string.format, "%.100f", 1)
print(#string.format("%99d", 1), #string.format("%99.99s", "x"), #string.format("%.99s", string.rep("z", 1000)))
-- a repetition whose rest starts with a plain byte, maybe behind a closing capture, still
-- nests a level for each try of the rest
local function outcome(...)
	local r = {pcall(...)}
	return tostring(r[1]) .. ":" .. tostring(r[2])
end
for _, n in ipairs({197, 198, 199, 200}) do
	local sub = string.rep("a", 3)
	print(n, outcome(string.find, sub, string.rep("a*", n) .. "b"), outcome(string.find, sub, "(" .. string.rep("a*", n) .. ")b"),
		outcome(string.find, sub, string.rep("a-", n) .. "b"), outcome(string.find, sub .. "b", string.rep("a*", n) .. "b"))
end
