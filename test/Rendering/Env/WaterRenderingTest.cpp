/*
 * Checks how the water settings are filled from the map info. Each loading case writes a small map
 * config, loads it, runs Init on a fresh or reused object and compares the members with literals
 * or with mapInfo. Init reads the global mapInfo, so a map has to be loaded before it is called.
 */
#include "Rendering/Env/WaterRendering.h"

#include "Map/MapTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
class WaterRenderingTest : public CLoadedMapTest {
protected:
	// The terrain is flat at height 0 in each case, so only the config text makes a difference.
	void LoadWith(const std::string& config)
	{
		LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }), config);
	}
};
} // namespace

TEST_F(WaterRenderingTest, StartsEmptyWithTheUpdateFlagSet)
{
	const CWaterRendering w;
	EXPECT_TRUE(w.updated);
	EXPECT_FALSE(w.hasWaterPlane);
	EXPECT_FALSE(w.forceRendering);
	EXPECT_EQ(w.numTiles, 0);
	EXPECT_EQ(w.surfaceAlpha, 0.0f);
	EXPECT_TRUE(w.texture.empty());
	EXPECT_TRUE(w.causticTextures.empty());
}

TEST_F(WaterRenderingTest, TheWaterPlaneFollowsThePresenceOfItsColour)
{
	struct SCase {
		const char* config;
		bool plane;
		const char* why;
	};
	// The second row gives the default colour itself, which shows that presence decides and not
	// the value.
	const SCase cases[] = {
	    {"return {water = {}}", false, "no planeColor"},
	    {"return {water = {planeColor = {0, 0.4, 0}}}", true, "the default value given explicitly"},
	    {"return {water = {planeColor = {0.2, 0.3, 0.5}}}", true, "a colour of its own"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		LoadWith(c.config);
		CWaterRendering w;
		// The constructor sets the flag, so it is cleared to prove that Init raises it.
		w.updated = false;
		w.Init();
		EXPECT_EQ(w.hasWaterPlane, c.plane);
		EXPECT_TRUE(w.updated);
	}
}

TEST_F(WaterRenderingTest, InitCopiesEveryValue)
{
	LoadWith(R"(return {water = {repeatX = 3, absorb = {0.1, 0.2, 0.3}, surfaceAlpha = 0.25,
		specularPower = 33, windSpeed = 2.5, causticsStrength = 0.5, shoreWaves = false,
		forceRendering = true, numTiles = 2, perlinAmplitude = 0.7}})");
	CWaterRendering w;
	w.Init();
	EXPECT_FLOAT_EQ(w.repeatX, 3.0f);
	EXPECT_FLOAT_EQ(w.absorb.y, 0.2f);
	EXPECT_FLOAT_EQ(w.surfaceAlpha, 0.25f);
	EXPECT_FLOAT_EQ(w.specularPower, 33.0f);
	EXPECT_FLOAT_EQ(w.windSpeed, 2.5f);
	EXPECT_FLOAT_EQ(w.causticsStrength, 0.5f);
	EXPECT_FLOAT_EQ(w.perlinAmplitude, 0.7f);
	EXPECT_FALSE(w.shoreWaves);
	EXPECT_TRUE(w.forceRendering);
	// Compared with the loaded map info rather than with the 2 in the config, so the case tests
	// the copy and not the parsing.
	EXPECT_EQ(w.numTiles, mapInfo->water.numTiles);
	EXPECT_EQ(w.texture, mapInfo->water.texture);
	EXPECT_EQ(w.normalTexture, mapInfo->water.normalTexture);
}

TEST_F(WaterRenderingTest, ASecondInitReplacesTheStringsAndCausticsWhole)
{
	LoadWith(R"(return {water = {caustics = {"a1.png", "a2.png", "a3.png"}}})");
	CWaterRendering w;
	w.Init();
	EXPECT_EQ(w.causticTextures.size(), mapInfo->water.causticTextures.size());
	// Planted values that only a real overwrite removes.
	w.texture = "left over";
	w.foamTexture = "left over";

	LoadWith(R"(return {water = {caustics = {"b1.png"}}})");
	w.Init();
	EXPECT_EQ(w.causticTextures, mapInfo->water.causticTextures);
	// One name, not four: the second list replaces the first instead of being appended to it.
	ASSERT_EQ(w.causticTextures.size(), 1u);
	EXPECT_NE(w.causticTextures[0].find("b1.png"), std::string::npos);
	EXPECT_EQ(w.texture, mapInfo->water.texture);
	EXPECT_EQ(w.foamTexture, mapInfo->water.foamTexture);
}
