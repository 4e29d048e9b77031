-- The demo ships no textures of its own yet: every map and unit texture falls
-- back to the engine's defaults.
return {
	graphics = {},
}
