-- Every definition table of the demo, as the game's loading reads them; each
-- kind lives in its own file.
return {
	UnitDefs = VFS.Include("gamedata/units.lua"),
	WeaponDefs = VFS.Include("gamedata/weapons.lua"),
	FeatureDefs = VFS.Include("gamedata/features.lua"),
	MoveDefs = VFS.Include("gamedata/moves.lua"),
	ArmorDefs = VFS.Include("gamedata/armors.lua"),
}
