-- The engine's own images (splash, menu and interface bitmaps).
return {
	name = "Tarnel Bitmaps",
	description = "Images of the Tarnel engine",
	modtype = 4,
}
