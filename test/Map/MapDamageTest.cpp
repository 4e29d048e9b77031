/*
 * Checks how explosions become craters: what is queued, how it is dug over ten frames, and what
 * the path manager, the grass and a saved game see of it. An explosion only queues a crater, and
 * each Update call digs one frame's share of those in the queue. A test therefore reads the queue
 * before it runs frames and the heights afterwards. The fixture swaps in a recording path manager
 * through the global pointer and puts the globals back at the end.
 */
#include "Map/BasicMapDamage.h"

#include "Records/Setup/GameSetup.h"
#include "Map/GrassMap.h"
#include "Map/ReadMap.h"
#include "MapTestDrawing.h"
#include "MapTestUtil.h"
#include "Sim/Path/IPathManager.h"
#include "TestSaveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
/// Records every terrain change it is told about.
class CRecordingPathManager : public IPathManager {
public:
	void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type) override
	{
		// Stored as x1, z1, x2, z2, type, which differs from the x1, x2, z1, z2 order that
		// RecalcArea takes.
		changes.push_back({x1, z1, x2, z2, type});
	}
	std::vector<std::array<unsigned, 5>> changes;
};

class MapDamageTest : public CLoadedMapTest {
protected:
	MapDamageTest() { pathManager = &paths; }
	~MapDamageTest() override
	{
		// The recorder is a member of this fixture, so the global pointer must leave it before the
		// members are destroyed. One test also points gameSetup at a local object, which is why
		// that pointer is reset here too.
		pathManager = &nullPathManager;
		IMapDamage::FreeMapDamage(mapDamage);
		gameSetup = &gLocalGameSetup;
	}

	/// A flat 128x128 map at height 0, map hardness 100, every terrain type of hardness 1.
	CBasicMapDamage& LoadFlat(const std::string& config = "return {maphardness = 100}")
	{
		// The map comes first because its configuration supplies the hardness and decides whether
		// the ground can be deformed. The cast below holds only for a deformable map, so tests of
		// undeformable ones do not use this helper.
		LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }), config);
		mapDamage = IMapDamage::InitMapDamage();
		return *static_cast<CBasicMapDamage*>(mapDamage);
	}
	static float Height(int x, int z) { return readMap->GetCornerHeightMapSynced()[z * mapDims.mapxp1 + x]; }
	static void RunFrames(int n)
	{
		for (int i = 0; i < n; ++i)
			mapDamage->Update();
	}

	CRecordingPathManager paths;
};
} // namespace

TEST_F(MapDamageTest, CraterProfileAndTheStrength100Example)
{
	CBasicMapDamage& damage = LoadFlat();
	ASSERT_FALSE(damage.Disabled());
	// The profile runs from the centre at entry 0 to the rim at entry 200. Positive entries lower
	// the ground and negative ones raise it, so the sign change between 111 and 112 is where the
	// pit turns into the raised ring, at about 0.56 of the radius.
	const auto& profile = damage.GetCraterProfile();
	EXPECT_NEAR(profile[0], 0.9414f, 1e-4f);
	EXPECT_NEAR(profile[20], 0.9f, 1e-4f);
	EXPECT_NEAR(profile[100], 0.0965f, 1e-4f);
	EXPECT_NEAR(profile[143], -0.1404f, 1e-4f);
	EXPECT_EQ(profile[200], 0.0f);
	EXPECT_GT(profile[111], 0.0f);
	EXPECT_LT(profile[112], 0.0f);

	float maxChange = -1.0f;
	// World position 512 is corner 64 at 8 units per square. A radius of 80 units is 10 squares,
	// which gives the box from 54 to 74.
	const float3 pos(64 * 8.0f, 0.0f, 64 * 8.0f);
	damage.Explosion(pos, 100.0f, 80.0f, maxChange);
	ASSERT_EQ(damage.GetCraters().size(), 1u);
	const CBasicMapDamage::QueuedCrater& c = damage.GetCraters()[0];
	EXPECT_EQ(c.x1, 54);
	EXPECT_EQ(c.x2, 74);
	// The delta is the change for one frame. Ten frames of -0.4476 give the final depth of -4.476
	// checked below.
	EXPECT_NEAR(damage.GetCraterDelta(c, 64, 64), -0.4476f, 1e-4f);
	// relative distance 0.715 is 57.2 units: corner (64 + 7, 64) at 56 units is entry 140
	const float rise = damage.GetCraterDelta(c, 71, 64);
	EXPECT_GT(rise, 0.06f);
	// The reported change is the span between the highest point of the ring and the centre over
	// all ten frames, about 10 * (0.067 + 0.448) = 5.1. Corner 71 lies slightly off the peak,
	// hence the tolerance.
	EXPECT_NEAR(maxChange, 10.0f * (rise - damage.GetCraterDelta(c, 64, 64)), 0.05f);

	const float center = damage.GetCraterDelta(c, 64, 64);
	for (int frame = 1; frame <= 10; ++frame) {
		mapDamage->Update();
		// The path manager hears nothing while the crater is being dug, and gets one report in the
		// frame that finishes it.
		EXPECT_EQ(paths.changes.size(), frame == 10 ? 1u : 0u) << frame;
	}
	float expected = 0.0f;
	// Adds the delta ten times, as the digging does. Multiplying by 10 could round differently and
	// break the exact comparison.
	for (int i = 0; i < 10; ++i)
		expected += center;
	EXPECT_EQ(Height(64, 64), expected);
	EXPECT_NEAR(Height(64, 64), -4.476f, 1e-3f);
	EXPECT_EQ(paths.changes[0], (std::array<unsigned, 5>{53, 53, 75, 75, 0})) << "one area, grown by one";
	EXPECT_EQ(Height(53, 64), 0.0f) << "outside the crater";
	EXPECT_EQ(Height(64, 75), 0.0f);
	EXPECT_TRUE(damage.GetCraters().empty());
	// the derived data follows the new heights
	EXPECT_LT(CReadMap::centerHeightMap[64 * 128 + 64], -1.0f);

	RunFrames(5);
	EXPECT_EQ(paths.changes.size(), 1u) << "nothing more to do";
}

TEST_F(MapDamageTest, OnlyStrongCratersDigUpTheGrassOfTheirDeepSquares)
{
	// a flat map grown over with grass of type 1
	SQMFSpec spec = MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); });
	// One grass cell covers 4 x 4 squares, so 128 squares a side make 32 cells.
	spec.grassMap = std::vector<uint8_t>(32 * 32, 1);
	LoadMap(spec, "return {maphardness = 100}");
	mapDamage = IMapDamage::InitMapDamage();
	CBasicMapDamage& damage = *static_cast<CBasicMapDamage*>(mapDamage);
	const CGrassChangeListener drawer;
	// A reference to the live list, so the count after the weak explosion has to be copied before
	// the strong one adds to it.
	const std::vector<float3>& removed = drawer.changed;
	const float3 pos(64 * 8.0f, 0.0f, 64 * 8.0f);
	float maxChange = 0.0f;
	damage.Explosion(pos, 100.0f, 80.0f, maxChange);
	const std::size_t weak = removed.size();
	damage.Explosion(pos, 500.0f, 80.0f, maxChange);

	// The centre drops by more than the 0.3 that digs up grass in the strong crater, so strength
	// is a condition of its own.
	EXPECT_EQ(weak, 0u) << "strength 100 lowers the centre by 0.45 but is too weak";
	ASSERT_EQ(damage.GetCraters().size(), 2u);
	// No frame has run, so both craters are still queued in the order they were made and the
	// strong one is second.
	const CBasicMapDamage::QueuedCrater& strong = damage.GetCraters()[1];
	std::size_t deep = 0;
	std::vector<bool> dugCells(32 * 32, false);
	for (int z = strong.z1; z <= strong.z2; ++z) {
		for (int x = strong.x1; x <= strong.x2; ++x) {
			// A deep square must be reported exactly once. A second report would make this false
			// and fail the comparison below.
			const bool gone = std::count(removed.begin(), removed.end(), float3(x * 8.0f, 0.0f, z * 8.0f)) == 1;
			EXPECT_EQ(gone, damage.GetCraterDelta(strong, x, z) < -0.3f) << x << ", " << z;
			deep += gone ? 1 : 0;
			if (gone)
				dugCells[static_cast<std::size_t>((x / 4) + (z / 4) * 32)] = true;
		}
	}
	// The loop counted only squares inside the box, so equal totals rule out reports from
	// elsewhere.
	EXPECT_EQ(deep, removed.size()) << "nothing outside the crater";
	EXPECT_GT(deep, 0u);
	// the grass map itself, drawn or not: a cell goes bare when any of its squares was dug
	for (int cz = 0; cz < 32; ++cz) {
		for (int cx = 0; cx < 32; ++cx) {
			const float3 cell(cx * 32.0f, 0.0f, cz * 32.0f);
			EXPECT_EQ(grassMap.GetGrass(cell), dugCells[static_cast<std::size_t>(cx + cz * 32)] ? 0 : 1)
			    << cx << ", " << cz;
		}
	}
}

TEST_F(MapDamageTest, SmallOrInvalidExplosionsDoNothing)
{
	CBasicMapDamage& damage = LoadFlat();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct {
		float3 pos;
		float strength, radius;
		const char* why;
	} cases[] = {
	    {{512, 0, 512}, 9.9f, 50.0f, "too weak"},          {{512, 0, 512}, 100.0f, 7.9f, "too small"},
	    {{-20, 0, 512}, 100.0f, 50.0f, "outside the map"}, {{512, 0, 512}, nan, 50.0f, "NaN strength"},
	    {{512, 0, 512}, 100.0f, nan, "NaN radius"},        {{nan, 0, 512}, 100.0f, 50.0f, "NaN position"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// A marker value: a refused explosion leaves the output untouched, so a caller has to
		// initialise it.
		float maxChange = 123.0f;
		damage.Explosion(c.pos, c.strength, c.radius, maxChange);
		EXPECT_EQ(maxChange, 123.0f);
		EXPECT_TRUE(damage.GetCraters().empty());
	}
}

TEST_F(MapDamageTest, CratersStayInsideTheMapEdges)
{
	CBasicMapDamage& damage = LoadFlat();
	float maxChange = 0.0f;
	// The position is near a corner of the map and the radius is far beyond the range of an int.
	// The box must still come out as 1 to 127, which leaves the outermost corners on all four
	// sides unmoved.
	damage.Explosion(float3(4.0f, 0.0f, 1020.0f), 500.0f, 1e30f, maxChange);
	ASSERT_EQ(damage.GetCraters().size(), 1u);
	const CBasicMapDamage::QueuedCrater& c = damage.GetCraters()[0];
	EXPECT_EQ(c.x1, 1);
	EXPECT_EQ(c.x2, 127);
	EXPECT_EQ(c.z1, 1);
	EXPECT_EQ(c.z2, 127);
	RunFrames(10);
	for (int i = 0; i <= 128; ++i) {
		ASSERT_EQ(Height(i, 0), 0.0f) << i;
		ASSERT_EQ(Height(0, i), 0.0f) << i;
		ASSERT_EQ(Height(i, 128), 0.0f) << i;
		ASSERT_EQ(Height(128, i), 0.0f) << i;
	}
}

TEST_F(MapDamageTest, RepeatedCratersAreDamped)
{
	CBasicMapDamage& damage = LoadFlat();
	float maxChange = 0.0f;
	const float3 pos(64 * 8.0f, 0.0f, 64 * 8.0f);
	damage.Explosion(pos, 100.0f, 80.0f, maxChange);
	const float first = damage.GetCraterDelta(damage.GetCraters()[0], 64, 64);
	// Finishes the first crater and drops it from the queue, so entry 0 below is the second one.
	RunFrames(10);

	damage.Explosion(pos, 100.0f, 80.0f, maxChange);
	// Read before any further frame, so this is still the height the second crater was worked out
	// from. At about -4.476 the divisor is 1.4476, and the delta shrinks from -0.4476 to about
	// -0.309.
	const float prev = Height(64, 64);
	EXPECT_EQ(damage.GetCraterDelta(damage.GetCraters()[0], 64, 64), first / (std::fabs(prev) / 10.0f + 1.0f));
}

TEST_F(MapDamageTest, UndeformableMapsIgnoreExplosions)
{
	CGameSetup setup;
	const struct {
		const char* config;
		bool disable;
		const char* why;
	} cases[] = {{"return {notDeformable = true}", false, "map info"}, {"return {}", true, "game setup"}};
	// Either source is enough to switch damage off: the first case has only the map's flag, the
	// second only the game setup's.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		setup.disableMapDamage = c.disable;
		// Set before the damage object is created, because the choice is made there.
		gameSetup = &setup;
		LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }), c.config);
		mapDamage = IMapDamage::InitMapDamage();
		EXPECT_TRUE(mapDamage->Disabled());
		EXPECT_EQ(mapDamage->mapHardness, 0.0f);
		float maxChange = 1.0f;
		mapDamage->Explosion(float3(512.0f, 0.0f, 512.0f), 1000.0f, 100.0f, maxChange);
		RunFrames(10);
		EXPECT_EQ(maxChange, 1.0f);
		EXPECT_EQ(Height(64, 64), 0.0f);
	}
}

TEST_F(MapDamageTest, RecalcAreaNeedsAChangeAndAnArea)
{
	LoadFlat();
	readMap->SetHeightMapUpdated(false);
	mapDamage->RecalcArea(0, 10, 0, 10);
	EXPECT_TRUE(paths.changes.empty()) << "no height changed";

	readMap->SetHeightMapUpdated(true);
	// An empty range gives no report, and neither does one wholly past the edge. Neither call uses
	// up the update flag, since the next call still reports.
	mapDamage->RecalcArea(5, 5, 0, 10);
	mapDamage->RecalcArea(200, 300, 0, 10);
	EXPECT_TRUE(paths.changes.empty()) << "no area";

	// The arguments are x1, x2, z1, z2. Here x is cut from -5..500 to 0..128 and z stays 3..4.
	mapDamage->RecalcArea(-5, 500, 3, 4);
	EXPECT_EQ(paths.changes, (std::vector<std::array<unsigned, 5>>{{0, 3, 128, 4, 0}}));
}

TEST_F(MapDamageTest, CratersSavedHalfDugGoOnDiggingInTheLoadedGame)
{
	const float3 first(64 * 8.0f, 0.0f, 64 * 8.0f);
	const float3 second(30 * 8.0f, 0.0f, 34 * 8.0f);
	// Leaves the craters at different stages: the first has dug 7 of its 10 frames, the second 3.
	// The 12 frames run afterwards are enough to finish both.
	const auto dig = [&](CBasicMapDamage& damage) {
		float change = 0.0f;
		damage.Explosion(first, 500.0f, 80.0f, change);
		RunFrames(4);
		damage.Explosion(second, 300.0f, 40.0f, change);
		RunFrames(3);
	};
	const auto heights = [] {
		const float* h = readMap->GetCornerHeightMapSynced();
		return std::vector<float>(h, h + size_t(mapDims.mapxp1) * mapDims.mapyp1);
	};

	CBasicMapDamage& saving = LoadFlat();
	dig(saving);
	const std::vector<float> halfDug = heights();
	CSaveBytes writer;
	saving.Serialize(&writer);
	// The saving game carries on after the save, and its final heights are what the loaded game
	// must reach.
	RunFrames(12);
	const std::vector<float> dug = heights();
	ASSERT_NE(dug, halfDug) << "both craters were still digging at the save";

	// The crater data does not carry the terrain, so the half-dug heights are put back by hand
	// before digging resumes.
	CBasicMapDamage& loaded = LoadFlat();
	for (size_t i = 0; i < halfDug.size(); ++i)
		readMap->SetCornerHeightSynced(static_cast<int>(i), halfDug[i]);
	CSaveBytes reader(writer.bytes);
	loaded.Serialize(&reader);
	// Every byte written has been read back, so the reading and writing sides agree on the layout.
	EXPECT_EQ(reader.pos, writer.bytes.size());
	RunFrames(12);
	EXPECT_EQ(heights(), dug);
	EXPECT_TRUE(loaded.GetCraters().empty()) << "both finished and were forgotten";

	// The first crater's fields: past the hardness table (one float and two per terrain
	// type) and the count, its position, strength and radius, then ttl, x1, x2, z1, z2, ring start.
	const size_t crater = 4 + 256 * 8 + 4 + 5 * 4;
	// The offset is 4 + 2048 + 4 + 20 = 2076, and each field after it is 4 bytes. The value 80 for
	// z1 lies on the map but past the crater's z2 of 74, so it tests the order and not the range.
	const struct {
		size_t offset;
		int32_t value;
		const char* why;
	} damaged[] = {
	    {crater + 0, 11, "it would dig longer than a crater does"},
	    {crater + 4, -1, "x1 left of the map"},
	    {crater + 8, 100000, "x2 right of the map"},
	    {crater + 12, 80, "z1 past z2"},
	    {crater + 20, int32_t(CBasicMapDamage::RingSize), "a ring start outside the ring"},
	};
	for (const auto& d : damaged) {
		SCOPED_TRACE(d.why);
		// A fresh copy for each case, so exactly one field is wrong at a time.
		std::string bytes = writer.bytes;
		std::memcpy(bytes.data() + d.offset, &d.value, sizeof(d.value));
		CBasicMapDamage& again = LoadFlat();
		CSaveBytes hostile(bytes);
		try {
			again.Serialize(&hostile);
			ADD_FAILURE() << "read as sound";
		} catch (const content_error& e) {
			EXPECT_NE(std::string(e.what()).find("the craters are damaged"), std::string::npos) << e.what();
		}
	}
}
