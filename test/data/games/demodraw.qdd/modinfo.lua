-- The demo game drawn through Lua: its rules give every unit materials of their
-- own per level of detail and its interface draws on every frame with its own
-- shader, buffers and fonts (LuaRules/draw.lua, luaui.lua). None of it may reach
-- the simulation: the match must keep every checksum line of the plain demo's.
return {
	name = "Demo Draw Test",
	shortname = "DDT",
	version = "v1",
	modtype = 1,
	depend = {"Tarnel Demo v1"},
}
