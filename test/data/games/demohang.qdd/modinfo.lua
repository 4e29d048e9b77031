-- The demo game whose rules enter an endless loop at 2:00 of game time (frame 3600): the
-- game of the interrupted-match tests (scripts/demo-match.py --stop-on).
return {
	name = "Demo Hang Test",
	shortname = "DHT",
	version = "v1",
	modtype = 1,
	depend = {"Tarnel Demo v1"},
}
