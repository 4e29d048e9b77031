-- The cheat probe of the tests: it uses its active cheats once and logs when
-- they show in the game.
local infos = {
	{key = 'shortName', value = 'CheatProbe', desc = 'machine conform name'},
	{key = 'version', value = '0.1', desc = 'version of this AI'},
	{key = 'name', value = 'CheatProbe', desc = 'human readable name'},
	{key = 'description', value = 'Asks for metal and a unit by its cheats and logs when they come.', desc = 'what it does'},
	{key = 'interfaceShortName', value = 'C', desc = 'the interface that loads it'},
	{key = 'interfaceVersion', value = '0.1', desc = 'the version of that interface'},
}
return infos
