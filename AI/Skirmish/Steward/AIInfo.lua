-- Steward, the engine's own skirmish AI: it builds on the metal it finds, with
-- energy and factories, and sends waves of each kind of fighter at what its
-- side has seen.
local infos = {
	{key = 'shortName', value = 'Steward', desc = 'machine conform name'},
	{key = 'version', value = '0.1', desc = 'version of this AI'},
	{key = 'name', value = 'Steward', desc = 'human readable name'},
	{key = 'description', value = 'Builds extractors, energy and factories, then attacks in waves.', desc = 'what it does'},
	{key = 'interfaceShortName', value = 'C', desc = 'the interface that loads it'},
	{key = 'interfaceVersion', value = '0.1', desc = 'the version of that interface'},
	{key = 'loadSupported', value = 'yes', desc = 'it saves and loads its own state'},
}
return infos
