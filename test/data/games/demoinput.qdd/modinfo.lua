-- The demo game with an interface that tells where things are on the screen: the
-- game of the scripted input test (test/Game/play-input.py), which moves the mouse
-- and presses keys as a person would and needs to know where to.
return {
	name = "Demo Input Test",
	shortname = "DIT",
	version = "v1",
	modtype = 1,
	depend = {"Tarnel Demo v1"},
}
