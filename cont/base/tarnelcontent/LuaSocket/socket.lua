-- The Lua half of the socket library. The engine opens the C core first,
-- which makes the global `socket` table; this file adds the helpers written
-- in Lua: connect and bind in one call, try and choose, and the socket
-- sources and sinks (callables that also answer getfd and dirty, so that
-- socket.select can wait on them).

local socket = socket
local error, setmetatable, tostring, type = error, setmetatable, tostring, type
local min = math.min
local len = string.len

-- Closes a socket that could not be set up and passes the error on.
local function fail(sock, err)
	sock:close()
	return nil, err
end

-- A TCP client connected to address:port, optionally bound to a local
-- address and port first; nil and the error text on failure.
function socket.connect(address, port, laddress, lport)
	local sock, err = socket.tcp()
	if not sock then
		return nil, err
	end
	local ok
	if laddress then
		ok, err = sock:bind(laddress, lport)
		if not ok then
			return fail(sock, err)
		end
	end
	ok, err = sock:connect(address, port)
	if not ok then
		return fail(sock, err)
	end
	return sock
end

-- A TCP server listening on host:port with address reuse on.
function socket.bind(host, port, backlog)
	local sock, err = socket.tcp()
	if not sock then
		return nil, err
	end
	sock:setoption("reuseaddr", true)
	local ok
	ok, err = sock:bind(host, port)
	if not ok then
		return fail(sock, err)
	end
	ok, err = sock:listen(backlog)
	if not ok then
		return fail(sock, err)
	end
	return sock
end

socket.try = socket.newtry()

-- A function that calls the entry of `choices` named by its first argument
-- (or "default" when that is not a string) with the remaining two.
function socket.choose(choices)
	return function(name, opt1, opt2)
		if type(name) ~= "string" then
			name, opt1, opt2 = "default", name, opt1
		end
		local f = choices[name or "nil"]
		if not f then
			error("unknown key (" .. tostring(name) .. ")", 3)
		end
		return f(opt1, opt2)
	end
end

socket.BLOCKSIZE = 2048
socket.sourcet = {}
socket.sinkt = {}

-- The table part every source and sink shares: select asks it for the socket.
local function selectable(sock, call)
	return setmetatable({
		getfd = function() return sock:getfd() end,
		dirty = function() return sock:dirty() end,
	}, { __call = call })
end

socket.sinkt["close-when-done"] = function(sock)
	return selectable(sock, function(self, chunk)
		if not chunk then
			sock:close()
			return 1
		end
		return sock:send(chunk)
	end)
end

socket.sinkt["keep-open"] = function(sock)
	return selectable(sock, function(self, chunk)
		if not chunk then
			return 1
		end
		return sock:send(chunk)
	end)
end

socket.sinkt["default"] = socket.sinkt["keep-open"]
socket.sink = socket.choose(socket.sinkt)

socket.sourcet["by-length"] = function(sock, length)
	return selectable(sock, function()
		if length <= 0 then
			return nil
		end
		local chunk, err = sock:receive(min(socket.BLOCKSIZE, length))
		if err then
			return nil, err
		end
		length = length - len(chunk)
		return chunk
	end)
end

socket.sourcet["until-closed"] = function(sock)
	local done = false
	return selectable(sock, function()
		if done then
			return nil
		end
		local chunk, err, partial = sock:receive(socket.BLOCKSIZE)
		if not err then
			return chunk
		end
		if err == "closed" then
			sock:close()
			done = true
			return partial
		end
		return nil, err
	end)
end

socket.sourcet["default"] = socket.sourcet["until-closed"]
socket.source = socket.choose(socket.sourcet)

return socket
