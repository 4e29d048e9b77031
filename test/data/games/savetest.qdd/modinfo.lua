-- The definition test game with rules that fight a small battle and keep their
-- plan in Lua tables: the game of the saved-game tests.
return {name = "Save Test", shortName = "SVT", version = "1", modtype = 1, depend = {"Definition Test 1.0"}}
