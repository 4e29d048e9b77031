-- The match end test game with an interface script that handles every call-in
-- and calls the interface functions each frame: its matches must keep the
-- checksums of the game without it.
return {name = "Match End UI Test", shortName = "MEUT", version = "1", modtype = 1, depend = {"Match End Test 1"}}
