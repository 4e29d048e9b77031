-- gfind is gone: it raises, while gmatch works
local pending = ""
local function put(...)
	for i = 1, select("#", ...) do pending = pending .. tostring((select(i, ...))) end
end
local function flush(...)
	print(pending, ...)
	pending = ""
end
print(pcall(string.gfind, "abc", "%a"))
print(pcall(string.gfind))
print(select(2, pcall(function() for w in string.gfind("a b", "%a") do end end)))
for w in string.gmatch("a b", "%a") do put(w, ";") end
flush()
-- the library table holds exactly these functions
local expected = {"byte", "char", "dump", "find", "format", "gfind", "gmatch", "gsub", "len", "lower", "match", "rep",
	"reverse", "sub", "upper"}
local count = 0
for _ in pairs(string) do count = count + 1 end
local line = tostring(count)
for _, name in ipairs(expected) do line = line .. " " .. name .. ":" .. type(string[name]) end
print(line)
