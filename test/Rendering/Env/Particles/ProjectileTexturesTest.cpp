/*
 * Builds the effect atlases from small Lua tables and checks which names win, where each handle
 * ends up and what the weapons receive. A test calls the fixture's Build, which runs the game's
 * and the map's table as Lua chunks and passes their roots on. It then reads the handles directly,
 * or asks Tried, which searches the captured log for a file's load warning. That log gathers over
 * the whole test, so a file tried by an earlier Build still counts in a later check.
 */
#include "Rendering/Env/Particles/ProjectileTextures.h"

#include "../../../System/Log/LogCapture.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/Textures/ColorMap.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {
/// The atlas size settings over a fresh file.
class ScopedSettings {
public:
	ScopedSettings()
	{
		WriteFileText(dir.Path("settings.cfg"), "");
		ConfigHandler::InstantiateWithLocations({dir.Path("settings.cfg")}, false);
	}
	~ScopedSettings() { ConfigHandler::Deallocate(); }
	ScopedSettings(const ScopedSettings&) = delete;
	ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
	// Outlives the destructor's body, so the handler is gone before the folder that holds its
	// file.
	CTempDir dir;
};

/// The atlases are built without a VFS: every image is the loader's placeholder, and
/// the warning that names its file tells which entries the atlas took.
class ProjectileTexturesTest : public testing::Test {
protected:
	// Also runs after a test that has killed the atlases itself, so Kill has to bear a second
	// call. There is no weapon list to clear here.
	void TearDown() override { textures.Kill(nullptr); }

	/// Builds from two Lua table constructors (the "graphics" tables); map "nil" did not run.
	void Build(const std::string& game, const std::string& map = "nil")
	{
		gameParser = std::make_unique<LuaParser>("return " + game, "", 0);
		ASSERT_TRUE(gameParser->Execute()) << gameParser->GetErrorLog();
		// "nil" is compared as text and never run. The parser gets an empty table in its place, so
		// there is still a root to pass on, and the flag alone tells Build that the map did not
		// run.
		const bool mapRan = map != "nil";
		mapParser = std::make_unique<LuaParser>("return " + (mapRan ? map : std::string("{}")), "", 0);
		ASSERT_TRUE(mapParser->Execute()) << mapParser->GetErrorLog();
		textures.Build(gameParser->GetRoot(), mapParser->GetRoot(), mapRan);
	}
	bool Tried(const std::string& file) const
	{
		const std::vector<std::string> texts = log.Texts();
		return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
			return t.find("could not load texture from file \"bitmaps/" + file + "\"") != std::string::npos;
		});
	}

	// Members go in reverse order, so the textures are destroyed while the parsers, the log
	// capture and the settings still exist.
	ScopedSettings settings;
	CLogCapture log;
	std::unique_ptr<LuaParser> gameParser;
	std::unique_ptr<LuaParser> mapParser;
	CProjectileTextures textures;
};

// A table field without its braces, to be pasted into a larger table. It gives one smoke entry in
// place of the twelve default files.
constexpr const char* OneSmoke = "smoke = {'s0.tga'}";
} // namespace

TEST_F(ProjectileTexturesTest, MapAddsNewNamesButNeverReplacesTheGames)
{
	// Each map name tries one rule: Flare differs from the game's flare only in case, wake is
	// built in, PerlinTex is the noise and ismoke00 a smoke entry. Only circularthingy and, inside
	// the extras group, mapspark are new.
	Build(std::string("{projectileTextures = {flare = 'gameflare.png'}, ") + OneSmoke + "}",
	      "{projectileTextures = {Flare = 'mapflare.png', wake = 'mapwake.png', circularthingy = 'ring.png', "
	      "extras = {PerlinTex = 'mapperlin.png', ismoke00 = 'mapsmoke.png', mapspark = 'spark.png'}}}");
	EXPECT_TRUE(Tried("gameflare.png"));
	for (const char* refused : {"mapflare.png", "mapwake.png", "mapperlin.png", "mapsmoke.png"}) {
		SCOPED_TRACE(refused);
		EXPECT_FALSE(Tried(refused)) << "game, built-in, smoke and noise names are blocked in any case";
	}
	EXPECT_TRUE(Tried("spark.png")) << "a group's new name is taken";
	ASSERT_TRUE(Tried("ring.png"));

	AtlasedTexture* ring = textures.textureAtlas->GetTexture("circularthingy");
	// Without this check the nine comparisons below would also pass if every handle had ended on
	// the default entry.
	ASSERT_NE(ring, textures.textureAtlas->GetDefaultTexture());
	for (AtlasedTexture* h :
	     {textures.bubbleTex, textures.geoSquareTex, textures.gfxTex, textures.projectileTex, textures.repulseGfxTex,
	      textures.spherePartTex, textures.torpedoTex, textures.wreckTex, textures.plasmaTex})
		EXPECT_EQ(h, ring) << "the map's circularthingy backs the nine handles that fall back on it";
	EXPECT_EQ(textures.sbTrailTex, textures.textureAtlas->GetDefaultTexture())
	    << "neither name nor fall-back: the default entry";
	EXPECT_EQ(effectResources.textures.bubbletex, ring) << "installed for the effects";
}

TEST_F(ProjectileTexturesTest, MapThatDidNotRunAddsNothing)
{
	Build(std::string("{") + OneSmoke + "}", "nil");
	EXPECT_EQ(textures.bubbleTex, textures.textureAtlas->GetDefaultTexture());
}

TEST_F(ProjectileTexturesTest, SmokeListGivesNumberedEntries)
{
	struct Case {
		const char* smoke;
		std::size_t count;
		const char* why;
	};
	// The list is read from index 1 up to the first gap: {'a.tga', nil, 'c.tga'} has values at 1
	// and 3, so reading stops at 2 and 'c.tga' is not reached.
	const Case cases[] = {
	    {"smoke = {'a.tga', 'b.tga', 'c.tga'}", 3, "three entries"},
	    {"smoke = {'a.tga', nil, 'c.tga'}", 1, "a missing entry 2 stops after the first"},
	    {"", 12, "no table: the twelve default files"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Build(std::string("{") + c.smoke + "}");
		ASSERT_EQ(textures.smokeTextures.size(), c.count);
		for (std::size_t i = 0; i < c.count; ++i) {
			char name[32];
			// Entry names count from 0 although the Lua list counts from 1: 'a.tga' becomes
			// ismoke00, and the last of twelve is ismoke11.
			std::snprintf(name, sizeof(name), "ismoke%02zu", i);
			EXPECT_EQ(textures.smokeTextures[i], textures.textureAtlas->GetTexture(name)) << name;
		}
		EXPECT_FALSE(textures.textureAtlas->TextureExists(c.count == 12 ? "ismoke12" : "ismoke03"));
	}
	EXPECT_TRUE(Tried("smoke/smoke00.tga"));
	EXPECT_TRUE(Tried("smoke/smoke11.tga"));

	try {
		Build("{smoke = {''}}");
		FAIL() << "an empty first smoke entry is refused";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "missing smoke textures");
	}
}

TEST_F(ProjectileTexturesTest, PerlinEntryIsOneHundredTwentyEightTexelsSquare)
{
	Build(std::string("{") + OneSmoke + "}");
	const AtlasedTexture* p = textures.perlinTex;
	ASSERT_NE(p, textures.textureAtlas->GetDefaultTexture());
	// The entry's corners are fractions of the atlas, so its size turns them back into texels. For
	// an entry starting at texel 0 the centres lie at 0.5 and 127.5.
	const int2 size = textures.textureAtlas->GetSize();
	// texel-centre coordinates: first and last texel centres lie 127 texels apart
	EXPECT_NEAR((p->z - p->x) * float(size.x), 127.0f, 0.01f);
	EXPECT_NEAR((p->w - p->y) * float(size.y), 127.0f, 0.01f);
}

TEST_F(ProjectileTexturesTest, WeaponsTakeTypeDefaultsThenTheirTags)
{
	Build(std::string("{projectileTextures = {plasmatexture = 'plasma.png', largebeam = 'lb.png', "
	                  "muzzleside = 'ms.png', laserend = 'le.png', custom = 'custom.png'}, ") +
	      OneSmoke + "}");
	CTextureAtlas& a = *textures.textureAtlas;
	std::vector<WeaponDef> defs(4);
	defs[0].type = "Cannon";
	defs[1].type = "BeamLaser";
	defs[1].largeBeamLaser = true;
	// Only slot 2 is tagged, so slots 0, 1 and 3 of the same weapon must keep what its type gives
	// them.
	defs[1].visuals.texNames[2] = "custom";
	defs[2].type = "Flame";
	defs[3].type = "SomethingNew";
	textures.LoadWeaponTextures(defs);

	EXPECT_EQ(defs[0].visuals.texturePtrs[0], a.GetTexture("plasmatexture"));
	EXPECT_EQ(defs[0].visuals.texturePtrs[1], nullptr);
	EXPECT_EQ(defs[1].visuals.texturePtrs[0], a.GetTexture("largebeam"));
	EXPECT_EQ(defs[1].visuals.texturePtrs[1], a.GetTexture("laserend"));
	EXPECT_EQ(defs[1].visuals.texturePtrs[2], a.GetTexture("custom")) << "the tag comes after the type's default";
	EXPECT_EQ(defs[1].visuals.texturePtrs[3], textures.beamLaserFlareTex);
	// An unknown type still gets a texture, in slot 1, whereas the cannon has the same one in slot
	// 0 and nothing in slot 1.
	EXPECT_EQ(defs[3].visuals.texturePtrs[1], a.GetTexture("plasmatexture"));

	ASSERT_NE(defs[2].visuals.colorMapPtr, nullptr) << "a flame without a colour map gets the default one";
	// Compares pointers, so it holds only if an equal definition string gives back the same colour
	// map object.
	EXPECT_EQ(defs[2].visuals.colorMapPtr,
	          CColorMap::LoadFromDefString("1.0 1.0 1.0 0.1 0.025 0.025 0.025 0.10 0.0 0.0 0.0 0.0"));

	// The weapons hold plain pointers to atlas entries, so Kill needs the list to be able to null
	// them.
	textures.Kill(&defs);
	for (const WeaponDef& wd : defs)
		for (const AtlasedTexture* t : wd.visuals.texturePtrs)
			EXPECT_EQ(t, nullptr) << "killing the atlases nulls the weapons' handles";
	EXPECT_EQ(textures.flareTex, nullptr);
	EXPECT_EQ(textures.seismicTex, nullptr);
	EXPECT_TRUE(textures.smokeTextures.empty());
}
