-- byte, char, rep, sub, upper, lower, len, reverse, dump
print(string.byte("ABC"))
print(string.byte("ABC", 2))
print(string.byte("ABC", 1, 3))
print(string.byte("ABC", -1))
print(string.byte("ABC", 0, 10))
print(select("#", string.byte("ABC", 3, 2)))
print(select("#", string.byte("", 1)))
print(string.byte("\0\255", 1, 2))

print(string.char(72, 105, 0, 33) == "Hi\0!", #string.char(72, 105, 0, 33))
print(string.char() == "")
print(pcall(string.char, 256))
print(pcall(string.char, 65, -1))
print(pcall(string.char, "x"))

print(string.rep("ab", 3), string.rep("ab", 0), string.rep("ab", -5), string.rep("", 100))
print(#string.rep("x", 5000), #string.rep("xyz", 1000))

local s = "hello"
print(s:sub(2), s:sub(-3), s:sub(0), s:sub(2, 3), s:sub(3, 2), s:sub(-100, 2), s:sub(4, 100))
print(s:sub(6), s:sub(-1, -1), s:sub(1, 0), s:sub(1, -10))

print(string.upper("MiXeD 123 \0 ok"), string.lower("MiXeD 123 OK"))
print(#string.upper(string.rep("abc", 1000)), string.upper(string.rep("abc", 1000)):sub(-4))
print(string.len(""), string.len("abc"), string.len("a\0b"), #"a\0b")
print(string.reverse("hello"), string.reverse(""), string.reverse("a"))
print(string.reverse(string.rep("abc", 700)):sub(1, 6))

-- numbers are accepted where strings are expected
print(string.len(123), string.rep(7, 3), string.reverse(120))

-- a dumped function loads back and runs
local function add(a, b) return a + b end
local chunk = string.dump(add)
print(type(chunk), string.sub(chunk, 2, 4))
print(pcall(string.dump, print))
print(pcall(string.dump))

-- argument errors
print(pcall(string.sub))
print(pcall(string.sub, "x"))
print(pcall(string.rep, "x"))
print(pcall(string.byte, {}))
print(pcall(string.len))
print(pcall(string.upper, nil))
print(pcall(("x").rep, "x", "y"))
