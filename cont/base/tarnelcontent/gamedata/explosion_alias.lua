-- The effect class aliases of a game that ships no "gamedata/explosion_alias.lua"
-- of its own: none. Entries of "projectiles" map an alias to a class name.
return {
	projectiles = {},
}
