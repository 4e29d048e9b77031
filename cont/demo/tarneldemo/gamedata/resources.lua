-- The demo's effect textures, written by the build (scripts/make-demo-textures.py)
-- under bitmaps/. Map and unit textures still fall back to the engine's defaults.
return {
	graphics = {
		projectileTextures = {
			circularthingy = "circularthingy.tga",
			explo = "explo.tga",
			explofade = "explofade.tga",
			flame = "flame.tga",
			flare = "flare.tga",
			heatcloud = "heatcloud.tga",
			largebeam = "largebeam.tga",
			laserend = "laserend.tga",
			laserfalloff = "laserfalloff.tga",
			muzzleside = "muzzleside.tga",
			randdots = "randdots.tga",
			smoketrail = "smoketrail.tga",
			wake = "wake.tga",
		},
		groundfx = {
			groundflash = "groundflash.tga",
			groundring = "groundring.tga",
			seismic = "seismic.tga",
		},
		smoke = {
			"smoke/smoke00.tga",
			"smoke/smoke01.tga",
			"smoke/smoke02.tga",
			"smoke/smoke03.tga",
			"smoke/smoke04.tga",
			"smoke/smoke05.tga",
			"smoke/smoke06.tga",
			"smoke/smoke07.tga",
			"smoke/smoke08.tga",
			"smoke/smoke09.tga",
			"smoke/smoke10.tga",
			"smoke/smoke11.tga",
		},
		scars = {
			"scars/scar1.tga",
			"scars/scar2.tga",
		},
	},
}
