-- The demo game with a widget-heavy interface that logs what each drawn frame's
-- interface cost: the game of the widget-frame benchmark (scripts/widget-frame.py).
return {
	name = "Widget Frame Bench",
	shortname = "WFB",
	version = "v1",
	modtype = 1,
	depend = {"Tarnel Demo v1"},
}
