-- The engine's own AI interface: it loads skirmish AIs written against the plain
-- C callback tables, each from the library file in the AI's own directory.
local infos = {
	{key = 'shortName', value = 'C', desc = 'machine conform name'},
	{key = 'version', value = '0.1', desc = 'version of this interface'},
	{key = 'name', value = 'C AI Interface', desc = 'human readable name'},
	{key = 'description', value = 'Loads skirmish AIs that call the C callback tables directly.', desc = 'what it does'},
	{key = 'supportsLookup', value = 'no', desc = 'it lists no AIs of its own'},
}
return infos
