#include "Map/ReadMap.h"
#include "../System/Log/LogCapture.h"

#include "Lua/EventClient.h"
#include "Lua/EventHandler.h"
#include "MapTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
/// Counts the unsynced height-map rectangles the bus delivers.
class CHeightListener : public CEventClient {
public:
	CHeightListener() : CEventClient("HeightListener", 0, false) { eventHandler.AddClient(this); }
	~CHeightListener() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& eventName) override { return eventName == "UnsyncedHeightMapUpdate"; }
	void UnsyncedHeightMapUpdate(const SRectangle& rect) override { rects.push_back(rect); }

	std::vector<SRectangle> rects;
};

/// Takes the map's engine-only change and sight events, as the view does; notes the synced
/// digest of the changed corner's cell as the listener sees it.
class CMapChangeListener : public CEventClient {
public:
	CMapChangeListener() : CEventClient("[MapChangeListener]", 0, false)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	~CMapChangeListener() override { eventHandler.RemoveClient(this); }
	void HeightMapChanged(const SRectangle& rect) override
	{
		changed.push_back(rect);
		digestSeen = readMap->GetSyncedHeightMapDigests()[digestCell];
	}
	void SightArrived(int allyTeam, const SRectangle& rect) override { sight.emplace_back(allyTeam, rect); }

	size_t digestCell = 0;
	uint8_t digestSeen = 0;
	std::vector<SRectangle> changed;
	std::vector<std::pair<int, SRectangle>> sight;
};

/// The waiting rectangles, in queue order.
std::vector<SRectangle> Waiting()
{
	CRectangleOverlapHandler copy = readMap->GetUnsyncedHeightMapUpdates();
	std::vector<SRectangle> out;
	for (; !copy.empty(); copy.pop_front())
		out.push_back(copy.front());
	return out;
}

class HeightMapUpdateTest : public CLoadedMapTest {
protected:
	~HeightMapUpdateTest() override
	{
		SimWorld::Kill();
		modInfo.ResetState();
		teamHandler.ResetState();
	}

	/// A flat map with line of sight of `mip` for two ally teams, nothing seen, the load's
	/// whole-map update already applied.
	void LoadWithLos(int size, int mip)
	{
		LoadMap(MakeMapSpec(size, size, [](int, int) { return uint16_t(100); }));
		modInfo.losMipLevel = mip;
		teamHandler.allyTeams.resize(2);
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Map, ESimService::Sight});
		SimWorld::Build(world);
		readMap->SetViewer({0, false});
		readMap->UpdateDraw(true);
		ASSERT_TRUE(Waiting().empty());
	}
	void RaiseCorner(int x, int z, float by = 5.0f)
	{
		const int i = z * mapDims.mapxp1 + x;
		readMap->SetCornerHeightSynced(i, readMap->GetCornerHeightMapSynced()[i] + by);
		readMap->UpdateHeightMapSynced({x, z, x + 1, z + 1});
	}
	static void SeeEverything(int allyTeam)
	{
		for (uint16_t& c : losHandler->los.losMaps[allyTeam].losmap)
			c = 1;
	}
};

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
	const float up = 0.99999565f;
	for (size_t i = 0; i < CReadMap::faceNormalsSynced.size(); ++i) {
		ASSERT_EQ(CReadMap::faceNormalsSynced[i].y, up) << i;
		ASSERT_EQ(CReadMap::faceNormalsUnsynced[i].y, up) << i;
	}
	for (size_t i = 0; i < CReadMap::centerNormalsSynced.size(); ++i) {
		ASSERT_TRUE(CReadMap::centerNormalsSynced[i].binarySame(float3(0.0f, up, 0.0f))) << i;
		ASSERT_TRUE(CReadMap::centerNormals2D[i].binarySame(float3(0.0f, 0.0f, 0.0f))) << i;
		ASSERT_EQ(CReadMap::centerHeightMap[i], 7.0f);
	}
	for (const float s : CReadMap::slopeMap)
		ASSERT_EQ(s, 1.0f - up);
	for (int k = 1; k < CReadMap::NumMipLevels; ++k)
		EXPECT_EQ(readMap->GetMIPHeightMapSynced(k)[0], 7.0f) << k;
}

TEST_F(HeightMapUpdateTest, SameBitsForOneTwoAndEightThreads)
{
	LoadMap(MakeMapSpec(512, 256, [](int x, int z) { return static_cast<uint16_t>((x * x * 31 + z * 977) % 4096); }));
	ThreadPool::SetMaxThreadsOverride(8);
	std::vector<std::vector<uint8_t>> results;
	for (const int threads : {1, 2, 8}) {
		ThreadPool::SetThreadCount(threads);
		ASSERT_EQ(ThreadPool::GetNumThreads(), threads);
		std::fill(CReadMap::centerHeightMap.begin(), CReadMap::centerHeightMap.end(), 0.0f);
		std::fill(CReadMap::faceNormalsSynced.begin(), CReadMap::faceNormalsSynced.end(), ZeroVector);
		std::fill(CReadMap::slopeMap.begin(), CReadMap::slopeMap.end(), 0.0f);
		readMap->UpdateHeightMapSynced({0, 0, mapDims.mapx, mapDims.mapy});

		std::vector<uint8_t> all = Bytes(CReadMap::centerHeightMap);
		for (const auto& part :
		     {Bytes(CReadMap::maxHeightMap), Bytes(CReadMap::faceNormalsSynced), Bytes(CReadMap::centerNormalsSynced),
		      Bytes(CReadMap::centerNormals2D), Bytes(CReadMap::slopeMap), Bytes(CReadMap::mipCenterHeightMaps[5])})
			all.insert(all.end(), part.begin(), part.end());
		results.push_back(std::move(all));
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	EXPECT_TRUE(results[0] == results[1]) << "2 threads";
	EXPECT_TRUE(results[0] == results[2]) << "8 threads";
}

TEST_F(HeightMapUpdateTest, HiddenChangeWaitsUntilSeen)
{
	LoadWithLos(128, 2);
	RaiseCorner(40, 40);
	RaiseCorner(40, 40);
	EXPECT_TRUE(Waiting().empty()) << "hidden";

	SeeEverything(0);
	readMap->UpdateLOS(0, {0, 0, 128, 128});
	// E = (39, 39, 42, 42) touched LOS cells 9 and 10 (4 squares each) on both axes: one
	// run of both cells per LOS row, nothing else of the map
	const std::vector<SRectangle> expected = {{36, 36, 44, 40}, {36, 40, 44, 44}};
	EXPECT_EQ(Waiting(), expected);

	readMap->UpdateLOS(0, {0, 0, 128, 128});
	EXPECT_EQ(Waiting(), expected) << "cells already sent are not queued again";

	CHeightListener listener;
	readMap->UpdateDraw(false);
	EXPECT_FALSE(listener.rects.empty());
	EXPECT_TRUE(Waiting().empty());
	EXPECT_EQ(readMap->GetCornerHeightMapUnsynced()[40 * 129 + 40], readMap->GetCornerHeightMapSynced()[40 * 129 + 40]);
}

TEST_F(HeightMapUpdateTest, OnlyTheViewersSightCounts)
{
	LoadWithLos(128, 2);
	SeeEverything(1);
	RaiseCorner(10, 10);
	EXPECT_TRUE(Waiting().empty()) << "another ally team's sight";

	readMap->SetViewer({1, false});
	EXPECT_FALSE(Waiting().empty()) << "a new viewer is shown at once what it sees";
	readMap->UpdateDraw(false);
	ASSERT_TRUE(Waiting().empty());

	readMap->SetViewer({0, true});
	RaiseCorner(100, 100);
	EXPECT_FALSE(Waiting().empty()) << "a full view sees everything";
}

TEST_F(HeightMapUpdateTest, TwoHundredFiftySixHiddenChangesStillQueue)
{
	LoadWithLos(128, 2);
	for (int i = 0; i < 256; ++i)
		RaiseCorner(60, 60, 1.0f);
	const size_t cell = 15 * (losHandler->los.size.x + 1) + 15;
	ASSERT_EQ(readMap->GetSyncedHeightMapDigests()[cell], readMap->GetUnsyncedHeightMapDigests()[cell])
	    << "the 8-bit digest has wrapped";

	SeeEverything(0);
	readMap->UpdateLOS(0, {0, 0, 128, 128});
	EXPECT_FALSE(Waiting().empty());
}

TEST_F(HeightMapUpdateTest, DrawUpdatesApplyAtMost128Rectangles)
{
	LoadWithLos(256, 3);
	SeeEverything(0);
	// 300 changes in the middle of separate LOS cells, far enough apart not to merge
	for (int j = 0; j < 15; ++j)
		for (int i = 0; i < 20; ++i)
			RaiseCorner(8 * i + 4 + 16, 8 * j + 4 + 16);
	ASSERT_EQ(Waiting().size(), 300u);

	CHeightListener listener;
	std::vector<size_t> batches;
	const CLogCapture log;
	for (int frame = 0; frame < 4; ++frame) {
		const size_t before = listener.rects.size();
		readMap->UpdateDraw(false);
		batches.push_back(listener.rects.size() - before);
	}
	EXPECT_EQ(batches, (std::vector<size_t>{128, 128, 44, 0}));
	// the batches are read in place: a copy of the queue logged its statistics
	// (a player-visible console line) every frame the ground changed
	for (const SCapturedRecord& r : log.Records())
		EXPECT_EQ(r.text.find("overlap reduction"), std::string::npos) << r.text;
}

TEST_F(HeightMapUpdateTest, ChangesBeforeTheDigestsExistGoStraightThrough)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }));
	readMap->UpdateDraw(true);
	RaiseCorner(0, 0);
	EXPECT_EQ(Waiting(), (std::vector<SRectangle>{{0, 0, 2, 2}})) << "a corner change: U = (0, 0, 2, 2)";
	readMap->UpdateDraw(false);
	RaiseCorner(127, 127);
	EXPECT_EQ(Waiting(), (std::vector<SRectangle>{{126, 126, 128, 128}})) << "clamped to the map";
}

TEST_F(HeightMapUpdateTest, BoundsPassRunsOverThirtyFrames)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(10); }));
	std::vector<int> starts;
	std::vector<int> published;
	bool wasProcessing = false;
	float lastMax = readMap->GetCurrMaxHeight();
	for (int frame = 0; frame <= 120; ++frame) {
		if (frame == 31)
			readMap->SetCornerHeightSynced(500, 99.0f);
		readMap->UpdateHeightBounds(frame);
		if (readMap->IsProcessingHeightBounds() && !wasProcessing)
			starts.push_back(frame);
		wasProcessing = readMap->IsProcessingHeightBounds();
		if (readMap->GetCurrMaxHeight() != lastMax)
			published.push_back(frame);
		lastMax = readMap->GetCurrMaxHeight();
	}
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
	UnloadMap();
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(10); }));
	EXPECT_GT(CReadMap::GetSyncedTerrainRevision(), last) << "a new map";
}

TEST_F(HeightMapUpdateTest, ChangesAndSightArrivalsAreRaisedOnTheBus)
{
	LoadWithLos(128, 2);
	CMapChangeListener listener;
	listener.digestCell = 10 * (losHandler->los.size.x + 1) + 10;
	const uint8_t before = readMap->GetSyncedHeightMapDigests()[listener.digestCell];

	RaiseCorner(40, 40);
	const std::vector<SRectangle> changed = {{40, 40, 41, 41}};
	EXPECT_EQ(listener.changed, changed) << "the changed corners, hidden or not";
	EXPECT_EQ(listener.digestSeen, uint8_t(before + 1)) << "raised after the synced digests moved";

	losHandler->SetGlobalLOS(1, true);
	ASSERT_EQ(listener.sight.size(), 1u) << "another ally team's sight is raised too";
	EXPECT_EQ(listener.sight[0].first, 1);
	EXPECT_EQ(listener.sight[0].second, SRectangle(0, 0, 128, 128));
	losHandler->SetGlobalLOS(1, false);
	EXPECT_EQ(listener.sight.size(), 1u) << "losing sight brings nothing";
}

namespace {
/// A sensor of the ally team over LOS cell (10, 10) of LoadWithLos(128, 2), cast onto its
/// sight map the way that reports newly seen cells.
void CastSensorOverCell10(int allyTeam)
{
	CLosMap& sight = losHandler->los.losMaps[allyTeam];
	SLosInstance sensor;
	sensor.basePos = int2(10, 10);
	sensor.radius = 4;
	sensor.baseHeight = 200.0f;
	sensor.allyteam = allyTeam;
	sight.PrepareRaycast(&sensor);
	sight.AddRaycast(&sensor, 1);
}
} // namespace

TEST_F(HeightMapUpdateTest, AHiddenChangeShowsWhenASensorSeesIt)
{
	LoadWithLos(128, 2);
	RaiseCorner(40, 40);
	ASSERT_TRUE(Waiting().empty()) << "hidden";

	// The cells are reported one by one, each with the far edges it shares with the next
	// cells: the change's cells must not be taken by a neighbour's report.
	CastSensorOverCell10(0);
	const size_t cell = 10 * (losHandler->los.size.x + 1) + 10;
	EXPECT_EQ(readMap->GetUnsyncedHeightMapDigests()[cell], readMap->GetSyncedHeightMapDigests()[cell]);
	ASSERT_FALSE(Waiting().empty());
	CHeightListener listener;
	readMap->UpdateDraw(false);
	EXPECT_EQ(readMap->GetCornerHeightMapUnsynced()[40 * 129 + 40], readMap->GetCornerHeightMapSynced()[40 * 129 + 40]);
}
