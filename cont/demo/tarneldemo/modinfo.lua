-- The demo game of the Tarnel engine: two sides, each with a commander that
-- builds, a factory, a metal extractor, an energy building, three combat units
-- on the ground, a gunship and a transport, and rules that let a scripted
-- opponent play every team without a player.
return {
	name = "Tarnel Demo",
	shortname = "TD",
	version = "v1",
	description = "A small two-sided game that plays itself",
	modtype = 1,
}
