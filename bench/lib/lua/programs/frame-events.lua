-- A frame loop with method handlers: widgets with metatables answer events that
-- a dispatcher looks up by name and calls through pcall with a handler object.
local pcall = pcall

local Widget = {}
Widget.__index = Widget
function Widget.new(id)
	return setmetatable({id = id, clicks = 0, updates = 0, hidden = false}, Widget)
end
function Widget:Update(dt)
	self.updates = self.updates + dt
end
function Widget:MousePress(x, y)
	if x % 7 == self.id % 7 then
		self.clicks = self.clicks + 1
		return true
	end
	return false
end
function Widget:KeyPress(key)
	if key == 27 then
		self.hidden = not self.hidden
	end
end

local widgets = {}
for id = 1, 40 do
	widgets[id] = Widget.new(id)
end

local function dispatch(event, ...)
	local handled = 0
	for i = 1, #widgets do
		local w = widgets[i]
		local f = w[event]
		if f then
			local ok, r = pcall(f, w, ...)
			if ok and r then
				handled = handled + 1
			end
		end
	end
	return handled
end

local handled = 0
for f = 1, 60000 do
	dispatch("Update", 1)
	handled = handled + dispatch("MousePress", f % 640, f % 480)
	if f % 10 == 0 then
		dispatch("KeyPress", (f % 20 == 0) and 27 or 32)
	end
end
local clicks, hidden = 0, 0
for i = 1, #widgets do
	clicks = clicks + widgets[i].clicks
	if widgets[i].hidden then
		hidden = hidden + 1
	end
end
print("frame-events", handled, clicks, hidden, widgets[1].updates)
