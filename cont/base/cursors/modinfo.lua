-- The engine's default mouse cursors.
return {
	name = "Tarnel Cursors",
	description = "Mouse cursors of the Tarnel engine",
	modtype = 4,
}
