-- gsub with string, number, table and function replacements
print(string.gsub("hello world", "o", "0"))
print(string.gsub("hello world", "o", "0", 1))
print(string.gsub("hello world", "o", "0", 0))
print(string.gsub("hello world", "o", "0", -1))
print(string.gsub("hello world", "(o)", "[%1]"))
print(string.gsub("hello world", "%w+", "<%0>"))
print(string.gsub("hello world", "(%w+) (%w+)", "%2 %1"))
print(string.gsub("50%", "%%", "%% of 100"))
print(string.gsub("abc", "b", "%%"))
print(string.gsub("abc", "b", "%x"))
print(string.gsub("abc", "", "-"))
print(string.gsub("", "", "-"))
print(string.gsub("abc", ".-", "-"))
print(string.gsub("aaa", "a*", "-"))
print(string.gsub("hello", "^h", "H"))
print(string.gsub("hhh", "^h", "H"))
print(string.gsub("hello", "o$", "O"))
print(string.gsub("abc", "()", "%1"))
print(string.gsub("x = 1", "x", 42))
print(string.gsub(12321, 2, 7))

-- table replacements: keyed by the first capture or the whole match
local vars = {name = "Tarn", count = 3, flag = false}
print(string.gsub("$name has $count items, $flag, $missing", "%$(%w+)", vars))
print(string.gsub("a b c", "%a", {a = "1", b = true and "2"}))
local byNumber = {[1] = "one"}
print(string.gsub("x", "x", byNumber))

-- function replacements: called with the captures, or the whole match
print(string.gsub("1 2 3", "%d", function(d) return d * 2 end))
print(string.gsub("a=1, b=2", "(%w+)=(%w+)", function(k, v) return v .. "=" .. k end))
print(string.gsub("keep these", "%w+", function() return nil end))
print(string.gsub("keep these", "%w+", function() return false end))
print(string.gsub("abc", "()b()", function(p, q) return p .. ":" .. q end))
local calls = 0
print(string.gsub("aXbXc", "X", function() calls = calls + 1 end), calls)
print(string.gsub("hello", "l", function(m) return string.upper(m) end, 1))

-- nested pattern use inside a replacement function
print(string.gsub("one two", "%a+", function(w) return (string.gsub(w, "o", "0")) end))

-- large subjects go through the buffer in several blocks
local big = string.rep("ab", 3000)
local out, n = string.gsub(big, "b", "xyz")
print(#out, n, string.sub(out, 1, 12), string.sub(out, -8))
out, n = string.gsub(big, "a", function() return string.rep("q", 1500) end, 2)
print(#out, n)

-- bad replacements
print(pcall(string.gsub, "abc", "b", {b = {}}))
print(pcall(string.gsub, "abc", "b", function() return {} end))
print(pcall(string.gsub, "abc", "b", true))
print(pcall(string.gsub, "abc", "b"))
print(pcall(string.gsub, "abc", "(b)", "%2"))
print(pcall(string.gsub, "abc", "b", "%1"))
