/*
 * Checks what the read map derives from its corner heights, and when it tells others about a
 * change. The tests load a generated map, change corners and run the update over a rectangle, then
 * compare normals, slopes, height bounds and the terrain revision with exact values. The event
 * test also builds a small simulated world with sight for two ally teams and listens on the event
 * bus. Most of the state is global or static, so the fixture and the tests put back what they set.
 */
#include "Map/ReadMap.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "MapTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
/// Takes the map's engine-only change and sight events, as the view does.
class CMapChangeListener : public CEventClient {
public:
	CMapChangeListener() : CEventClient("[MapChangeListener]", 0, false)
	{
		// The flag is set before the events are linked, and the client joins the bus only after
		// its links are registered.
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	// The bus was given this object's address, so the listener has to leave it before it dies.
	~CMapChangeListener() override { eventHandler.RemoveClient(this); }
	void HeightMapChanged(const SRectangle& rect) override { changed.push_back(rect); }
	void SightArrived(int allyTeam, const SRectangle& rect) override { sight.emplace_back(allyTeam, rect); }

	std::vector<SRectangle> changed;
	std::vector<std::pair<int, SRectangle>> sight;
};

class HeightMapUpdateTest : public CLoadedMapTest {
protected:
	// Runs before the base fixture's destructor, so the world is taken down ahead of whatever the
	// base cleans up. It runs after each test of this fixture, also after those that never built a
	// world.
	~HeightMapUpdateTest() override
	{
		SimWorld::Kill();
		modInfo.ResetState();
		teamHandler.ResetState();
	}

	/// A flat map with line of sight of `mip` for two ally teams, nothing seen.
	void LoadWithLos(int size, int mip)
	{
		// The map, the mip level and the ally teams are all in place before the world is built,
		// since its map and sight services are set up from them.
		LoadMap(MakeMapSpec(size, size, [](int, int) { return uint16_t(100); }));
		modInfo.losMipLevel = mip;
		teamHandler.allyTeams.resize(2);
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Map, ESimService::Sight});
		SimWorld::Build(world);
	}
	void RaiseCorner(int x, int z, float by = 5.0f)
	{
		// Corner rows are one longer than square rows. On a 128 map, corner (40, 40) has index 40
		// * 129 + 40 = 5200.
		const int i = z * mapDims.mapxp1 + x;
		readMap->SetCornerHeightSynced(i, readMap->GetCornerHeightMapSynced()[i] + by);
		// Storing the corner changes only the height. This call brings the derived arrays up to
		// date and raises the change event with the same rectangle.
		readMap->UpdateHeightMapSynced({x, z, x + 1, z + 1});
	}
};

// Copies the raw memory, so comparing two results compares bits: 0.0 and -0.0 differ, and a NaN
// equals an identical NaN. The element type must be trivially copyable.
template <typename T> std::vector<uint8_t> Bytes(const std::vector<T>& v)
{
	std::vector<uint8_t> out(v.size() * sizeof(T));
	std::memcpy(out.data(), v.data(), out.size());
	return out;
}
} // namespace

TEST_F(HeightMapUpdateTest, FlatMapGivesExactNormalAndSlopeBits)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(7); }));
	// The expected length of a flat normal is just under 1, so the slope of flat ground is 1 - up,
	// a tiny positive number and not zero.
	const float up = 0.99999565f;
	for (size_t i = 0; i < CReadMap::faceNormalsSynced.size(); ++i)
		ASSERT_EQ(CReadMap::faceNormalsSynced[i].y, up) << i;
	for (size_t i = 0; i < CReadMap::centerNormalsSynced.size(); ++i) {
		ASSERT_TRUE(CReadMap::centerNormalsSynced[i].binarySame(float3(0.0f, up, 0.0f))) << i;
		ASSERT_TRUE(CReadMap::centerNormals2D[i].binarySame(float3(0.0f, 0.0f, 0.0f))) << i;
		ASSERT_EQ(CReadMap::centerHeightMap[i], 7.0f);
	}
	for (const float s : CReadMap::slopeMap)
		ASSERT_EQ(s, 1.0f - up);
	// Level 0 is left out of the loop. On a flat map each coarser level must still hold 7, so its
	// first entry is enough.
	for (int k = 1; k < CReadMap::NumMipLevels; ++k)
		EXPECT_EQ(readMap->GetMIPHeightMapSynced(k)[0], 7.0f) << k;
}

TEST_F(HeightMapUpdateTest, SameBitsForOneTwoAndEightThreads)
{
	// An uneven surface, so that neighbouring squares get different normals and slopes and a
	// mix-up between threads would change the bytes.
	LoadMap(MakeMapSpec(512, 256, [](int x, int z) { return static_cast<uint16_t>((x * x * 31 + z * 977) % 4096); }));
	// Raised before the loop so that eight threads can be set whatever the machine offers. The
	// assertion on the thread count confirms that each size was really reached.
	ThreadPool::SetMaxThreadsOverride(8);
	std::vector<std::vector<uint8_t>> results;
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		ASSERT_EQ(ThreadPool::GetNumThreads(), threads);
		// These arrays still hold the previous run's results. Clearing them keeps a run that left
		// out some squares from passing on old values.
		std::fill(CReadMap::centerHeightMap.begin(), CReadMap::centerHeightMap.end(), 0.0f);
		std::fill(CReadMap::faceNormalsSynced.begin(), CReadMap::faceNormalsSynced.end(), ZeroVector);
		std::fill(CReadMap::slopeMap.begin(), CReadMap::slopeMap.end(), 0.0f);
		readMap->UpdateHeightMapSynced({0, 0, mapDims.mapx, mapDims.mapy});

		std::vector<uint8_t> all = Bytes(CReadMap::centerHeightMap);
		// The braced list lives until the loop ends, so the temporary byte vectors stay valid
		// while they are appended.
		for (const auto& part :
		     {Bytes(CReadMap::maxHeightMap), Bytes(CReadMap::faceNormalsSynced), Bytes(CReadMap::centerNormalsSynced),
		      Bytes(CReadMap::centerNormals2D), Bytes(CReadMap::slopeMap), Bytes(CReadMap::mipCenterHeightMaps[5])})
			all.insert(all.end(), part.begin(), part.end());
		results.push_back(std::move(all));
	}
	// The pool is global, so the thread count and the override are put back before the results are
	// compared.
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	EXPECT_TRUE(results[0] == results[1]) << "2 threads";
	EXPECT_TRUE(results[0] == results[2]) << "8 threads";
}

TEST_F(HeightMapUpdateTest, BoundsPassRunsOverThirtyFrames)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(10); }));
	std::vector<int> starts;
	std::vector<int> published;
	bool wasProcessing = false;
	float lastMax = readMap->GetCurrMaxHeight();
	for (int frame = 0; frame <= 120; ++frame) {
		// Index 500 is row 3, column 113 on rows of 129 corners. The height is stored just before
		// the update of frame 31, one frame after a multiple of 30.
		if (frame == 31)
			readMap->SetCornerHeightSynced(500, 99.0f);
		readMap->UpdateHeightBounds(frame);
		// Records only the step from idle to processing, so a pass that spans many frames is
		// entered once.
		if (readMap->IsProcessingHeightBounds() && !wasProcessing)
			starts.push_back(frame);
		wasProcessing = readMap->IsProcessingHeightBounds();
		if (readMap->GetCurrMaxHeight() != lastMax)
			published.push_back(frame);
		// Following the value frame by frame gives one entry per change. A maximum that crept up
		// during the pass would leave several entries.
		lastMax = readMap->GetCurrMaxHeight();
	}
	// The change of frame 31 waits for frame 60. The new maximum then appears in one step at frame
	// 90, so callers read the old bound of 10 until the pass is over.
	EXPECT_EQ(starts, std::vector<int>{60});
	EXPECT_EQ(published, std::vector<int>{90});
	EXPECT_EQ(readMap->GetCurrMaxHeight(), 99.0f);
}

// Results kept per unit (ground normals, heights under a resting unit) are reused while
// this count stands still, so every way the synced terrain changes must move it, and a
// later map must never hand out a value an earlier one had.
TEST_F(HeightMapUpdateTest, EveryChangeOfTheSyncedTerrainMovesItsRevision)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(10); }));
	// Plain function pointers suffice because the lambdas capture nothing and reach the map
	// through the global readMap. The rows run in order, and the second depends on the first
	// having stored 50 already.
	const struct {
		const char* change;
		void (*apply)();
	} changes[] = {
	    {"a corner stored", [] { readMap->SetCornerHeightSynced(70, 50.0f); }},
	    {"a corner stored with its own value", [] { readMap->SetCornerHeightSynced(70, 50.0f); }},
	    {"a corner raised", [] { readMap->AddCornerHeightSynced(71, 2.0f); }},
	    {"the derived arrays updated",
	     [] {
		     readMap->UpdateHeightMapSynced({0, 0, 2, 2});
	     }},
	    {"the heights handed out for writing", [] { readMap->GetCornerHeightMapSyncedMutable()[72] = 3.0f; }},
	};
	for (const auto& c : changes) {
		const std::uint64_t before = CReadMap::GetSyncedTerrainRevision();
		c.apply();
		EXPECT_GT(CReadMap::GetSyncedTerrainRevision(), before) << c.change;
	}
	const std::uint64_t last = CReadMap::GetSyncedTerrainRevision();
	readMap->GetCornerHeightMapSynced();
	readMap->GetCenterNormals(true);
	EXPECT_EQ(CReadMap::GetSyncedTerrainRevision(), last) << "reads change nothing";
	// The counter is static and can be read with no map loaded. The next map has the same spec as
	// the first, so only a count that carries on across maps can be greater.
	UnloadMap();
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(10); }));
	EXPECT_GT(CReadMap::GetSyncedTerrainRevision(), last) << "a new map";
}

TEST_F(HeightMapUpdateTest, ChangesAndSightArrivalsAreRaisedOnTheBus)
{
	LoadWithLos(128, 2);
	// Created after loading, so events raised while the world was built are not in its lists.
	CMapChangeListener listener;

	RaiseCorner(40, 40);
	const std::vector<SRectangle> changed = {{40, 40, 41, 41}};
	EXPECT_EQ(listener.changed, changed) << "the changed corners, hidden or not";

	// Giving ally team 1 sight of everything raises one event that covers the whole map. Taking it
	// away below must leave the list at that one entry.
	losHandler->SetGlobalLOS(1, true);
	ASSERT_EQ(listener.sight.size(), 1u) << "another ally team's sight is raised too";
	EXPECT_EQ(listener.sight[0].first, 1);
	EXPECT_EQ(listener.sight[0].second, SRectangle(0, 0, 128, 128));
	losHandler->SetGlobalLOS(1, false);
	EXPECT_EQ(listener.sight.size(), 1u) << "losing sight brings nothing";
}
