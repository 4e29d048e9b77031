/*
 * Checks how the feature type names listed in a map become definitions beside those of the game.
 * LoadGameAndMap hands Lua text to the fixture's own handler, then loads a map with the given
 * names and lets the handler fill in the ones the game left undefined. The tests look the results
 * up by lower-cased name and compare their fields, the captured log text and the size of the
 * definition vector.
 */
#include "Sim/Features/FeatureDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// A loaded map whose file names these feature types, and a handler of its own that
/// has read the game's definitions first.
class MapFeatureDefsTest : public CLoadedMapTest {
protected:
	// The order matters: Init has to enter the game's definitions before LoadFeatureDefsFromMap
	// decides which map names still lack one. The inner block ends the parser's life before the
	// map is loaded. A failed ASSERT in here returns from this helper alone, not from the test
	// that called it.
	void LoadGameAndMap(const std::string& gameDefs, const std::vector<std::string>& mapTypes)
	{
		{
			LuaParser parser("return {FeatureDefs = " + gameDefs + "}", "", 0);
			ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
			handler.Init(&parser);
		}
		SQMFSpec spec;
		spec.featureTypes = mapTypes;
		LoadMap(spec);
		ASSERT_NE(readMap, nullptr);
		handler.LoadFeatureDefsFromMap();
	}

	CFeatureDefHandler handler;
};
} // namespace

TEST_F(MapFeatureDefsTest, TreesAndVentsGetBuiltInDefinitionsAndOtherTypesAnError)
{
	// Must exist before the load, because the message about rock is logged while the map's names
	// are read.
	CLogCapture capture;
	LoadGameAndMap("{}", {"TreeType0", "treetype12", "mytreetype", "GeoVent2", "rock"});

	struct Case {
		const char* name;
		int drawType;
		const char* why;
	};
	// The draw type is the number after the first eight characters, plus one: "treetype12" leaves
	// "12" and gives 13, while "mytreetype" leaves "pe", which counts as 0 and gives 1.
	const Case trees[] = {
	    {"treetype0", 1, "lower-cased; tree type 0 is draw type 1"},
	    {"treetype12", 13, "the number after the eighth character"},
	    {"mytreetype", 1, "the eighth character on is \"pe\": no number"},
	};
	for (const Case& c : trees) {
		SCOPED_TRACE(c.why);
		const FeatureDef* tree = handler.GetFeatureDef(c.name, false);
		ASSERT_NE(tree, nullptr);
		EXPECT_EQ(tree->drawType, c.drawType);
		EXPECT_EQ(tree->description, "Tree");
		EXPECT_TRUE(tree->blocking && tree->reclaimable && tree->destructable && tree->burnable);
		EXPECT_EQ(tree->reclaimTime, 1500.0f);
		EXPECT_EQ(tree->energy, 250.0f);
		EXPECT_EQ(tree->health, 5.0f);
		EXPECT_EQ(tree->mass, 20.0f);
		EXPECT_EQ(tree->xsize, 2);
		EXPECT_EQ(tree->collisionVolume.GetVolumeType(), 3);
		EXPECT_EQ(tree->collisionVolume.GetScales(), float3(1.0f, 1.0f, 1.0f));
		EXPECT_FALSE(tree->collisionVolume.IgnoreHits());
	}

	const FeatureDef* vent = handler.GetFeatureDef("geovent2", false);
	ASSERT_NE(vent, nullptr);
	EXPECT_TRUE(vent->geoThermal);
	EXPECT_TRUE(vent->collisionVolume.IgnoreHits());
	EXPECT_FALSE(vent->blocking || vent->reclaimable || vent->destructable || vent->burnable);
	EXPECT_EQ(vent->mass, 100000.0f);
	EXPECT_EQ(vent->drawType, -1);
	EXPECT_EQ(vent->xsize, 0);
	EXPECT_EQ(vent->health, 0.0f);

	EXPECT_EQ(handler.GetFeatureDef("rock", false), nullptr);
	EXPECT_NE(capture.AllText().find("[LoadFeatureDefsFromMap] unknown map default feature-type \"rock\" (only "
	                                 "\"treetype\" and \"geovent\" are recognized)"),
	          std::string::npos);

	const FeatureDef* geovent = handler.GetFeatureDef("geovent", false);
	ASSERT_NE(geovent, nullptr) << "one plain vent type always exists";
	EXPECT_TRUE(geovent->geoThermal);
	// entry 0, five built-in types (rock makes none), the plain vent
	EXPECT_EQ(handler.GetFeatureDefsVec().size(), 6u);
	// An id doubles as the index into the vector. Entry 0 is left out; treetype0, treetype12,
	// mytreetype, geovent2 and geovent fill 1 to 5.
	for (size_t id = 1; id < handler.GetFeatureDefsVec().size(); ++id)
		EXPECT_EQ(handler.GetFeatureDefsVec()[id].id, static_cast<int>(id));
}

TEST_F(MapFeatureDefsTest, GameDefinitionsOfMapTypesAreKept)
{
	// Letter case differs between game and map for both names, so each is matched only if both
	// sides are lower-cased.
	LoadGameAndMap("{treetype0 = {metal = 5, usePieceCollisionVolumes = true}, GeoVent = {geoThermal = true}}",
	               {"TreeType0", "geovent"});
	const FeatureDef* tree = handler.GetFeatureDef("treetype0");
	ASSERT_NE(tree, nullptr);
	EXPECT_EQ(tree->metal, 5.0f);
	EXPECT_EQ(tree->drawType, -1) << "the game's definition, not a built-in tree";
	EXPECT_TRUE(tree->collisionVolume.DefaultToPieceTree());
	EXPECT_EQ(handler.GetFeatureDefsVec().size(), 3u) << "nothing added, not even the plain vent";
}

TEST_F(MapFeatureDefsTest, TreeTypeNumbersOutOfRangeAreClampedOrRefused)
{
	CLogCapture capture;
	// The limit comes from the added one: 2147483646 becomes 2147483647, the largest int, while
	// 2147483647 would overflow and is refused. Negative numbers are raised to 0 instead, giving
	// draw type 1.
	LoadGameAndMap("{}", {"treetype-9", "treetype +7x", "treetype2147483646", "treetype2147483647",
	                      "treetype99999999999", "treetype-99999999999"});
	struct Case {
		const char* name;
		int drawType;
		const char* why;
	};
	const Case made[] = {
	    {"treetype-9", 1, "a negative number is 0"},
	    {"treetype +7x", 8, "blanks and a sign before the digits, anything after them"},
	    {"treetype2147483646", INT_MAX, "the largest number whose draw type fits"},
	    {"treetype-99999999999", 1, "negative however long"},
	};
	for (const Case& c : made) {
		SCOPED_TRACE(c.why);
		const FeatureDef* tree = handler.GetFeatureDef(c.name, false);
		ASSERT_NE(tree, nullptr);
		EXPECT_EQ(tree->drawType, c.drawType);
	}
	for (const char* refused : {"treetype2147483647", "treetype99999999999"}) {
		SCOPED_TRACE(refused);
		EXPECT_EQ(handler.GetFeatureDef(refused, false), nullptr);
		EXPECT_NE(capture.AllText().find(std::string("map feature-type \"") + refused + "\": tree type number above"),
		          std::string::npos);
	}
}
