-- io without the host's fopen hook: named files cannot be opened; numbers are
-- written with the whole expansion of their single-precision value
print(io.open("no_such_file_to_open"))
print(io.open("no_such_dir/created", "w"))
print(pcall(io.lines, "no_such_file_to_open"))
print(pcall(io.input, "no_such_file_to_open"))
print(pcall(io.output, "no_such_dir/created"))
print(io.input() == io.stdin, io.output() == io.stdout)
print(pcall(io.popen, "true"))
print(pcall(io.popen, "true", "w"))
print(pcall(io.popen))

local f = assert(io.tmpfile())
f:write(100, " ", 1/3, " ", 0.1, " ", -2.5, " ", 1e30, " ", 16777217, "\n")
f:seek("set")
print(f:read("*l"))
f:seek("set")
print(f:read("*n", "*n", "*n"))
f:close()
io.write(100, " ", 1/3, "\n")

-- a negative count reads nothing instead of the whole file
local g = io.tmpfile()
g:write("abc")
g:seek("set")
print(g:read(-1), g:read(1e30))
print(g:setvbuf("full", -5), g:setvbuf("full", 1e30))
g:close()

print(tostring(io.stdout) ~= "file (closed)", io.type(io.stderr))
