-- setmetatable, select and unpack where they take their arguments straight from
-- the stack: every shape of call the shortcuts take or leave must end as before
local function show(...)
	local out = {}
	for i = 1, select("#", ...) do
		out[i] = tostring((select(i, ...)))
	end
	return table.concat(out, " ")
end
local function try(f, ...)
	print(pcall(f, ...))
end

-- setmetatable
local mt = {__index = {k = "inherited"}}
local t = {}
print(setmetatable(t, mt) == t, t.k, getmetatable(t) == mt)
print(setmetatable({}, nil) ~= nil, getmetatable(setmetatable({}, nil)))
print(select("#", setmetatable({}, mt, "extra", "args")))
local other = {__index = {k = "other"}}
setmetatable(t, other)
print(t.k)
setmetatable(t, nil)
print(t.k, getmetatable(t))
local locked = setmetatable({}, {__metatable = "locked"})
try(setmetatable, locked, {})
try(setmetatable, locked, nil)
print(getmetatable(locked))
try(setmetatable, {})
try(setmetatable, {}, 1)
try(setmetatable, 1, {})
try(setmetatable)
local weak = setmetatable({}, {__mode = "k"})
weak[{}] = 1
collectgarbage()
print(next(weak))

-- select
print(select("#"), select("#", nil), select("#", 1, nil, nil))
print(show(select(1, "a", "b", "c")), show(select(3, "a", "b", "c")), show(select(4, "a", "b", "c")))
print(show(select(-1, "a", "b", "c")), show(select(-3, "a", "b", "c")))
print(show(select("2", "a", "b", "c")), show(select(2.9, "a", "b", "c")), show(select("#x", 1, 2)))
try(select, 0, "a")
try(select, -4, "a", "b", "c")
try(select)
try(select, "x", 1)
try(select, {}, 1)

-- unpack
print(unpack({1, 2, 3}))
print(show(unpack({1, nil, 3})), show(unpack({1, nil, 3}, 1, 3)), show(unpack({n = 1, [2] = "b"}, 1, 3)))
print(show(unpack({10, 20, 30}, -1, 1)), show(unpack({10, 20, 30}, 3, 2)), show(unpack({[1.5] = "x"}, 1, 2)))
local grown = {}
for i = 1, 40 do
	grown[i * 2] = i
end
print(select("#", unpack(grown, 1, 80)), (select(80, unpack(grown, 1, 80))))
print(show(unpack(setmetatable({}, {__index = function() return "no" end}), 1, 2)))
try(unpack, {}, 1, 1e8)
try(unpack, nil)
