-- The sides of a game that ships no "gamedata/sidedata.lua" of its own: none.
-- A game lists its sides in order, each with its name and the unit a team of
-- that side starts with:
--   return { { name = "Blue", startUnit = "BlueBase" }, { name = "Red", startUnit = "RedBase" } }
return {}
