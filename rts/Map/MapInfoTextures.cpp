// The map info sections that name textures (splats, grass, water, the map
// file's textures and tiles), with the game's resources as their fallback.
#include "Map/MapInfo.h"

#include "LuaHosting/MapParser.h"
#include "Map/MapPaths.h"
#include "Records/GlobalConstants.h"
#include "System/FileSystem/FileHandler.h"

#include <algorithm>
#include <cstdio>

namespace {
/// A name that exists in the game, map, menu or base content as given is used
/// as is; any other one gets the prefix of where such names live. Names that
/// point outside the content (absolute, "..") never count as existing.
void FIND_MAP_TEXTURE(std::string& name, const char* prefix)
{
	// Empty means no texture was named, and it has to stay empty: callers test for it to pick a
	// fallback, and a bare "maps/" would pass for a name.
	if (name.empty())
		return;
	if (IsContainedMapPath(name) && CFileHandler::FileExists(name, "Mmeb"))
		return;
	// With prefix "maps/", a name "a.dds" that is not found as given becomes "maps/a.dds". The
	// result is not looked up again here.
	name = prefix + name;
}

std::string MapTexture(const LuaTable& table, const std::string& key)
{
	std::string name = table.Get(key, "");
	FIND_MAP_TEXTURE(name, "maps/");
	return name;
}

uint8_t ClampTiles(int numTiles)
{
	// Clamped while still an int: 300 becomes 16, where narrowing first would wrap it to 44. The
	// lower bound turns 0 and negative counts into 1.
	return static_cast<uint8_t>(std::clamp(numTiles, 1, 16));
}
} // namespace

void CMapInfo::ReadSplats()
{
	const LuaTable splatsTable = parser->GetRoot().SubTable("splats");

	splats.texScales = splatsTable.Get("texScales", float4(0.02f, 0.02f, 0.02f, 0.02f));
	splats.texMults = splatsTable.Get("texMults", float4(1.0f, 1.0f, 1.0f, 1.0f));
}

void CMapInfo::ReadGrass()
{
	const LuaTable grassTable = parser->GetRoot().SubTable("grass");
	const LuaTable mapResTable = parser->GetRoot().SubTable("resources");

	grass.bladeWaveScale = grassTable.Get("bladeWaveScale", 1.0f);
	grass.bladeWidth = grassTable.Get("bladeWidth", 0.7f);
	grass.bladeHeight = grassTable.Get("bladeHeight", 4.5f);
	grass.bladeAngle = grassTable.Get("bladeAngle", 1.0f);
	grass.maxStrawsPerTurf = grassTable.Get("maxStrawsPerTurf", 150);
	grass.bladeColor = grassTable.Get("bladeColor", float3(0.1f, 0.4f, 0.1f));
	grass.grassBladeTex = MapTexture(mapResTable, "grassBladeTex");
}

void CMapInfo::ReadWater()
{
	const LuaTable wt = parser->GetRoot().SubTable("water");

	water.fluidDensity = wt.Get("fluidDensity", 240.0f);
	water.repeatX = wt.Get("repeatX", 0.0f);
	water.repeatY = wt.Get("repeatY", 0.0f);
	// damage per second to damage per 15-frame interval
	water.damage = wt.Get("damage", 0.0f) * (15.0f * (1.0f / GAME_SPEED));
	water.absorb = wt.Get("absorb", float3(0.0f, 0.0f, 0.0f));
	water.baseColor = wt.Get("baseColor", float3(0.0f, 0.0f, 0.0f));
	water.minColor = wt.Get("minColor", float3(0.0f, 0.0f, 0.0f));
	water.ambientFactor = wt.Get("ambientFactor", 1.0f);
	water.diffuseFactor = wt.Get("diffuseFactor", 1.0f);
	water.specularFactor = wt.Get("specularFactor", 1.0f);
	water.specularPower = wt.Get("specularPower", 20.0f);
	water.planeColor = wt.Get("planeColor", float3(0.0f, 0.4f, 0.0f));
	// Tells a map that sets the colour from one that got the default above, which the colour value
	// alone cannot show.
	water.hasWaterPlane = wt.KeyExists("planeColor");
	water.surfaceColor = wt.Get("surfaceColor", float3(0.75f, 0.8f, 0.85f));
	water.surfaceAlpha = wt.Get("surfaceAlpha", 0.55f);
	water.diffuseColor = wt.Get("diffuseColor", float3(1.0f, 1.0f, 1.0f));
	// Defaults to the ground light colour, so the light section must have been read into light
	// before this method runs.
	water.specularColor = wt.Get("specularColor", light.groundDiffuseColor);
	water.fresnelMin = wt.Get("fresnelMin", 0.2f);
	water.fresnelMax = wt.Get("fresnelMax", 0.8f);
	water.fresnelPower = wt.Get("fresnelPower", 4.0f);
	water.reflectionDistortion = wt.Get("reflectionDistortion", 1.0f);
	water.blurBase = wt.Get("blurBase", 2.0f);
	water.blurExponent = wt.Get("blurExponent", 1.5f);
	water.perlinStartFreq = wt.Get("perlinStartFreq", 8.0f);
	water.perlinLacunarity = wt.Get("perlinLacunarity", 3.0f);
	water.perlinAmplitude = wt.Get("perlinAmplitude", 0.9f);
	water.windSpeed = wt.Get("windSpeed", 1.0f);
	water.waveOffsetFactor = wt.Get("waveOffsetFactor", 0.0f);
	water.waveLength = wt.Get("waveLength", 0.15f);
	water.waveFoamDistortion = wt.Get("waveFoamDistortion", 0.05f);
	water.waveFoamIntensity = wt.Get("waveFoamIntensity", 0.5f);
	water.causticsResolution = wt.Get("causticsResolution", 75.0f);
	water.causticsStrength = wt.Get("causticsStrength", 0.08f);
	// The three names are stored raw here; ReadWaterTextures tests and rewrites them in place, so
	// they must be read before it is called.
	water.texture = wt.Get("texture", "");
	water.foamTexture = wt.Get("foamTexture", "");
	water.normalTexture = wt.Get("normalTexture", "");
	water.shoreWaves = wt.Get("shoreWaves", true);
	water.forceRendering = wt.Get("forceRendering", false);

	ReadWaterTextures(wt);
	ReadCaustics(wt);
}

void CMapInfo::ReadWaterTextures(const LuaTable& wt)
{
	const LuaTable resGfxMaps = resRoot.SubTable("graphics").SubTable("maps");

	FIND_MAP_TEXTURE(water.texture, "maps/");
	if (water.texture.empty()) {
		water.texture = resGfxMaps.Get("watertex", "ocean.jpg");
		FIND_MAP_TEXTURE(water.texture, "bitmaps/");
	}

	FIND_MAP_TEXTURE(water.foamTexture, "maps/");
	if (water.foamTexture.empty()) {
		water.foamTexture = resGfxMaps.Get("waterfoamtex", "foam.jpg");
		FIND_MAP_TEXTURE(water.foamTexture, "bitmaps/");
	}

	FIND_MAP_TEXTURE(water.normalTexture, "maps/");
	// Holds only if the map also names a normal texture; otherwise the code below replaces it.
	water.numTiles = ClampTiles(wt.Get("numTiles", 4));
	if (!water.normalTexture.empty())
		return;

	// the tile count belongs to the texture: the game's texture comes with the game's count
	water.normalTexture = resGfxMaps.Get("waternormaltex", "waterbump_4tiles.dds");
	FIND_MAP_TEXTURE(water.normalTexture, "bitmaps/");
	// 4 goes with the built-in texture name; the game's count is read only if the game names a
	// texture. A map that sets numTiles to 8 but no normalTexture has its 8 dropped.
	water.numTiles = 4;
	if (resGfxMaps.KeyExists("waternormaltex"))
		water.numTiles = ClampTiles(resGfxMaps.Get("numTiles", 4));
}

// Takes the list from the map's table, else from the game's, else from built-in names. The prefix
// changes together with the table, since map names live under maps/ and game names under bitmaps/.
void CMapInfo::ReadCaustics(const LuaTable& wt)
{
	LuaTable caustics = wt.SubTable("caustics");
	const char* prefix = "maps/";
	if (!caustics.IsValid()) {
		caustics = resRoot.SubTable("graphics").SubTable("caustics");
		prefix = "bitmaps/";
	}

	water.causticTextures.clear();
	if (!caustics.IsValid()) {
		char name[64];
		for (int i = 0; i < 32; ++i) {
			// Gives bitmaps/caustics/caustic00.jpg to caustic31.jpg. These are full paths already,
			// so they skip FIND_MAP_TEXTURE.
			std::snprintf(name, sizeof(name), "bitmaps/caustics/caustic%02i.jpg", i);
			water.causticTextures.emplace_back(name);
		}
		return;
	}

	// Entries count from 1, as in Lua arrays, and the first missing or empty one ends the list;
	// names after a gap are not read.
	for (int i = 1; true; ++i) {
		std::string texName = caustics.Get(i, "");
		if (texName.empty())
			break;
		FIND_MAP_TEXTURE(texName, prefix);
		water.causticTextures.push_back(texName);
	}
}

void CMapInfo::ReadQMF()
{
	const LuaTable mapResTable = parser->GetRoot().SubTable("resources");

	qmf.detailTex = MapTexture(mapResTable, "detailTex");
	qmf.specularTex = MapTexture(mapResTable, "specularTex");
	qmf.splatDetailTex = MapTexture(mapResTable, "splatDetailTex");
	qmf.splatDistrTex = MapTexture(mapResTable, "splatDistrTex");
	qmf.grassShadingTex = MapTexture(mapResTable, "grassShadingTex");
	qmf.skyReflectModTex = MapTexture(mapResTable, "skyReflectModTex");
	qmf.detailNormalTex = MapTexture(mapResTable, "detailNormalTex");
	qmf.lightEmissionTex = MapTexture(mapResTable, "lightEmissionTex");
	qmf.parallaxHeightTex = MapTexture(mapResTable, "parallaxHeightTex");

	if (qmf.detailTex.empty()) {
		qmf.detailTex = resRoot.SubTable("graphics").SubTable("maps").Get("detailtex", "detailtex2.bmp");
		FIND_MAP_TEXTURE(qmf.detailTex, "bitmaps/");
	}

	ReadSplatDetailNormals(mapResTable);

	const LuaTable qmfTable = parser->GetRoot().SubTable("qmf");
	// Recorded apart from the values because 0 can also be a chosen height: a map with minHeight =
	// 0 sets the flag, while a missing key yields the same 0 without it.
	qmf.minHeightOverride = qmfTable.KeyExists("minHeight");
	qmf.maxHeightOverride = qmfTable.KeyExists("maxHeight");
	qmf.minHeight = qmfTable.Get("minHeight", 0.0f);
	qmf.maxHeight = qmfTable.Get("maxHeight", 0.0f);

	qmf.minimapTex = MapTexture(qmfTable, "minimapTex");
	qmf.metalmapTex = MapTexture(qmfTable, "metalmapTex");
	qmf.typemapTex = MapTexture(qmfTable, "typemapTex");
	qmf.grassmapTex = MapTexture(qmfTable, "grassmapTex");

	qmf.qmtFileNames.clear();
	// Keys count from 0 without gaps: with qmtFileName0, qmtFileName1 and qmtFileName3 set, two
	// names are kept. They are stored as written, without a prefix.
	for (int i = 0; true; ++i) {
		const std::string key = "qmtFileName" + std::to_string(i);
		if (!qmfTable.KeyExists(key))
			break;
		qmf.qmtFileNames.push_back(qmfTable.Get(key, ".qmt"));
	}
}

// Accepts two forms: one table holding the names and "alpha", or numbered keys directly in the
// resources. A valid table wins, and the numbered keys and their separate alpha key are then
// ignored.
void CMapInfo::ReadSplatDetailNormals(const LuaTable& resources)
{
	qmf.splatDetailNormalTex.clear();

	const LuaTable listTable = resources.SubTable("splatDetailNormalTex");
	if (listTable.IsValid()) {
		qmf.splatDetailNormalDiffuseAlpha = listTable.Get("alpha", false);
		// Tests for the key rather than for an empty name, unlike ReadCaustics, so an empty entry
		// keeps its slot and later textures keep their index.
		for (int i = 1; listTable.KeyExists(i); ++i) {
			std::string texName = listTable.Get(i, "");
			FIND_MAP_TEXTURE(texName, "maps/");
			qmf.splatDetailNormalTex.push_back(texName);
		}
		return;
	}

	qmf.splatDetailNormalDiffuseAlpha = resources.Get("splatDetailNormalDiffuseAlpha", false);
	for (int i = 1; true; ++i) {
		const std::string key = "splatDetailNormalTex" + std::to_string(i);
		if (!resources.KeyExists(key))
			break;
		qmf.splatDetailNormalTex.push_back(MapTexture(resources, key));
	}
}
