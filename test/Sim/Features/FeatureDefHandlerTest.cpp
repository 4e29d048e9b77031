/*
 * Tests how feature definitions are read from Lua text: defaults, clamping, ids, wreck links,
 * lookups and errors. Load runs the text through a LuaParser and hands it to the handler's Init;
 * the tests then look definitions up by name or id and check their fields. One handler serves a
 * whole test and may be loaded several times, each load replacing the definitions of the one
 * before. Where log messages matter, a CLogCapture is created ahead of the calls it should
 * observe.
 */
#include "Sim/Features/FeatureDefHandler.h"

#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {
/// A handler of its own, filled from the Lua text of a definitions file.
class FeatureDefHandlerTest : public CPooledLuaTest {
protected:
	void Load(const std::string& defs)
	{
		LuaParser parser("return " + defs, "", 0);
		// A failed ASSERT leaves only this function, not the test that called it, so the handler
		// is then not filled and the caller goes on.
		ASSERT_TRUE(parser.Execute()) << parser.GetErrorLog();
		handler.Init(&parser);
	}

	/// The one definition of a table holding only `body` under the name "f".
	const FeatureDef& LoadOne(const std::string& body)
	{
		Load("{FeatureDefs = {f = {" + body + "}}}");
		const FeatureDef* fd = handler.GetFeatureDef("f", false);
		EXPECT_NE(fd, nullptr);
		// Falling back to the member avoids dereferencing null after a failed load. It has to be a
		// member because the result is a reference that outlives this call.
		return (fd != nullptr) ? *fd : empty;
	}

	CFeatureDefHandler handler;
	const FeatureDef empty{};
};
} // namespace

TEST_F(FeatureDefHandlerTest, RockWithOnlyMetalGetsTheDerivedDefaults)
{
	Load("{FeatureDefs = {rock1 = {metal = 10}}}");
	ASSERT_EQ(handler.GetFeatureDefsVec().size(), 2u);
	// Ids start at 1, so a vector of two entries holds just one real definition.
	EXPECT_EQ(handler.GetFeatureDefsVec()[0].id, -1) << "entry 0 stands for no definition";

	const FeatureDef* rock = handler.GetFeatureDef("rock1");
	ASSERT_NE(rock, nullptr);
	EXPECT_EQ(rock, handler.GetFeatureDefByID(1));
	EXPECT_EQ(rock->id, 1);
	EXPECT_EQ(rock->name, "rock1");
	// Six times the resources: (10 metal + 0 energy) * 6 = 60.
	EXPECT_FLOAT_EQ(rock->reclaimTime, 60.0f);
	EXPECT_FLOAT_EQ(rock->health, 0.1f);
	// Fits 10 metal * 0.4 plus health 0.1 * 0.1, which is 4 + 0.01. Crush resistance was not given
	// and takes the mass.
	EXPECT_FLOAT_EQ(rock->mass, 4.01f);
	EXPECT_FLOAT_EQ(rock->crushResistance, 4.01f);
	EXPECT_FLOAT_EQ(rock->metal, 10.0f);
	EXPECT_TRUE(rock->blocking);
	EXPECT_FALSE(rock->noSelect);
	EXPECT_TRUE(rock->destructable);
	EXPECT_TRUE(rock->reclaimable);
	EXPECT_TRUE(rock->autoreclaim);
	EXPECT_FALSE(rock->geoThermal);
	EXPECT_EQ(rock->resurrectable, -1);
	EXPECT_EQ(rock->smokeTime, 300);
	EXPECT_EQ(rock->xsize, 2);
	EXPECT_EQ(rock->zsize, 2);
	EXPECT_EQ(rock->drawType, -1);
	EXPECT_EQ(rock->deathFeatureID, -1);
	EXPECT_EQ(rock->decalDef.trackDecalTypeName, "StdTank") << "the shared decal keys are read";
	EXPECT_FALSE(rock->collisionVolume.IgnoreHits());
}

TEST_F(FeatureDefHandlerTest, KeysConvertAndClampAsDocumented)
{
	struct Case {
		const char* body;
		std::function<void(const FeatureDef&)> check;
		const char* why;
	};
	// Each body becomes the whole table of the definition "f", so keys it leaves out take their
	// defaults. In the resource case, for instance, (2 metal + 3 energy) * 6 gives a reclaim time
	// of 30.
	const Case cases[] = {
	    {"indestructible = true",
	     [](const FeatureDef& fd) {
		     EXPECT_FALSE(fd.destructable);
		     EXPECT_FALSE(fd.reclaimable);
		     EXPECT_FALSE(fd.autoreclaim);
	     },
	     "reclaimable and autoreclaimable default to what was read before"},
	    {"indestructible = true, reclaimable = true", [](const FeatureDef& fd) { EXPECT_TRUE(fd.autoreclaim); },
	     "autoreclaimable follows an explicit reclaimable"},
	    {"object = 'rock.q3o', drawType = 1",
	     [](const FeatureDef& fd) {
		     EXPECT_EQ(fd.drawType, 0);
		     EXPECT_EQ(fd.modelName, "rock.q3o");
	     },
	     "a model means drawn with the model"},
	    {"drawType = 3", [](const FeatureDef& fd) { EXPECT_EQ(fd.drawType, 3); }, "no model: as given"},
	    {"footprintX = 0, footprintZ = 3",
	     [](const FeatureDef& fd) {
		     // 0 doubled is still 0 and is raised to 2, while 3 doubled gives 6.
		     EXPECT_EQ(fd.xsize, 2);
		     EXPECT_EQ(fd.zsize, 6);
	     },
	     "footprints are doubled, at least 2"},
	    {"footprintX = -5, footprintZ = 2147483647",
	     [](const FeatureDef& fd) {
		     // -5 doubled is negative and is raised to 2. Twice 2147483647 does not fit an int, so
		     // the result has to stop at INT_MAX; a plain signed doubling would overflow.
		     EXPECT_EQ(fd.xsize, 2);
		     EXPECT_EQ(fd.zsize, INT_MAX);
	     },
	     "a doubled footprint never wraps"},
	    {"mass = 0.5", [](const FeatureDef& fd) { EXPECT_EQ(fd.mass, 1.0f); }, "mass at least 1"},
	    {"mass = 5000000",
	     [](const FeatureDef& fd) {
		     EXPECT_EQ(fd.mass, 1000000.0f);
		     EXPECT_EQ(fd.crushResistance, 1000000.0f);
	     },
	     "mass at most a million; crush resistance defaults to the clamped mass"},
	    {"mass = 50, crushResistance = 7", [](const FeatureDef& fd) { EXPECT_EQ(fd.crushResistance, 7.0f); },
	     "explicit crush resistance"},
	    {"damage = 300",
	     [](const FeatureDef& fd) {
		     // Without metal the mass comes from health alone: 300 * 0.1 = 30.
		     EXPECT_EQ(fd.health, 300.0f);
		     EXPECT_FLOAT_EQ(fd.mass, 30.0f);
	     },
	     "the legacy damage key is the health default; mass uses the health"},
	    {"damage = 300, health = 40", [](const FeatureDef& fd) { EXPECT_EQ(fd.health, 40.0f); }, "health wins"},
	    {"health = -5, reclaimTime = 0.5",
	     [](const FeatureDef& fd) {
		     EXPECT_FLOAT_EQ(fd.health, 0.1f);
		     EXPECT_EQ(fd.reclaimTime, 1.0f);
	     },
	     "health at least 0.1, reclaim time at least 1"},
	    {"health = 0/0, mass = 0/0, reclaimTime = 0/0",
	     [](const FeatureDef& fd) {
		     // In Lua 0/0 yields NaN, and every ordered comparison with NaN is false. std::clamp
		     // would hand it back unchanged, so the limits must be applied in a way that sends NaN
		     // to the lower bound.
		     EXPECT_FLOAT_EQ(fd.health, 0.1f);
		     EXPECT_EQ(fd.mass, 1.0f);
		     EXPECT_EQ(fd.reclaimTime, 1.0f);
	     },
	     "a value that is not a number takes the lower bound"},
	    {"metal = 2, energy = 3", [](const FeatureDef& fd) { EXPECT_EQ(fd.reclaimTime, 30.0f); },
	     "reclaim time defaults to six times the resources"},
	    {"geoThermal = true, usePieceCollisionVolumes = true",
	     [](const FeatureDef& fd) {
		     // Both hold at once: ignoring hits does not erase the piece tree setting.
		     EXPECT_TRUE(fd.geoThermal);
		     EXPECT_TRUE(fd.collisionVolume.IgnoreHits());
		     EXPECT_TRUE(fd.collisionVolume.DefaultToPieceTree()) << "a game's definition keeps its piece switch";
	     },
	     "a vent is never hit"},
	    {"usePieceCollisionVolumes = true", [](const FeatureDef& fd) { EXPECT_FALSE(fd.collisionVolume.IgnoreHits()); },
	     "every other feature can be hit"},
	    {"noselect = true, blocking = false, flammable = true, floating = true, upright = true, resurrectable = 1, "
	     "smokeTime = 10, description = 'Wreck'",
	     [](const FeatureDef& fd) {
		     EXPECT_TRUE(fd.noSelect);
		     EXPECT_FALSE(fd.blocking);
		     EXPECT_TRUE(fd.burnable);
		     EXPECT_TRUE(fd.floating);
		     EXPECT_TRUE(fd.upright);
		     EXPECT_EQ(fd.resurrectable, 1);
		     EXPECT_EQ(fd.smokeTime, 10);
		     EXPECT_EQ(fd.description, "Wreck");
	     },
	     "plain flags"},
	    {"customParams = {kind = 'stone', weight = 5, hollow = true, nested = {}}",
	     [](const FeatureDef& fd) {
		     // A missing key yields a visible text, so the comparison fails with a readable
		     // message instead of dereferencing null.
		     const auto text = [&fd](const char* key) {
			     const std::string* value = fd.customParams.try_get(key);
			     return (value != nullptr) ? *value : std::string("(missing)");
		     };
		     // Four keys were given; the nested table has no text form and is left out. The number
		     // 5 becomes "5" and true becomes "1".
		     EXPECT_EQ(fd.customParams.size(), 3u);
		     EXPECT_EQ(text("kind"), "stone");
		     EXPECT_EQ(text("weight"), "5");
		     EXPECT_EQ(text("hollow"), "1");
	     },
	     "custom parameters as text"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Every case defines the same name "f" and a duplicate name keeps the first definition, so
		// this works only because Init drops what the previous case loaded.
		c.check(LoadOne(c.body));
	}
}

TEST_F(FeatureDefHandlerTest, IdsFollowTheSortedKeysAndDuplicatesKeepTheFirst)
{
	Load("{FeatureDefs = {B = {metal = 1}, a = {}, C = {}}}");
	const auto& defs = handler.GetFeatureDefsVec();
	ASSERT_EQ(defs.size(), 4u);
	// The order is that of the lower-cased keys. Plain byte order would put B and C before a and
	// shift the ids.
	EXPECT_EQ(defs[1].name, "a");
	EXPECT_EQ(defs[2].name, "b");
	EXPECT_EQ(defs[3].name, "c");
	for (int id = 1; id < 4; ++id)
		EXPECT_EQ(defs[id].id, id);
	EXPECT_EQ(defs.capacity(), 4u) << "room for entry 0 and every key, nothing more";

	// Entry 0 exists in the vector but is never handed out; with four entries, 4 is one past the
	// end.
	EXPECT_EQ(handler.GetFeatureDefByID(0), nullptr);
	EXPECT_EQ(handler.GetFeatureDefByID(4), nullptr);
	EXPECT_EQ(handler.GetFeatureDefByID(-1), nullptr);

	// a second table of an already known name (any case) makes nothing
	CLogCapture capture;
	// "B" lowers to the known name "b", so the call returns null without logging, and the first
	// definition keeps its metal of 1.
	EXPECT_EQ(handler.CreateFeatureDef(LuaTable(), "B"), nullptr);
	EXPECT_EQ(handler.GetFeatureDefsVec().size(), 4u);
	EXPECT_EQ(handler.GetFeatureDef("b")->metal, 1.0f);
	EXPECT_EQ(capture.AllText(), "");
}

TEST_F(FeatureDefHandlerTest, WreckChainsResolveAfterEveryDefinitionExists)
{
	CLogCapture capture;
	// Sorted, heap gets id 1, tankdead 2 and wreck 3. tankdead names a definition that comes after
	// it, so linking during creation would not find it. 'Wreck' also shows that the reference is
	// matched in lower case.
	Load("{FeatureDefs = {tankdead = {featureDead = 'Wreck'}, wreck = {featureDead = 'heap'}, heap = {}}}");
	const FeatureDef* tankdead = handler.GetFeatureDef("tankdead");
	const FeatureDef* wreck = handler.GetFeatureDef("wreck");
	const FeatureDef* heap = handler.GetFeatureDef("heap");
	ASSERT_TRUE(tankdead && wreck && heap);
	EXPECT_EQ(tankdead->deathFeatureID, wreck->id);
	EXPECT_EQ(wreck->deathFeatureID, heap->id);
	EXPECT_EQ(heap->deathFeatureID, -1);
	EXPECT_EQ(capture.AllText(), "") << "an empty featureDead is no error";

	// This load replaces the three definitions above, so the pointers taken from them must not be
	// used from here on. The unknown name leaves the link at -1 and is reported while loading,
	// hence the capture made beforehand.
	Load("{FeatureDefs = {tankdead = {featureDead = 'nothing'}}}");
	EXPECT_EQ(handler.GetFeatureDef("tankdead")->deathFeatureID, -1);
	EXPECT_NE(capture.AllText().find("[GetFeatureDef] could not find FeatureDef \"nothing\""), std::string::npos);
}

TEST_F(FeatureDefHandlerTest, LookupsLowerCaseAndReportMissesOnlyWhenAsked)
{
	Load("{FeatureDefs = {Rock1 = {}}}");
	CLogCapture capture;
	EXPECT_NE(handler.GetFeatureDef("ROCK1"), nullptr);
	// An empty name is no miss to report, even when reporting is asked for.
	EXPECT_EQ(handler.GetFeatureDef("", true), nullptr);
	EXPECT_EQ(handler.GetFeatureDef("Pebble", false), nullptr);
	EXPECT_EQ(capture.AllText(), "");
	EXPECT_EQ(handler.GetFeatureDef("Pebble", true), nullptr);
	// Exactly one record: the earlier lookups added none. The message carries the lower-cased
	// name, not the one passed in.
	ASSERT_EQ(capture.Records().size(), 1u);
	EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_ERROR);
	EXPECT_NE(capture.AllText().find("[GetFeatureDef] could not find FeatureDef \"pebble\""), std::string::npos);
}

TEST_F(FeatureDefHandlerTest, MissingTableIsAContentErrorAndKillEmptiesEverything)
{
	LuaParser parser("return {}", "", 0);
	ASSERT_TRUE(parser.Execute());
	// EXPECT_THROW checks only the type of the exception, so the inner handler compares the text
	// and rethrows for the outer check.
	EXPECT_THROW(
	    {
		    try {
			    handler.Init(&parser);
		    } catch (const content_error& e) {
			    EXPECT_STREQ(e.what(), "Error loading FeatureDefs");
			    throw;
		    }
	    },
	    content_error);

	// The handler can still be loaded after the failed Init.
	Load("{FeatureDefs = {rock = {}}}");
	handler.Kill();
	// Kill removes entry 0 too, so the vector is truly empty until the next load.
	EXPECT_TRUE(handler.GetFeatureDefsVec().empty());
	EXPECT_EQ(handler.GetFeatureDef("rock", false), nullptr);

	Load("{FeatureDefs = {stone = {}}}");
	EXPECT_EQ(handler.GetFeatureDefsVec().size(), 2u) << "a new load starts with entry 0 again";
	EXPECT_EQ(handler.GetFeatureDef("rock", false), nullptr);
	// Numbering starts over, and stone takes the id that rock had.
	EXPECT_EQ(handler.GetFeatureDef("stone")->id, 1);
}
