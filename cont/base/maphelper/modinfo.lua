-- What every map depends on: the configuration of maps without a
-- "mapinfo.lua" of their own and the generated map's template.
return {
	name = "Map Helper",
	shortname = "MH",
	version = "v1",
	description = "Map support files of the Tarnel engine",
	modtype = 4,
}
