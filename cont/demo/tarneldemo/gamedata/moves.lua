-- Movement classes: wheels are fast on gentle ground only, tracks crush and
-- ford deeper water, legs climb what the others cannot.
return {
	{name = "wheels2", footprintX = 2, footprintZ = 2, maxSlope = 18, maxWaterDepth = 8, speedModClass = 0},
	{name = "tracks3", footprintX = 3, footprintZ = 3, maxSlope = 26, maxWaterDepth = 22, crushStrength = 60,
		speedModClass = 0},
	{name = "legs2", footprintX = 2, footprintZ = 2, maxSlope = 40, maxWaterDepth = 14, speedModClass = 1},
}
