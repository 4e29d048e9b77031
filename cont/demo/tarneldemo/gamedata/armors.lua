-- Armour classes by unit name; the weapons' damage tables name them. Units
-- listed nowhere take the "default" damage.
return {
	light = {
		"verdant_raider", "crimson_raider", "verdant_gunship", "crimson_gunship", "verdant_transport",
		"crimson_transport",
	},
	medium = {"verdant_rocket", "crimson_rocket"},
	heavy = {"verdant_tank", "crimson_tank", "verdant_commander", "crimson_commander"},
	structure = {
		"verdant_factory", "crimson_factory", "verdant_extractor", "crimson_extractor",
		"verdant_energy", "crimson_energy",
	},
}
