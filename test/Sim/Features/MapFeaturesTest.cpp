/*
 * Loads feature records from a map into the feature handler and checks what ends up in the world:
 * definition, position, heading and id. LoadMapWithFeatures replaces the fixture's map and adds
 * the definitions for its type names; the features themselves appear only when a test calls
 * LoadFeaturesFromMap afterwards. Features() then copies the live ones into plain values that
 * outlast a Kill of the handler, so separate loads can be compared. One test leaves the records
 * empty and places features by hand to watch them in water.
 */
#include "FeatureTestUtil.h"

#include "Map/ReadMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
/// The fixture's flat map again, now with trees, vents, a game rock and a type no
/// definition knows.
class CMapFeaturesTest : public CFeatureWorldTest {
protected:
	// Each raw height is 0, which stands for the lower bound, so the ground lies flat at
	// groundHeight; the upper bound one unit above keeps the height range from being empty. The
	// first field of a record is an index into featureTypes: 0 is TreeType3, 3 is bush.
	void LoadMapWithFeatures(const std::vector<MapFeatureStruct>& records, float groundHeight = GroundHeight)
	{
		SQMFSpec spec = MakeMapSpec(
		    MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, groundHeight, groundHeight + 1.0f);
		spec.featureTypes = {"TreeType3", "GeoVent", "rock", "bush"};
		spec.features = records;
		UnloadMap();
		LoadMap(spec);
		ASSERT_NE(readMap, nullptr);
		featureDefHandler->LoadFeatureDefsFromMap();
	}

	/// (id, definition name, x, y, z, heading) of every feature, in id-table order.
	struct Placed {
		int id;
		std::string def;
		float3 pos;
		short heading;
		bool operator==(const Placed&) const = default;
	};
	static std::vector<Placed> Features()
	{
		std::vector<Placed> out;
		// Free ids show up as null entries in the table and are passed over.
		for (const CFeature* f : featureHandler->GetFeatures()) {
			if (f != nullptr)
				out.push_back({f->id, f->def->name, f->pos, f->heading});
		}
		return out;
	}
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST_F(CMapFeaturesTest, MapFeaturesLoadWithTheirDefinitionsAndPositionsOnTheGround)
{
	CLogCapture capture;
	// The second coordinate is 500, 0 or -7 on purpose: the expected height is the ground's in
	// each case. Five records go in and four features come out, since type 3 has no definition.
	LoadMapWithFeatures({
	    {0, 100.0f, 500.0f, 120.0f, 1000.0f, 0.0f},
	    {1, 300.0f, 0.0f, 320.0f, 0.0f, 0.0f},
	    {2, 500.0f, -7.0f, 520.0f, -2000.0f, 0.0f},
	    {3, 700.0f, 0.0f, 720.0f, 0.0f, 0.0f},
	    {0, 900.0f, 0.0f, 920.0f, 0.0f, 0.0f},
	});
	featureHandler->LoadFeaturesFromMap();

	struct Expected {
		const char* def;
		float x, z;
		short heading;
	};
	const Expected expected[] = {
	    {"treetype3", 100.0f, 120.0f, 1000},
	    {"geovent", 300.0f, 320.0f, 0},
	    {"rock", 500.0f, 520.0f, -2000},
	    {"treetype3", 900.0f, 920.0f, 0},
	};
	std::vector<Placed> placed = Features();
	ASSERT_EQ(placed.size(), std::size(expected)) << "the record of the unknown type is skipped";
	for (const Expected& e : expected) {
		SCOPED_TRACE(e.def);
		// Ids do not follow the order of the records, so a feature is found by its x, which is
		// unique here.
		const auto it = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.pos.x == e.x; });
		ASSERT_NE(it, placed.end());
		EXPECT_EQ(it->def, e.def);
		EXPECT_EQ(it->pos, float3(e.x, GroundHeight, e.z)) << "the map's height is not used";
		EXPECT_EQ(it->heading, e.heading);
	}
	EXPECT_TRUE(FDef("geovent")->geoThermal);
	EXPECT_NE(capture.AllText().find("bush"), std::string::npos) << "the unknown type was reported";
}

TEST_F(CMapFeaturesTest, RotationsThatFitNoHeadingAreClamped)
{
	struct Case {
		float rotation;
		short heading;
	};
	// Converting a float outside the range of short, or NaN, is undefined in C++, so the value has
	// to be limited before the cast. NaN ends as 0, the others at the nearer end of -32768 to
	// 32767.
	const Case cases[] = {{NaN, 0},          {1e9f, 32767},       {-1e9f, -32768},
	                      {32767.9f, 32767}, {-40000.0f, -32768}, {std::numeric_limits<float>::infinity(), 32767}};
	std::vector<MapFeatureStruct> records;
	for (size_t i = 0; i < std::size(cases); ++i)
		records.push_back({0, 64.0f + 64.0f * i, 0.0f, 64.0f, cases[i].rotation, 0.0f});
	LoadMapWithFeatures(records);
	featureHandler->LoadFeaturesFromMap();

	const std::vector<Placed> placed = Features();
	ASSERT_EQ(placed.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(cases[i].rotation);
		const auto it =
		    std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.pos.x == 64.0f + 64.0f * i; });
		ASSERT_NE(it, placed.end());
		EXPECT_EQ(it->heading, cases[i].heading);
	}
}

TEST_F(CMapFeaturesTest, MapFeatureIdsAreTheSameAfterEveryReset)
{
	std::vector<MapFeatureStruct> records;
	for (int i = 0; i < 40; ++i)
		records.push_back({i % 3, 16.0f + 24.0f * i, 0.0f, 400.0f, 0.0f, 0.0f});
	LoadMapWithFeatures(records);

	std::vector<std::vector<Placed>> runs;
	for (int run = 0; run < 2; ++run) {
		// Both runs must begin alike: the old features go first, then the synced state is reset,
		// and only then does Init set up the handler from which the ids are drawn.
		featureHandler->Kill();
		gs->ResetState();
		featureHandler->Init();
		featureHandler->LoadFeaturesFromMap();
		runs.push_back(Features());
	}
	ASSERT_EQ(runs[0].size(), 40u);
	EXPECT_EQ(runs[0], runs[1]);

	std::vector<int> ids;
	for (const Placed& p : runs[0])
		ids.push_back(p.id);
	// Features() lists by ascending id, so the last entry holds the highest. Forty ids counted up
	// from 0 would end at 39.
	EXPECT_NE(ids.back(), 39) << "ids come shuffled from the pool, not counted up";
}

TEST_F(CMapFeaturesTest, InWaterFeaturesSinkAtOneFrameOfGravityUnlessTheyFloat)
{
	// The ground is put at -100 so that a feature at height -1 is under water with plenty of room
	// to sink.
	LoadMapWithFeatures({}, -100.0f);
	CFeature* rock = Place("rock", 200.0f, 200.0f);
	CFeature* raft = Place("raft", 400.0f, 200.0f);
	ASSERT_TRUE(rock != nullptr && raft != nullptr);
	rock->ForcedMove(float3(200.0f, -1.0f, 200.0f));
	raft->ForcedMove(float3(400.0f, -1.0f, 200.0f));
	const float g = mapInfo->map.gravity;
	ASSERT_LT(g, 0.0f);

	for (int frame = 1; frame <= 20; ++frame) {
		RunFrames(1);
		// Each frame adds g once, so frame 20 expects -1 + 20 * g; a speed that built up would
		// soon leave the tolerance.
		EXPECT_NEAR(rock->pos.y, -1.0f + frame * g, 1e-4f) << "a constant descent, no acceleration; frame " << frame;
		EXPECT_EQ(raft->pos.y, -1.0f) << "frame " << frame;
	}
	EXPECT_TRUE(InUpdateList(rock));
	EXPECT_FALSE(InUpdateList(raft)) << "a floating feature rests";
}

TEST_F(CMapFeaturesTest, RecordsOfUnknownTypesLeaveNoFeatureBehind)
{
	// The map names four types, so valid indices run from 0 to 3: 4 is the first one past the end,
	// -1 lies below and 1000 far beyond.
	for (const int type : {4, -1, 1000}) {
		SCOPED_TRACE(type);
		// The bad record comes first, so the rock after it also shows that loading carries on.
		LoadMapWithFeatures({{type, 200.0f, 0.0f, 200.0f, 0.0f, 0.0f}, {2, 100.0f, 0.0f, 100.0f, 0.0f, 0.0f}});
		featureHandler->LoadFeaturesFromMap();
		const std::vector<Placed> placed = Features();
		ASSERT_EQ(placed.size(), 1u) << "no feature made up for the record the map reader dropped";
		EXPECT_EQ(placed[0].def, "rock");
		EXPECT_EQ(placed[0].pos.x, 100.0f);
		// Empties the handler for the next index; otherwise this rock would still be counted then.
		featureHandler->Kill();
		featureHandler->Init();
	}
}
