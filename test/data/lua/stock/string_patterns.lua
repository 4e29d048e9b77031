-- find and match: classes, sets, repetitions, anchors, captures, balance, frontier
local pending = ""
local function put(...)
	for i = 1, select("#", ...) do pending = pending .. tostring((select(i, ...))) end
end
local function flush(...)
	print(pending, ...)
	pending = ""
end
local function show(...)
	local line = tostring(select("#", ...))
	for i = 1, select("#", ...) do line = line .. (i == 1 and "\t" or " | ") .. tostring((select(i, ...))) end
	print(line)
end

-- find: plain and pattern searches, init handling
show(string.find("hello world", "o"))
show(string.find("hello world", "o", 6))
show(string.find("hello world", "o", -3))
show(string.find("hello world", "l+"))
show(string.find("hello world", "xyz"))
show(string.find("a.b.c", ".", 1, true))
show(string.find("a+b*c", "+b*", 1, true))
show(string.find("^$*+?.([%-", "([%", 1, true))
show(string.find("abc", ""))
show(string.find("abc", "", 10))
show(string.find("abc", "", -10))
show(string.find("abc", "", 4))
show(string.find("", ""))
show(string.find("abc", "b", 0))
show(string.find("hello", "(l)(l)"))
show(string.find("hello", "()ll()"))
show(string.find("key = value", "(%w+)%s*=%s*(%w+)"))

-- classes and their complements
local classes = {"%a", "%c", "%d", "%l", "%p", "%s", "%u", "%w", "%x", "%z"}
local subject = "aZ9 \t\n!_~\0x-F"
for _, c in ipairs(classes) do
	local lower = string.gsub(subject, c, "#")
	local upper = string.gsub(subject, string.upper(c), "#")
	print(c, string.byte(lower, 1, -1))
	print(string.upper(c), string.byte(upper, 1, -1))
end

-- sets
show(string.match("hello123", "[a-z]+"))
show(string.match("hello123", "[^a-z]+"))
show(string.match("a]b", "[]]"))
show(string.match("a-b", "[a%-]+"))
show(string.match("x-y", "[-x]+"))
show(string.match("x^y", "[x^]+"))
show(string.match("3.14e", "[%d.]+"))
show(string.match("ABCdef", "[%u]+"))
show(string.match("tab\there", "[%s]"))

-- repetitions
show(string.match("aaab", "a*"))
show(string.match("aaab", "a-b"))
show(string.match("aaab", "a+"))
show(string.match("b", "a+"))
show(string.match("aaab", "a?a?b"))
show(string.match("<<a>>", "<(.-)>"))
show(string.match("<<a>>", "<(.*)>"))
show(string.match("color colour", "colou?r", 2))

-- anchors
show(string.match("hello", "^h"))
show(string.match("hello", "^e"))
show(string.match("hello", "o$"))
show(string.match("hello", "l$"))
show(string.match("a$b", "$b"))
show(string.match("a^b", "a^"))
show(string.find("aaa", "^a", 2))

-- captures
show(string.match("2024-05-06", "(%d+)-(%d+)-(%d+)"))
show(string.match("hello", "()"))
show(string.match("hello", "h()e()"))
show(string.match("abcabc", "(abc)%1"))
show(string.match("abab", "((a)(b))%1"))
show(string.match("x = 'quoted' y", "(['\"])(.-)%1"))
show(string.match("hello", "(h(e(l)))"))
show(string.match("no match", "(x)"))

-- balance and frontier
show(string.match("f(a(b)c)d", "%b()"))
show(string.match("[[x]] y", "%b[]"))
show(string.match("((", "%b()"))
show(string.find("THE (quick) fox", "%f[%a]%a+"))
show(string.find("THE (quick) fox", "%f[%l]%a+"))
show(string.match("hello world", "%f[%w]%w+$"))
for w in string.gmatch("the cat sat", "%f[%a]%a") do put(w, ",") end
flush()

-- gmatch: iteration, empty matches, anchors as ordinary characters
for k, v in string.gmatch("a=1, b=2, c=3", "(%w+)=(%w+)") do print(k, v) end
for w in string.gmatch("one two  three", "%a+") do print(w) end
local n = 0
for e in string.gmatch("abc", "x*") do n = n + 1; put("[", e, "]") end
flush(n)
for e in string.gmatch("aab", "a*") do put("[", e, "]") end
flush()
for e in string.gmatch("^a^b", "^.") do put("[", e, "]") end
flush()
for p in string.gmatch("abc", "()") do put(p, " ") end
flush()
local it = string.gmatch("x1y2", "%d")
print(it(), it(), it())

-- method calls through the string metatable
local s = "Method Call"
print(s:len(), s:upper(), s:lower(), s:sub(1, 6), s:rep(2, nil), s:find("Call"))
print(("%d-%s"):format(7, "x"), ("abc"):byte(-1), #s)
print(getmetatable("").__index == string)
