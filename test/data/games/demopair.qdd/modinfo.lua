-- The scripted input test's game (demoinput.qdd) with rules whose unsynced half
-- tells every team's orders: the game of the two-person test
-- (test/Game/play-two.py), where each program's log must show the orders of
-- both people, its own and the other's.
return {
	name = "Demo Pair Test",
	shortname = "DPT",
	version = "v1",
	modtype = 1,
	depend = {"Demo Input Test v1"},
}
