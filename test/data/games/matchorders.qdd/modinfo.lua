-- The match end test game with an interface script that orders the player's tanks
-- to move at frame 30: the order reaches the units only through the server.
return {name = "Match Orders Test", shortName = "MOT", version = "1", modtype = 1, depend = {"Match End Test 1"}}
