-- Map configuration of a map made by the blank map generator. The generator
-- replaces each ${...} with a Lua value: names and texture names arrive as
-- quoted, escaped string literals (or nil), scales and multipliers as numbers.
local mapinfo = {
	name = ${NAME},
	shortname = ${NAME},
	description = ${DESCRIPTION},
	author = "Tarnel blank map generator",
	version = "1",
	mapfile = "maps/generated.qmf",
	modtype = 3,
	depend = {"Map Helper v1"},

	maphardness = 100,
	notDeformable = false,
	gravity = 130,
	tidalStrength = 0,
	maxMetal = 0.02,
	extractorRadius = 500,
	voidWater = false,
	autoShowMetal = true,

	atmosphere = {
		minWind = 5,
		maxWind = 25,
	},

	splats = {
		texScales = {${SPLAT_TEXSCALES}},
		texMults = {${SPLAT_TEXMULTS}},
	},

	resources = {
		splatDetailTex = ${SPLAT_DETAIL_TEX},
		splatDistrTex = ${SPLAT_DISTR_TEX},
		splatDetailNormalTex1 = ${SPLAT_DETAIL_NORMAL_TEX_1},
		splatDetailNormalTex2 = ${SPLAT_DETAIL_NORMAL_TEX_2},
		splatDetailNormalTex3 = ${SPLAT_DETAIL_NORMAL_TEX_3},
		splatDetailNormalTex4 = ${SPLAT_DETAIL_NORMAL_TEX_4},
		splatDetailNormalDiffuseAlpha = ${SPLAT_DETAIL_NORMAL_DIFFUSE_ALPHA},
	},

	teams = {
		${START_POSITIONS}
	},
}

return mapinfo
