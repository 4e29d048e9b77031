-- The engine's base content: the Lua halves of engine libraries and the
-- defaults that games build on. Every game depends on it.
return {
	name = "Tarnel content",
	shortname = "TC",
	version = "v1",
	description = "Base content of the Tarnel engine",
	modtype = 4,
}
