-- The definition test game with rules that give faulty orders, one kind a
-- frame: the game of the test that a faulty rules script raises Lua errors
-- naming its lines and the match goes on the same everywhere.
return {name = "Bad Orders Test", shortName = "BOT", version = "1", modtype = 1, depend = {"Definition Test 1.0"}}
