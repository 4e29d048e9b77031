-- The demo game with an interface that measures its own frames: the game of the
-- windowed frame-time benchmark (scripts/frame-bench.py).
return {
	name = "Frame Bench",
	shortname = "FB",
	version = "v1",
	modtype = 1,
	depend = {"Tarnel Demo v1"},
}
