-- The explosion generator definitions of a game that ships no
-- "gamedata/explosions.lua" of its own: none. Each key of the returned table
-- names a generator that "custom:" plus the key requests.
return {}
