/*
 * Checks how a map's Lua configuration becomes map info: the defaults, the clamps, the fallbacks
 * between settings and the way texture names are resolved. The fixture mounts a set of in-memory
 * map and game files and then constructs the info object, which does all its reading in the
 * constructor. Most tests are tables of cases, each a Lua chunk with a function that checks the
 * result, run through one shared loop. Game resources and sound presets are supplied separately
 * where a test needs them.
 */
#include "Map/MapInfo.h"

#include "MapTestUtil.h"
#include "System/Exceptions.h"
#include "System/Log/LogCapture.h"
#include "System/Sound/EFXPresets.h"

#include <AL/efx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {
class MapInfoTest : public CMapContentTest {
protected:
	/// Map info of a map whose configuration is `config` (a Lua chunk), with these game files.
	std::unique_ptr<CMapInfo> Load(const std::string& config, const std::map<std::string, std::string>& game = {},
	                               std::map<std::string, std::string> extraMapFiles = {})
	{
		// The map files are taken by value so that the configuration can be added to them. They
		// have to be mounted before the object is built, because the constructor reads them.
		extraMapFiles["mapinfo.lua"] = config;
		Mount(extraMapFiles, game);
		return std::make_unique<CMapInfo>("maps/m.qmf", "Test Map");
	}
};

// One row of a table test: the Lua source to load, the checks on the result, and the text shown
// when one of them fails.
struct SInfoCase {
	const char* config;
	std::function<void(const CMapInfo&)> check;
	const char* why;
};

void RunInfoCases(const std::vector<SInfoCase>& cases,
                  const std::function<std::unique_ptr<CMapInfo>(const char*)>& load)
{
	for (const SInfoCase& c : cases) {
		SCOPED_TRACE(c.why);
		// The loaded object is a temporary that lives until the check returns, so a check must not
		// keep references into it. The loader is passed in because Load is a protected member of
		// the fixture, out of reach of this free function.
		c.check(*load(c.config));
	}
}
} // namespace

TEST_F(MapInfoTest, AnEmptyConfigurationGivesEveryDefault)
{
	// A chunk that returns nil must behave exactly like one that returns an empty table.
	for (const char* config : {"return {}", "return nil"}) {
		SCOPED_TRACE(config);
		const std::unique_ptr<CMapInfo> info = Load(config);
		EXPECT_EQ(info->map.name, "Test Map");
		// With no description given, the map's name is used.
		EXPECT_EQ(info->map.description, "Test Map");
		EXPECT_EQ(info->map.hardness, 100.0f);
		// The configured value is positive, and it is stored negated and divided by 900.
		EXPECT_EQ(info->map.gravity, -130.0f / 900.0f);
		EXPECT_EQ(info->map.maxMetal, 0.02f);
		EXPECT_EQ(info->map.extractorRadius, 500.0f);
		EXPECT_TRUE(info->gui.autoShowMetal);
		EXPECT_EQ(info->atmosphere.minWind, 5.0f);
		EXPECT_EQ(info->atmosphere.maxWind, 25.0f);
		EXPECT_EQ(info->atmosphere.skyAxisAngle, float4(0.0f, 0.0f, 1.0f, 0.0f));
		EXPECT_EQ(info->atmosphere.fogColor, float3(0.7f, 0.7f, 0.8f));
		for (const CMapInfo::TerrainType& tt : info->terrainTypes) {
			EXPECT_EQ(tt.name, "Default");
			EXPECT_EQ(tt.hardness, 1.0f);
			// The four speeds default to 1 each, so one sum covers them all.
			EXPECT_EQ(tt.tankSpeed + tt.kbotSpeed + tt.hoverSpeed + tt.shipSpeed, 4.0f);
			EXPECT_TRUE(tt.receiveTracks);
		}
		const auto& q = info->pfs.qtpfs_constants;
		EXPECT_EQ(std::vector<int>({q.layersPerUpdate, q.maxTeamSearches, q.minNodeSizeX, q.minNodeSizeZ,
		                            q.maxNodeDepth, q.numSpeedModBins, q.maxNodesSearched}),
		          std::vector<int>({5, 25, 8, 8, 16, 10, 0}));
		EXPECT_EQ(q.minSpeedModVal, 0.0f);
		EXPECT_EQ(q.maxSpeedModVal, 2.0f);
		EXPECT_EQ(q.maxRelativeNodesSearched, 0.0f);
		EXPECT_EQ(info->light.sunDir.w, 1.0f);
		// The length stays 1 although w is 1 as well, so it covers x, y and z only.
		EXPECT_NEAR(info->light.sunDir.Length(), 1.0f, 1e-5f);
		// rendering and sound sections
		EXPECT_EQ(info->splats.texScales, float4(0.02f, 0.02f, 0.02f, 0.02f));
		EXPECT_EQ(info->grass.maxStrawsPerTurf, 150);
		EXPECT_EQ(info->water.fluidDensity, 240.0f);
		// A default plane colour exists even without a plane. The flag records whether the map
		// gave a colour, not what the colour is.
		EXPECT_FALSE(info->water.hasWaterPlane);
		EXPECT_EQ(info->water.planeColor, float3(0.0f, 0.4f, 0.0f));
		// The default for this colour comes from another section, so the lighting values must be
		// known before the water's are settled.
		EXPECT_EQ(info->water.specularColor, info->light.groundDiffuseColor);
		EXPECT_EQ(info->water.texture, "bitmaps/ocean.jpg");
		EXPECT_EQ(info->water.normalTexture, "bitmaps/waterbump_4tiles.dds");
		EXPECT_EQ(info->water.numTiles, 4);
		// Asserted first because entry 31 is read below. The default names run from 00 to 31.
		ASSERT_EQ(info->water.causticTextures.size(), 32u);
		EXPECT_EQ(info->water.causticTextures[0], "bitmaps/caustics/caustic00.jpg");
		EXPECT_EQ(info->water.causticTextures[31], "bitmaps/caustics/caustic31.jpg");
		EXPECT_EQ(info->qmf.detailTex, "bitmaps/detailtex2.bmp");
		EXPECT_TRUE(info->qmf.qmtFileNames.empty());
		EXPECT_FALSE(info->qmf.minHeightOverride);
		ASSERT_NE(info->efxprops, nullptr);
		EXPECT_TRUE(info->efxprops->reverb_props_f.empty());
	}
}

TEST_F(MapInfoTest, MissingResourcesFileLogsOneErrorAndUnrunnableConfigurationThrows)
{
	CLogCapture log;
	// Without the game's resource file the error is logged, but construction still succeeds on the
	// built-in defaults.
	Load("return {}");
	EXPECT_NE(log.AllText().find("[CMapInfo] error executing resource-parser: \"could not open file: "
	                             "gamedata/resources.lua\""),
	          std::string::npos)
	    << log.AllText();

	// Mounts the map without any configuration. The loader then tries the helper script, and the
	// message names that last file. Unlike the missing resource file, this throws.
	Mount({{"maps/m.qmf", "x"}});
	try {
		CMapInfo info("maps/m.qmf", "Lost");
		FAIL() << "no configuration under either name";
	} catch (const content_error& e) {
		EXPECT_EQ(std::string(e.what()), "[MapInfo] info-parser for map \"Lost\" (\"maps/m.qmf\") invalid: \"could not "
		                                 "open file: maphelper/mapinfo.lua\"");
	}
}

TEST_F(MapInfoTest, GlobalAndAtmosphereClamps)
{
	const float TwoPi = 6.2831855f;
	// Hardness keeps its sign but its magnitude is at least 0.001, so 0 becomes 0.001 and -0.0004
	// becomes -0.001. Gravity has the same floor but no sign to keep: -100 is raised to 0.001
	// before it is negated and divided by 900.
	RunInfoCases(
	    {
	        {"return {maphardness = 0}", [](const CMapInfo& i) { EXPECT_EQ(i.map.hardness, 0.001f); }, "hardness 0"},
	        {"return {mapHardness = -0.0004}", [](const CMapInfo& i) { EXPECT_EQ(i.map.hardness, -0.001f); },
	         "the sign is kept; keys in any case"},
	        {"return {MAPHARDNESS = -20}", [](const CMapInfo& i) { EXPECT_EQ(i.map.hardness, -20.0f); },
	         "negative hardness stays"},
	        {"return {gravity = 0}", [](const CMapInfo& i) { EXPECT_EQ(i.map.gravity, -0.001f / 900.0f); },
	         "gravity 0"},
	        {"return {gravity = -100}", [](const CMapInfo& i) { EXPECT_EQ(i.map.gravity, -0.001f / 900.0f); },
	         "negative gravity"},
	        {"return {maxMetal = -1, tidalStrength = -2, extractorRadius = -3, description = 7}",
	         [](const CMapInfo& i) {
		         // Each value is raised to 0. The sum would show any single one that stayed
		         // negative.
		         EXPECT_EQ(i.map.maxMetal + i.map.tidalStrength + i.map.extractorRadius, 0.0f);
		         EXPECT_EQ(i.map.description, "7");
	         },
	         "non-negative values; a number as text"},
	        {"return {atmosphere = {minWind = 30, maxWind = 10}}",
	         [](const CMapInfo& i) {
		         // The minimum gives way to the maximum, so 30 and 10 end as 10 and 10. The same
		         // rule applies to defaults: a maximum of 3 pulls the default minimum of 5 down to
		         // 3.
		         EXPECT_EQ(i.atmosphere.minWind, 10.0f);
		         EXPECT_EQ(i.atmosphere.maxWind, 10.0f);
	         },
	         "wind minimum above maximum"},
	        {"return {atmosphere = {maxWind = -5}}",
	         [](const CMapInfo& i) { EXPECT_EQ(i.atmosphere.minWind + i.atmosphere.maxWind, 0.0f); },
	         "negative maximum wind"},
	        {"return {atmosphere = {maxWind = 3}}", [](const CMapInfo& i) { EXPECT_EQ(i.atmosphere.minWind, 3.0f); },
	         "only a lower maximum"},
	        {"return {atmosphere = {skyAxisAngle = {0, 0, 0, 7}}}",
	         [&](const CMapInfo& i) { EXPECT_EQ(i.atmosphere.skyAxisAngle, float4(0.0f, 0.0f, 1.0f, 7.0f - TwoPi)); },
	         "zero axis, angle wrapped"},
	        {"return {atmosphere = {skyAxisAngle = {0, 2, 0, -1}}}",
	         [&](const CMapInfo& i) { EXPECT_EQ(i.atmosphere.skyAxisAngle, float4(0.0f, 1.0f, 0.0f, -1.0f + TwoPi)); },
	         "axis normalised, negative angle wrapped"},
	        {"return {atmosphere = {cloudDensity = -1, fogColor = {1, 2}}}",
	         [](const CMapInfo& i) {
		         EXPECT_EQ(i.atmosphere.cloudDensity, 0.0f);
		         // A list that is too short is dropped as a whole. Its two numbers are not mixed
		         // with the default's third.
		         EXPECT_EQ(i.atmosphere.fogColor, float3(0.7f, 0.7f, 0.8f));
	         },
	         "cloud density; a short colour takes the whole default"},
	    },
	    [&](const char* config) { return Load(config); });
}

TEST_F(MapInfoTest, SkyDirIsReportedAsDeprecated)
{
	CLogCapture log;
	// The warning is logged by the constructor, so the returned object can be discarded at once.
	Load("return {atmosphere = {skyDir = {1, 0, 0}}}");
	EXPECT_NE(log.AllText().find("[CMapInfo::ReadAtmosphere] atmosphere.skyDir in mapinfo.lua was never used and now "
	                             "deprecated, use atmosphere.skyAxisAngle instead"),
	          std::string::npos);
}

TEST_F(MapInfoTest, LightingTerrainTypesAndPathFinderConstants)
{
	// Colours and directions may be tables or strings of numbers. For '3 0 4' the length is 5, so
	// z becomes 4 / 5 = 0.8. Two numbers are not a direction, and the default with z = 2 /
	// sqrt(5), about 0.894, stays.
	RunInfoCases(
	    {
	        {"return {lighting = {sunDir = {1, 1, 0}}}",
	         [](const CMapInfo& i) {
		         // Only x, y and z are normalised. A fourth number sets w as it stands, even when
		         // the direction is zero, as the next case shows.
		         EXPECT_NEAR(i.light.sunDir.Length(), 1.0f, 1e-4f);
		         EXPECT_EQ(i.light.sunDir.x, i.light.sunDir.y);
		         EXPECT_EQ(i.light.sunDir.w, 1.0f);
	         },
	         "three numbers set the direction, w stays 1"},
	        {"return {lighting = {sunDir = {0, 0, 0, 5}}}",
	         [](const CMapInfo& i) { EXPECT_EQ(i.light.sunDir, float4(0.0f, 0.0f, 0.0f, 5.0f)); },
	         "a zero direction stays unnormalised"},
	        {"return {lighting = {sunDir = '3 0 4'}}",
	         [](const CMapInfo& i) { EXPECT_NEAR(i.light.sunDir.z, 0.8f, 1e-4f); }, "a string of three numbers"},
	        {"return {lighting = {sunDir = {1, 2}}}",
	         [](const CMapInfo& i) { EXPECT_NEAR(i.light.sunDir.z, 2.0f / std::sqrt(5.0f), 1e-4f); },
	         "two numbers fall back to the default"},
	        {"return {lighting = {unitDiffuseColor = {0.1, 0.2, 0.3}, groundShadowDensity = 3, "
	         "unitShadowDensity = -1}}",
	         [](const CMapInfo& i) {
		         // No specular colour is given, so it takes the map's diffuse colour and not a
		         // fixed default.
		         EXPECT_EQ(i.light.unitSpecularColor, float3(0.1f, 0.2f, 0.3f));
		         // Densities are held between 0 and 1: 3 becomes 1 and -1 becomes 0.
		         EXPECT_EQ(i.light.groundShadowDensity, 1.0f);
		         EXPECT_EQ(i.light.unitShadowDensity, 0.0f);
	         },
	         "specular follows the given diffuse colour; densities clamped"},
	        {"return {terrainTypes = {[0] = {hardness = 0, moveSpeeds = {tank = -1}}, [5] = {name = 'Rock'}, "
	         "[256] = {name = 'Beyond'}}}",
	         [](const CMapInfo& i) {
		         // Hardness is raised to 0.001 and a negative speed to 0, each on its own. The
		         // other speeds of the same terrain type keep their default of 1.
		         EXPECT_EQ(i.terrainTypes[0].hardness, 0.001f);
		         EXPECT_EQ(i.terrainTypes[0].tankSpeed, 0.0f);
		         EXPECT_EQ(i.terrainTypes[0].kbotSpeed, 1.0f);
		         EXPECT_EQ(i.terrainTypes[5].name, "Rock");
		         EXPECT_EQ(i.terrainTypes[5].hardness, 1.0f);
		         // The table holds types 0 to 255. A key of 256 must neither be stored nor spill
		         // into the last entry.
		         EXPECT_EQ(i.terrainTypes[255].name, "Default") << "type 256 is ignored";
	         },
	         "terrain type clamps"},
	        {"return {pfs = {qtpfsConstants = {minSpeedModVal = 3, layersPerUpdate = 9}}}",
	         [](const CMapInfo& i) {
		         EXPECT_EQ(i.pfs.qtpfs_constants.minSpeedModVal, 3.0f);
		         // The default maximum of 2 lies below the given minimum of 3, so the maximum is
		         // raised to 3. Here the minimum wins, the reverse of the wind rule.
		         EXPECT_EQ(i.pfs.qtpfs_constants.maxSpeedModVal, 3.0f);
		         EXPECT_EQ(i.pfs.qtpfs_constants.layersPerUpdate, 9);
	         },
	         "the maximum speed-mod value is at least the minimum"},
	    },
	    [&](const char* config) { return Load(config); });
}

TEST_F(MapInfoTest, WaterSection)
{
	RunInfoCases(
	    {
	        {"return {water = {damage = 100, planeColor = {0, 0, 0}, numTiles = 0, normalTexture = 'n.dds'}}",
	         [](const CMapInfo& i) {
		         // The configured 100 is halved to the share that applies to 15 frames.
		         EXPECT_EQ(i.water.damage, 50.0f);
		         // Black is still a given colour, so the plane exists. The check must not depend
		         // on the colour being non-zero.
		         EXPECT_TRUE(i.water.hasWaterPlane);
		         EXPECT_EQ(i.water.planeColor, float3(0.0f, 0.0f, 0.0f));
		         // The count is held between 1 and 16, but it is read only when the map names its
		         // own normal texture. Without one the default texture keeps its own count of 4.
		         EXPECT_EQ(i.water.numTiles, 1);
		         EXPECT_EQ(i.water.normalTexture, "maps/n.dds");
	         },
	         "damage per 15 frames, plane colour, tile clamp"},
	        {"return {water = {numTiles = 99, normalTexture = 'n.dds'}}",
	         [](const CMapInfo& i) { EXPECT_EQ(i.water.numTiles, 16); }, "tile count at most 16"},
	        {"return {water = {numTiles = 9}}", [](const CMapInfo& i) { EXPECT_EQ(i.water.numTiles, 4); },
	         "without a normal texture the map's tile count is ignored"},
	        {"return {water = {texture = 'exists.png', foamTexture = 'missing.png'}}",
	         [](const CMapInfo& i) {
		         // Only exists.png is mounted. A name that is found is kept as it stands, and one
		         // that is not found gets the maps/ prefix without a further check.
		         EXPECT_EQ(i.water.texture, "exists.png");
		         EXPECT_EQ(i.water.foamTexture, "maps/missing.png");
	         },
	         "names are kept when the file exists as given"},
	        {"return {water = {texture = 'sub/../exists.png', foamTexture = '/exists.png'}}",
	         [](const CMapInfo& i) {
		         // The first path would lead to exists.png if it were resolved, yet it is treated
		         // like a missing file and only gets the prefix.
		         EXPECT_EQ(i.water.texture, "maps/sub/../exists.png");
		         EXPECT_EQ(i.water.foamTexture, "maps//exists.png");
	         },
	         "names reaching outside the content never count as existing"},
	        {"return {water = {caustics = {'exists.png', 'c2.png', '', 'c4.png'}}}",
	         [](const CMapInfo& i) {
		         // The empty third name ends the list, so c4.png is never reached. A given list
		         // also replaces all 32 defaults, so an empty table leaves no caustics.
		         EXPECT_EQ(i.water.causticTextures, std::vector<std::string>({"exists.png", "maps/c2.png"}));
	         },
	         "caustics stop at the first empty name"},
	        {"return {water = {caustics = {}}}",
	         [](const CMapInfo& i) { EXPECT_TRUE(i.water.causticTextures.empty()); }, "an empty caustics table"},
	    },
	    [&](const char* config) {
		    return Load(config, {}, {{"exists.png", "x"}});
	    });
}

TEST_F(MapInfoTest, GameResourcesSupplyWaterAndDetailTextures)
{
	const std::map<std::string, std::string> game = {
	    {"gamedata/resources.lua", "return {graphics = {maps = {watertex = 'sea.png', waternormaltex = 'wn.dds', "
	                               "numTiles = 40, detailtex = 'detail.bmp'}, caustics = {'cau.png'}}}"},
	    {"sea.png", "x"},
	};
	// Map and game both give a tile count here. The map has no normal texture, so its 2 is ignored
	// and the game's 40 is used and cut to 16.
	Mount({{"mapinfo.lua", "return {water = {numTiles = 2}}"}}, game);
	const CMapInfo info("maps/m.qmf", "M");
	// Names from the game's resources follow the same rule as the map's, but with the prefix
	// bitmaps/. So sea.png is found and kept, while wn.dds is not found and becomes
	// bitmaps/wn.dds.
	EXPECT_EQ(info.water.texture, "sea.png") << "exists as given";
	EXPECT_EQ(info.water.foamTexture, "bitmaps/foam.jpg");
	EXPECT_EQ(info.water.normalTexture, "bitmaps/wn.dds");
	EXPECT_EQ(info.water.numTiles, 16) << "the game's count, clamped";
	EXPECT_EQ(info.water.causticTextures, std::vector<std::string>({"bitmaps/cau.png"}));
	EXPECT_EQ(info.qmf.detailTex, "bitmaps/detail.bmp");
}

TEST_F(MapInfoTest, QmfSectionTexturesHeightsAndTileFiles)
{
	RunInfoCases(
	    {
	        {"return {resources = {detailTex = 'd.bmp', splatDetailNormalTex1 = 'a.dds', "
	         "splatDetailNormalTex3 = 'c.dds', splatDetailNormalDiffuseAlpha = true}, "
	         "qmf = {minHeight = 0, qmtFileName0 = 'x.qmt', qmtFileName1 = 5, minimapTex = 'exists.png'}}",
	         [](const CMapInfo& i) {
		         EXPECT_EQ(i.qmf.detailTex, "maps/d.bmp");
		         // Number 2 is missing, so the search stops there and number 3 is not read.
		         EXPECT_EQ(i.qmf.splatDetailNormalTex, std::vector<std::string>({"maps/a.dds"}));
		         EXPECT_TRUE(i.qmf.splatDetailNormalDiffuseAlpha);
		         // The given minimum is 0, so the override has to be a flag of its own. A test of
		         // the value could not tell 0 from absent.
		         EXPECT_TRUE(i.qmf.minHeightOverride);
		         EXPECT_FALSE(i.qmf.maxHeightOverride);
		         // Tile file names are kept without a prefix even when no such file is mounted,
		         // and a number is taken as text.
		         EXPECT_EQ(i.qmf.qmtFileNames, std::vector<std::string>({"x.qmt", "5"}));
		         EXPECT_EQ(i.qmf.minimapTex, "exists.png");
	         },
	         "numbered normals stop at a gap; tile files from 0"},
	        {"return {resources = {splatDetailNormalTex = {'a.dds', {}, alpha = true}, "
	         "splatDetailNormalTex1 = 'z.dds'}, qmf = {qmtFileName1 = 'y.qmt', maxHeight = 300}}",
	         [](const CMapInfo& i) {
		         // The empty name holds the second slot, so entries after a non-string one would
		         // keep their positions.
		         EXPECT_EQ(i.qmf.splatDetailNormalTex, std::vector<std::string>({"maps/a.dds", ""}));
		         EXPECT_TRUE(i.qmf.splatDetailNormalDiffuseAlpha);
		         // Counting starts at 0, so a file numbered 1 alone gives an empty list.
		         EXPECT_TRUE(i.qmf.qmtFileNames.empty()) << "no tile file 0";
		         EXPECT_EQ(i.qmf.maxHeight, 300.0f);
	         },
	         "the list form wins; a non-string entry adds an empty name"},
	        {"return {splats = {texScales = {1, 2, 3, 4}}, grass = {bladeColor = '1 2 3'}, "
	         "resources = {grassBladeTex = 'g.png'}}",
	         [](const CMapInfo& i) {
		         EXPECT_EQ(i.splats.texScales, float4(1.0f, 2.0f, 3.0f, 4.0f));
		         EXPECT_EQ(i.grass.bladeColor, float3(1.0f, 2.0f, 3.0f));
		         EXPECT_EQ(i.grass.grassBladeTex, "maps/g.png");
	         },
	         "splats and grass"},
	    },
	    [&](const char* config) {
		    return Load(config, {}, {{"exists.png", "x"}});
	    });
}

TEST_F(MapInfoTest, SoundSectionTakesAPresetAndTypedOverrides)
{
	EAXSfxProps cave;
	cave.reverb_props_f[AL_EAXREVERB_DENSITY] = 0.25f;
	cave.reverb_props_f[AL_EAXREVERB_GAIN] = 0.5f;
	// The preset table is global. The entry is added before any configuration is loaded and erased
	// at the end, so other tests do not see it.
	eaxPresets["cave"] = cave;

	RunInfoCases(
	    {
	        {"return {sound = {preset = 'cave', passfilter = {gainhf = 0.3, gainlf = '0.2', other = 1}, "
	         "reverb = {gain = 0.9, density = '1', decayhflimit = true, reflectionspan = {1, 2, 3}, "
	         "latereverbpan = 4, bogus = 1}}}",
	         [](const CMapInfo& i) {
		         // The result starts as a copy of the preset and given values are laid over it:
		         // gain goes from 0.5 to 0.9. Density keeps 0.25 because '1' is a string and not a
		         // number.
		         const EAXSfxProps& p = *i.efxprops;
		         EXPECT_EQ(*p.reverb_props_f.try_get(AL_EAXREVERB_GAIN), 0.9f) << "given values replace the preset's";
		         EXPECT_EQ(*p.reverb_props_f.try_get(AL_EAXREVERB_DENSITY), 0.25f) << "a string of digits is skipped";
		         EXPECT_EQ(*p.reverb_props_i.try_get(AL_EAXREVERB_DECAY_HFLIMIT), 1);
		         EXPECT_EQ(*p.reverb_props_v.try_get(AL_EAXREVERB_REFLECTIONS_PAN), float3(1.0f, 2.0f, 3.0f));
		         EXPECT_EQ(p.reverb_props_v.size(), 1u) << "a vector needs a table";
		         EXPECT_EQ(*p.filter_props_f.try_get(AL_LOWPASS_GAINHF), 0.3f);
		         // The string for gainlf and the unknown key are both skipped without an error,
		         // which leaves one filter value.
		         EXPECT_EQ(p.filter_props_f.size(), 1u);
	         },
	         "preset, filter and reverb"},
	        {"return {sound = {preset = 'Cave', reverb = {gain = 0.1}}}",
	         [](const CMapInfo& i) {
		         // If the preset had matched there would be two values, density and gain. One
		         // value means that only the configured gain is present.
		         EXPECT_EQ(i.efxprops->reverb_props_f.size(), 1u) << "preset names match exactly";
	         },
	         "a preset in another case"},
	    },
	    [&](const char* config) { return Load(config); });
	eaxPresets.erase("cave");
}
