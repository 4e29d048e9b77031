-- The definition test game with rules that end it at frame 90: the game of the
-- headless match tests.
return {name = "Match End Test", shortName = "MET", version = "1", modtype = 1, depend = {"Definition Test 1.0"}}
