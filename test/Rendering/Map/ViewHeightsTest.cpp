#include "Rendering/Map/ViewHeights.h"
#include "../../System/Log/LogCapture.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapTestUtil.h"
#include "Map/ReadMap.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

/// The waiting rectangles, in queue order.
std::vector<SRectangle> Waiting()
{
	CRectangleOverlapHandler copy = CViewHeights::Get()->GetUnsyncedHeightMapUpdates();
	std::vector<SRectangle> out;
	for (; !copy.empty(); copy.pop_front())
		out.push_back(copy.front());
	return out;
}

class ViewHeightsTest : public CLoadedMapTest {
protected:
	~ViewHeightsTest() override
	{
		heights.reset();
		SimWorld::Kill();
		modInfo.ResetState();
		teamHandler.ResetState();
	}

	/// A flat map with line of sight of `mip` for two ally teams, nothing seen, and its
	/// copy with the load's whole-map update already applied.
	void LoadWithLos(int size, int mip)
	{
		LoadMap(MakeMapSpec(size, size, [](int, int) { return uint16_t(100); }));
		modInfo.losMipLevel = mip;
		teamHandler.allyTeams.resize(2);
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Map, ESimService::Sight});
		SimWorld::Build(world);
		readMap->SetViewer({0, false});
		heights = std::make_unique<CViewHeights>(*readMap);
		heights->UpdateDraw(true);
		ASSERT_TRUE(Waiting().empty());
	}
	void RaiseCorner(int x, int z, float by = 5.0f)
	{
		const int i = z * mapDims.mapxp1 + x;
		readMap->SetCornerHeightSynced(i, readMap->GetCornerHeightMapSynced()[i] + by);
		readMap->UpdateHeightMapSynced({x, z, x + 1, z + 1});
	}
	std::unique_ptr<CViewHeights> heights;

	static void SeeEverything(int allyTeam)
	{
		for (uint16_t& c : losHandler->los.losMaps[allyTeam].losmap)
			c = 1;
	}
};

} // namespace

TEST_F(ViewHeightsTest, ACopyStartsAsTheSyncedHeightsAndNormals)
{
	LoadMap(MakeMapSpec(128, 128, [](int x, int z) { return uint16_t(x * 7 + z * 3); }));
	heights = std::make_unique<CViewHeights>(*readMap);
	const size_t corners = size_t(mapDims.mapxp1) * mapDims.mapyp1;
	EXPECT_EQ(std::memcmp(heights->GetCornerHeightMap(), readMap->GetCornerHeightMapSynced(), corners * sizeof(float)),
	          0);
	for (size_t i = 0; i < CReadMap::faceNormalsSynced.size(); ++i)
		ASSERT_TRUE(heights->GetFaceNormals()[i].binarySame(CReadMap::faceNormalsSynced[i])) << i;
	EXPECT_EQ(readMap->GetCornerHeightMap(false), heights->GetCornerHeightMap()) << "unsynced reads answer the copy";
	heights.reset();
	EXPECT_EQ(readMap->GetCornerHeightMap(false), readMap->GetCornerHeightMapSynced())
	    << "and the synced heights without one";
}

TEST_F(ViewHeightsTest, HiddenChangeWaitsUntilSeen)
{
	LoadWithLos(128, 2);
	const size_t cell = 10 * (losHandler->los.size.x + 1) + 10;
	RaiseCorner(40, 40);
	EXPECT_EQ(heights->GetSyncedHeightMapDigests()[cell], 1) << "the change moved its cell's digest";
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
	heights->UpdateDraw(false);
	EXPECT_FALSE(listener.rects.empty());
	EXPECT_TRUE(Waiting().empty());
	EXPECT_EQ(heights->GetCornerHeightMap()[40 * 129 + 40], readMap->GetCornerHeightMapSynced()[40 * 129 + 40]);
}

TEST_F(ViewHeightsTest, OnlyTheViewersSightCounts)
{
	LoadWithLos(128, 2);
	SeeEverything(1);
	RaiseCorner(10, 10);
	EXPECT_TRUE(Waiting().empty()) << "another ally team's sight";

	readMap->SetViewer({1, false});
	CHeightListener listener;
	heights->UpdateDraw(false);
	EXPECT_FALSE(listener.rects.empty()) << "a new viewer is shown at its next draw update what it sees";
	EXPECT_EQ(heights->GetCornerHeightMap()[10 * 129 + 10], readMap->GetCornerHeightMapSynced()[10 * 129 + 10]);
	ASSERT_TRUE(Waiting().empty());

	readMap->SetViewer({0, true});
	RaiseCorner(100, 100);
	EXPECT_FALSE(Waiting().empty()) << "a full view sees everything";
}

TEST_F(ViewHeightsTest, TwoHundredFiftySixHiddenChangesStillQueue)
{
	LoadWithLos(128, 2);
	for (int i = 0; i < 256; ++i)
		RaiseCorner(60, 60, 1.0f);
	const size_t cell = 15 * (losHandler->los.size.x + 1) + 15;
	ASSERT_EQ(heights->GetSyncedHeightMapDigests()[cell], heights->GetUnsyncedHeightMapDigests()[cell])
	    << "the 8-bit digest has wrapped";

	SeeEverything(0);
	readMap->UpdateLOS(0, {0, 0, 128, 128});
	EXPECT_FALSE(Waiting().empty());
}

TEST_F(ViewHeightsTest, DrawUpdatesApplyAtMost128Rectangles)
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
		heights->UpdateDraw(false);
		batches.push_back(listener.rects.size() - before);
	}
	EXPECT_EQ(batches, (std::vector<size_t>{128, 128, 44, 0}));
	// the batches are read in place: a copy of the queue logged its statistics
	// (a player-visible console line) every frame the ground changed
	for (const SCapturedRecord& r : log.Records())
		EXPECT_EQ(r.text.find("overlap reduction"), std::string::npos) << r.text;
}

TEST_F(ViewHeightsTest, ChangesBeforeTheDigestsExistGoStraightThrough)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }));
	heights = std::make_unique<CViewHeights>(*readMap);
	heights->UpdateDraw(true);
	RaiseCorner(0, 0);
	EXPECT_EQ(Waiting(), (std::vector<SRectangle>{{0, 0, 2, 2}})) << "a corner change: U = (0, 0, 2, 2)";
	heights->UpdateDraw(false);
	RaiseCorner(127, 127);
	EXPECT_EQ(Waiting(), (std::vector<SRectangle>{{126, 126, 128, 128}})) << "clamped to the map";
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

TEST_F(ViewHeightsTest, AHiddenChangeShowsWhenASensorSeesIt)
{
	LoadWithLos(128, 2);
	RaiseCorner(40, 40);
	ASSERT_TRUE(Waiting().empty()) << "hidden";

	// The cells are reported one by one, each with the far edges it shares with the next
	// cells: the change's cells must not be taken by a neighbour's report.
	CastSensorOverCell10(0);
	const size_t cell = 10 * (losHandler->los.size.x + 1) + 10;
	EXPECT_EQ(heights->GetUnsyncedHeightMapDigests()[cell], heights->GetSyncedHeightMapDigests()[cell]);
	ASSERT_FALSE(Waiting().empty());
	CHeightListener listener;
	heights->UpdateDraw(false);
	EXPECT_EQ(heights->GetCornerHeightMap()[40 * 129 + 40], readMap->GetCornerHeightMapSynced()[40 * 129 + 40]);
}
