// The quad-tree manager as the game drives it: loading through Finalize, the
// root size and change blocks, requests with provisional and real waypoints,
// deletion and the dead-path passes, sharing chains, the re-search of dirty
// paths, raw checks, the path cache's records and the destruction report.
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Path/QTPFS/PathSystems.h"
#include "Sim/Path/QTPFS/QtpfsSearchUtil.h"
#include "Sim/Path/QTPFS/QtpfsWorldFixture.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/Log/LogCapture.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
using qtpfs_test::SquareCentre;
using namespace QTPFS;

// Looks for the part anywhere in the captured texts and stops at the first match, so prefixes or
// trailing values in a message do not matter. A false result can therefore be used to check that a
// message was not logged.
bool Logged(const CLogCapture& log, const std::string& part)
{
	for (const std::string& t : log.Texts()) {
		if (t.find(part) != std::string::npos)
			return true;
	}
	return false;
}

class QtpfsManagerTest : public CQtpfsWorldTest {
protected:
	// The units are destroyed before the base fixture is taken down, so their destructors run
	// while the base's set-up still stands. Left to the vector member, they would outlive TearDown
	// and go only with the fixture object.
	void TearDown() override
	{
		units.clear();
		CQtpfsWorldTest::TearDown();
	}

	/// The world, then a manager loaded as the game loads it.
	void Load(const qtpfs_test::SWorldSpec& spec, IPathManager::LoadTextSink loadTexts = nullptr)
	{
		// Some tests load more than once, so the previous manager goes first. Its destructor
		// reports the paths it still finds in the registry, and resetting the registry or
		// rebuilding the world beforehand would take that state away from under it.
		qtpfs_test::DropManager(manager);
		ResetRegistry();
		world.Build(spec);
		manager = std::make_unique<PathManager>(loadTexts);
		// The global pointer is set before Finalize so that code reaching the manager through it
		// during loading finds this one. It does not own the manager; the unique_ptr does, so the
		// pointer is valid only as long as that object lives.
		pathManager = manager.get();
		manager->Finalize();
		// Removal passes and refreshes are tied to absolute frame numbers. Expected frames such as
		// 16 or 46 in the tests below hold only when counting starts from 0 after each load.
		gs->frameNum = 0;
	}

	// The returned pointer stays valid while further units are added: the vector may move its
	// unique_ptrs when it grows, but the objects they hold stay where they are. The fixture keeps
	// ownership until TearDown.
	CSolidObject* Unit(const float3& pos, int team = 0)
	{
		auto u = std::make_unique<sim_world_test::CPlainSolidObject>();
		u->pos = pos;
		u->team = team;
		units.push_back(std::move(u));
		return units.back().get();
	}

	const MoveDef* Md(unsigned i = 0) const { return &moveDefHandler.moveDefs[i]; }

	// Asks for a synced path that is not searched at once, starting at the unit's own position.
	// The id comes back with a provisional path, and a test has to run Frame before it can expect
	// real waypoints.
	unsigned UnitPath(CSolidObject* u, const float3& goal, float radius = 8.0f)
	{
		return manager->RequestPath(u, Md(), u->pos, goal, radius, true, false);
	}

	void Frame()
	{
		// The number is raised before the update, so the manager works with the new frame. A
		// DeletePath called after Frame() thus sees the number of the update that has just
		// finished.
		++gs->frameNum;
		manager->Update();
	}

	// Dereferences without a check, so the id must belong to a live path. For an id that may be
	// gone, call GetPath and compare with null, as the unsynced case does after its deletion.
	IPath& Path(unsigned id) { return *GetPath(id); }
	// The tag's value is ignored and just its type picks the component, which lets callers write
	// Has(id, PathIsTemp{}) instead of spelling out a template argument.
	static bool Has(unsigned id, auto tag) { return registry.Has<decltype(tag)>(id); }

	std::vector<std::unique_ptr<CSolidObject>> units;
};

qtpfs_test::SWorldSpec WallWorld()
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(128, 128);
	// a wall across x = 60..63 with a gap at the bottom
	spec.structures = {SRectangle(60, 0, 64, 110)};
	// The wall covers rows 0 to 109 and leaves 18 rows, 110 to 127, free. A trip along row 10 has
	// to go round, while one along row 120 runs straight through the gap.
	return spec;
}

TEST_F(QtpfsManagerTest, LoadingPicksTheRootSizeAndSizesChangeBlocksByTheRootGrid)
{
	struct Case {
		int mapx;
		int mapy;
		int rootSize;
		int blocksX;
		int blocksZ;
		bool warned;
	};
	// Blocks are 16 squares wide and are counted over whole root nodes. 200 / 32 = 6.25 rounds up
	// to 7 roots, and 7 * 2 gives 14 blocks; 136 / 32 = 4.25 becomes 5 roots and 10 blocks. A side
	// of 1000 squares takes 32 roots and 64 blocks, one more than 1000 / 16 rounded up.
	const Case cases[] = {
	    {1024, 1024, 64, 64, 64, false},
	    {1000, 1024, 32, 64, 64, true},
	    // the last strip of a side that is not a multiple of 16 still has a block
	    {200, 136, 32, 14, 10, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.mapx) + "x" + std::to_string(c.mapy));
		// The capture has to exist before Load, because the messages checked are written during
		// loading. A new one per case keeps a warning from one map size from counting for the
		// next.
		CLogCapture log;
		Load(qtpfs_test::FlatWorld(c.mapx, c.mapy));
		EXPECT_EQ(manager->rootNodeSize, c.rootSize);
		EXPECT_EQ(manager->changeBlocksX, c.blocksX);
		EXPECT_EQ(manager->changeBlocksZ, c.blocksZ);
		EXPECT_EQ(Logged(log, "InitRootSize: Warning! Map width and height highest common factor is smaller than "
		                       "QTPFS is designed to handle."),
		          c.warned);
		EXPECT_TRUE(Logged(log, "[QTPFS] pfs-checksum: "));
		// The expected value is computed again from the finished layers instead of being a fixed
		// number, so a change to the node layout does not break the test, while a checksum taken
		// too early or over other data does.
		EXPECT_EQ(manager->GetPathCheckSum(), qtpfs_test::LayerChecksum(*manager));
		EXPECT_TRUE(manager->layersReady);
	}
}

TEST_F(QtpfsManagerTest, FinalizeReturnsAfterTheLastLoadMessageReachedTheSink)
{
	// the load screen's side: the texts arrive through the sink the manager was handed, in
	// order, none replacing another
	static std::vector<std::string> seen;
	// The vector is static, so the lambda can write to it without a capture. It keeps its contents
	// when the test is repeated in one process, hence the clearing before use.
	seen.clear();
	const uint32_t syncBefore = CSyncChecker::g_checksum;
	Load(qtpfs_test::FlatWorld(128, 128), [](const std::string& text, bool replaceLast) {
		// The flag is folded into the text, so one string comparison checks both: a message sent
		// as a replacement would carry the suffix and differ from the expected line.
		seen.push_back(text + (replaceLast ? " (replacing)" : ""));
		return true;
	});
	EXPECT_NE(CSyncChecker::g_checksum, syncBefore) << "the layers' checksum enters the sync checksum";
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0], "[PathManager::InitNodeLayersThreaded] using 1 threads for 1 node-layers");
	EXPECT_EQ(seen[1], "[PathManager::Load] Complete. Used 1 threads for 1 node-layers");
	// A joinable thread here would mean that Finalize came back with the loading thread still to
	// be joined. Destroying a joinable std::thread terminates the program.
	EXPECT_FALSE(pmLoadScreen.thread.joinable());
}

TEST_F(QtpfsManagerTest, MapChangesQueueBlocksOncePerLayerWithSignedHalfSizes)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(256, 256);
	// half size 2
	spec.moveDefs = {"{name = 'tank', footprintX = 3, footprintZ = 3}"};
	Load(spec);
	// A footprint of 3 becomes 2 * 3 - 1 = 5 squares, and half of that, rounded down, is 2. The
	// block lists below rest on this margin, so the test stops if it differs.
	ASSERT_EQ(Md()->xsizeh, 2);
	struct Case {
		SRectangle r;
		std::vector<int> blocks;
	};
	// The map has 16 blocks to a row, so a block's number is z * 16 + x. In the first case the
	// margin of 2 takes the far edge from 15 to 17, which reaches column 1 and row 1: blocks 0, 1,
	// 16 and 17. In the last, 250 - 2 = 248 lies in column 15 and the far side is cut at the map
	// edge, leaving 15 * 16 + 15 = 255.
	const Case cases[] = {
	    {SRectangle(0, 0, 15, 15), {0, 1, 16, 17}},
	    // x1 - half size is negative: block 0, not a wrapped one
	    {SRectangle(1, 1, 2, 2), {0}},
	    {SRectangle(250, 250, 256, 256), {255}},
	};
	for (const Case& c : cases) {
		manager->mapChangeTracks[0] = {};
		// The track was just replaced by an empty one, so its flags need one entry per block again
		// before a change is reported. Starting over in each case keeps blocks left from the
		// previous one out of the comparison.
		manager->mapChangeTracks[0].blockPending.assign(16 * 16, false);
		manager->TerrainChange(unsigned(c.r.x1), unsigned(c.r.y1), unsigned(c.r.x2), unsigned(c.r.y2), 0);
		// reported twice before the next frame: queued once
		manager->TerrainChange(unsigned(c.r.x1), unsigned(c.r.y1), unsigned(c.r.x2), unsigned(c.r.y2), 3);
		const std::deque<int>& q = manager->mapChangeTracks[0].blockQueue;
		EXPECT_EQ(std::vector<int>(q.begin(), q.end()), c.blocks);
	}
}

TEST_F(QtpfsManagerTest, ChangesBeforeLoadAreIgnoredAndThoseBeforeTheRefreshApplied)
{
	qtpfs_test::DropManager(manager);
	ResetRegistry();
	world.Build(qtpfs_test::FlatWorld(128, 128));
	manager = std::make_unique<PathManager>();
	pathManager = manager.get();
	manager->TerrainChange(0, 0, 16, 16, 0);
	EXPECT_TRUE(manager->mapChangeTracks.empty()) << "before Load nothing is queued";
	manager->Finalize();
	EXPECT_TRUE(manager->mapChangeTracks[0].blockQueue.empty());

	world.AddStructure(SRectangle(20, 20, 30, 30));
	manager->TerrainChange(20, 20, 30, 30, 3);
	EXPECT_FALSE(manager->mapChangeTracks[0].blockQueue.empty());
	// Taken after TerrainChange, so the difference found below comes from the refresh itself.
	// Reporting a change merely queues blocks; the layer keeps its old nodes until they are worked
	// off.
	const uint32_t before = qtpfs_test::LayerChecksum(*manager);
	manager->PostFinalizeRefresh();
	// The refresh empties the whole queue in one call, unlike ProcessMapChanges, which takes a
	// block or two at a time. Changes made between loading and the first frame are thus in the
	// layer at once.
	EXPECT_TRUE(manager->mapChangeTracks[0].blockQueue.empty());
	EXPECT_NE(qtpfs_test::LayerChecksum(*manager), before) << "the structure is in the layer after the refresh";
}

TEST_F(QtpfsManagerTest, QueuedBlocksAreWorkedOffWithinTheFrameBudget)
{
	Load(qtpfs_test::FlatWorld(256, 256));
	PathManager::MapChangeTrack& t = manager->mapChangeTracks[0];
	for (int b = 0; b < 200; ++b)
		t.QueueBlock(b);
	std::vector<std::size_t> left;
	for (int f = 0; f < 4; ++f) {
		manager->ProcessMapChanges();
		left.push_back(t.blockQueue.size());
	}
	// With more than 128 blocks waiting, a call takes two of them: 200, 198, 196 and so on.
	EXPECT_EQ(left, (std::vector<std::size_t>{198, 196, 194, 192}));
	// From 192 the loop needs 32 calls of two blocks to land exactly on 128. A different step size
	// could jump over that number, which the check after the loop would show.
	while (t.blockQueue.size() > 128)
		manager->ProcessMapChanges();
	EXPECT_EQ(t.blockQueue.size(), 128u);
	manager->ProcessMapChanges();
	EXPECT_EQ(t.blockQueue.size(), 127u) << "one a frame from 128 down";
}

TEST_F(QtpfsManagerTest, ProvisionalWaypointsPointEightElmosTowardsTheGoal)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	struct Case {
		float3 goal;
		float3 pos;
		float x;
		float z;
	};
	// In the first case the goal is 50 away, so the step is 8 / 50 = 0.16 of the offset, about 4.8
	// and 6.4. In the second the height makes the length sqrt(12500), about 111.8, and the step
	// shrinks to about 2.147 and 2.862 although x and z are the same.
	const Case cases[] = {
	    {{30, 0, 40}, {0, 0, 0}, std::bit_cast<float>(0x40999971u), std::bit_cast<float>(0x40cccc97u)},
	    // the three-dimensional length scales only x and z
	    {{30, 100, 40}, {0, 0, 0}, 2.14662361f, 2.86216497f},
	    // on the goal: the caller's own position
	    {{30, 0, 40}, {30, 0, 40}, 30.0f, 40.0f},
	};
	for (const Case& c : cases) {
		CSolidObject* u = Unit(c.pos);
		const unsigned id = manager->RequestPath(u, Md(), c.pos, c.goal, 8.0f, true, false);
		ASSERT_NE(id, 0u);
		// the goal keeps its height until a result is in
		Path(id).points.back() = c.goal;
		const float3 w = manager->NextWayPoint(u, id, 0, c.pos, 0.0f, true);
		// The bits are compared instead of the values, so a reordered or more exact calculation
		// fails even when it differs in the last place. In a synced simulation such a difference
		// is enough to make clients drift apart.
		EXPECT_EQ(std::bit_cast<uint32_t>(w.x), std::bit_cast<uint32_t>(c.x)) << w.x;
		EXPECT_EQ(w.y, -1.0f);
		EXPECT_EQ(std::bit_cast<uint32_t>(w.z), std::bit_cast<uint32_t>(c.z)) << w.z;
	}

	// a goal height whose square is past the float range: the step is almost straight
	// down, so the point stays by the caller
	for (const float height : {-3e38f, 3.4e38f}) {
		const float3 pos{30, 0, 40};
		CSolidObject* u = Unit(pos);
		const unsigned id = manager->RequestPath(u, Md(), pos, {0, height, 0}, 8.0f, true, false);
		ASSERT_NE(id, 0u);
		Path(id).points.back() = float3(0, height, 0);
		const float3 w = manager->NextWayPoint(u, id, 0, pos, 0.0f, true);
		// EXPECT_NEAR fails on NaN too, which is what dividing infinity by infinity would leave in
		// x and z. An infinite length on its own is harmless, as it scales the offset down to 0.
		EXPECT_NEAR(w.x, 30.0f, 1e-3f) << height;
		EXPECT_NEAR(w.z, 40.0f, 1e-3f) << height;
		EXPECT_EQ(w.y, -1.0f);
	}
}

TEST_F(QtpfsManagerTest, FirstQueryLocatesTheCallerAndLaterOnesStepOn)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	CSolidObject* u = Unit({0, 0, 0});
	const unsigned id = UnitPath(u, {500, 0, 0});
	// Without the mark the query walks the stored points. With it, the manager would answer with a
	// provisional point towards the goal and the point lists below would not be used.
	registry.Remove<PathIsTemp>(id);
	IPath& p = Path(id);
	struct Case {
		std::vector<float3> points;
		float3 pos;
		/// points handed out by successive queries
		std::vector<float> xs;
		std::vector<unsigned> storedIndex;
	};
	const Case cases[] = {
	    // between points 0 and 1, far from both
	    {{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {50, 0, 0}, {100, 200, 200}, {1, 2, 2}},
	    // within 9.53 of point 1 only
	    {{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {91, 0, 0}, {200, 200}, {2, 2}},
	    // within 9.53 of point 0
	    {{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {9, 0, 0}, {100, 200}, {1, 2}},
	    // beyond the path and not between any two points: point 1
	    {{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {-50, 0, 0}, {100}, {1}},
	};
	for (const Case& c : cases) {
		p.points = c.points;
		// Index 0 makes the next query a first one, which locates the caller on the path. The
		// following queries pass the same position, so the advance comes from the stored index
		// alone: in the first case it goes 1, 2 and then stays on 2, the last point.
		p.nextPointIndex = 0;
		for (std::size_t k = 0; k < c.xs.size(); ++k) {
			const float3 w = manager->NextWayPoint(u, id, 0, c.pos, 0.0f, true);
			EXPECT_EQ(w.x, c.xs[k]) << "query " << k;
			EXPECT_EQ(p.nextPointIndex, c.storedIndex[k]) << "query " << k;
		}
	}
	// one point: always that point, nothing stored
	p.points = {{70, 0, 70}};
	p.nextPointIndex = 0;
	for (int k = 0; k < 3; ++k)
		EXPECT_EQ(manager->NextWayPoint(u, id, 0, {0, 0, 0}, 0.0f, true), float3(70, 0, 70));
	EXPECT_EQ(p.nextPointIndex, 0u);
	// the other synced flag is refused
	EXPECT_EQ(manager->NextWayPoint(u, id, 0, {0, 0, 0}, 0.0f, false), float3(-1, -0.0f, -1));
}

TEST_F(QtpfsManagerTest, PassingTheRepathTriggerRequestsOneSearch)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	CSolidObject* u = Unit({4, 0, 4});
	const unsigned id = UnitPath(u, {500, 0, 500});
	Frame();
	Frame();
	ASSERT_FALSE(Has(id, PathIsTemp{}));
	IPath& p = Path(id);
	// The search result is replaced by a known list of four points. An open map gives a straight
	// path of two, too short to have a trigger point ahead of the owner.
	p.points = {{4, 0, 4}, {100, 0, 100}, {200, 0, 200}, {300, 0, 300}};
	p.nextPointIndex = 1;
	// With the trigger at 3, the first query moves the index from 1 to 2, and 2 > 3 - 1 is false.
	// The second moves it to 3, and 3 > 2 asks for the new search.
	p.repathTriggerIndex = 3;
	manager->NextWayPoint(u, id, 0, {100, 0, 100}, 0.0f, true);
	EXPECT_FALSE(registry.TryGet<PathRequeueSearch>(id)->value) << "index 2 is not past trigger - 1";
	manager->NextWayPoint(u, id, 0, {200, 0, 200}, 0.0f, true);
	EXPECT_TRUE(registry.TryGet<PathRequeueSearch>(id)->value);
	Frame();
	EXPECT_FALSE(registry.TryGet<PathRequeueSearch>(id)->value);
	// The search may already have finished within this frame, since a straight line is open here.
	// Either the mark of a pending update or the raised counter therefore shows that the request
	// was taken up.
	EXPECT_TRUE(Has(id, PathUpdatedCounterIncrease{}) || Path(id).numPathUpdates == 1);
}

TEST_F(QtpfsManagerTest, RequestsWithNonFiniteInputAreRefused)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		float3 start;
		float3 goal;
		float radius;
	};
	// Heights count as well: the second case is finite in x and z and is still refused. The values
	// are used with and without an owner, so both the immediate and the deferred way have to turn
	// them down.
	const Case cases[] = {
	    {{nan, 0, 10}, {100, 0, 100}, 8},
	    {{10, 0, 10}, {100, inf, 100}, 8},
	    {{10, 0, 10}, {-inf, 0, 100}, 8},
	    {{10, 0, 10}, {100, 0, 100}, nan},
	    {{10, 0, 10}, {100, 0, 100}, inf},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(manager->RequestPath(nullptr, Md(), c.start, c.goal, c.radius, true, true), 0u);
		EXPECT_EQ(manager->RequestPath(Unit(c.start), Md(), c.start, c.goal, c.radius, true, false), 0u);
	}
	// huge but finite is clamped into the map
	const unsigned id = manager->RequestPath(nullptr, Md(), {-1e30f, 0, 1e30f}, {1e30f, 0, -1e30f}, 1e30f, true, true);
	ASSERT_NE(id, 0u);
	manager->DeletePath(id, true);
}

TEST_F(QtpfsManagerTest, ImmediateAndUnsyncedRequestsAreSearchedAtOnce)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	const unsigned synced = manager->RequestPath(nullptr, Md(), SquareCentre(2, 2), SquareCentre(100, 90), 8, true, true);
	ASSERT_NE(synced, 0u);
	EXPECT_FALSE(IsUnsyncedId(synced));
	EXPECT_FALSE(registry.Has<PathIsTemp>(synced));
	EXPECT_FALSE(registry.Has<PathSearchRef>(synced));
	EXPECT_GE(GetPath(synced)->points.size(), 2u);

	// The whole slot table is copied, so an id that was taken and given back would show as well as
	// one still in use. Unsynced requests differ between clients, and if they moved synced ids,
	// the clients would hand out different ones.
	const std::vector<ecs::Entity> slotsBefore = registry.Slots();
	const unsigned unsynced =
	    manager->RequestPath(nullptr, Md(), SquareCentre(2, 2), SquareCentre(100, 90), 8, false, false);
	ASSERT_NE(unsynced, 0u);
	EXPECT_TRUE(IsUnsyncedId(unsynced));
	EXPECT_EQ(registry.Slots(), slotsBefore) << "an unsynced path moves no synced id";
	EXPECT_NE(manager->NextWayPoint(nullptr, unsynced, 0, SquareCentre(2, 2), 0, false).x, -1.0f);
	std::vector<float3> pts;
	std::vector<int> starts;
	manager->GetPathWayPoints(unsynced, pts, starts);
	EXPECT_EQ(pts, GetPath(unsynced)->points);
	EXPECT_EQ(starts, (std::vector<int>{0, 0, 0}));
	manager->DeletePath(unsynced, false);
	EXPECT_EQ(GetPath(unsynced), nullptr);
	EXPECT_EQ(registry.Slots(), slotsBefore);

	// a goal inside a closed area: no path, the id is 0 and nothing is left
	qtpfs_test::SWorldSpec boxed = qtpfs_test::FlatWorld(128, 128);
	// Four walls, each 4 squares thick, enclose a room from 44 to 75 on both axes. The trip starts
	// at (60, 60) inside it and aims at (5, 5) outside, so the two cannot be connected.
	boxed.structures = {SRectangle(40, 40, 80, 44), SRectangle(40, 76, 80, 80), SRectangle(40, 44, 44, 76),
	                    SRectangle(76, 44, 80, 76)};
	Load(boxed);
	const std::size_t live = registry.Assure<ExternallyManagedSyncedIPath>().Size();
	const unsigned none = manager->RequestPath(nullptr, Md(), SquareCentre(60, 60), SquareCentre(5, 5), 8, true, true);
	// Two outcomes are accepted: id 0, in which case the number of stored paths must be as before
	// the request, or a path that admits it does not reach the goal.
	if (none == 0)
		EXPECT_EQ(registry.Assure<ExternallyManagedSyncedIPath>().Size(), live);
	else
		EXPECT_FALSE(GetPath(none)->haveFullPath);
}

TEST_F(QtpfsManagerTest, DeletedPathsGoInTheRemovalPassAfterTheirFrame)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	struct Case {
		int deleteFrame;
		bool beforeUpdate;
		bool shared;
		int expectedDeleteFrame;
		int goneAt;
	};
	// The passes that matter here fall on frames 16, 31 and 46, and a path goes in the first one
	// later than its delete frame. Deleted in frame 16 before the update, it is not yet past 16
	// and waits for 31. A shared path gets 30 frames more: 10 + 30 = 40, so it goes at 46.
	const Case cases[] = {
	    {10, false, false, 10, 16},
	    {16, true, false, 16, 31},
	    {10, false, true, 40, 46},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.deleteFrame);
		Load(qtpfs_test::FlatWorld(128, 128));
		CSolidObject* u = Unit(SquareCentre(3, 3));
		const unsigned id = UnitPath(u, SquareCentre(100, 100));
		for (int f = 1; f < c.deleteFrame; ++f) {
			gs->frameNum = f;
			manager->Update();
		}
		ASSERT_FALSE(registry.Has<PathSearchRef>(id));
		// A chain entry whose two links name the path itself is a ring of one member, which is
		// enough for the path to count as shared. Removing the component gives the plain case
		// whatever the search did with sharing.
		if (c.shared)
			registry.EmplaceOrReplace<SharedPathChain>(id, SharedPathChain{id, id});
		else
			registry.Remove<SharedPathChain>(id);
		gs->frameNum = c.deleteFrame;
		if (c.beforeUpdate) {
			manager->DeletePath(id, false);
			manager->Update();
		} else {
			manager->Update();
			manager->DeletePath(id, false);
		}
		EXPECT_EQ(registry.TryGet<PathDelayedDelete>(id)->deleteFrame, c.expectedDeleteFrame);
		manager->DeletePath(id, true);
		EXPECT_EQ(registry.TryGet<PathDelayedDelete>(id)->deleteFrame, c.expectedDeleteFrame) << "once only";
		EXPECT_EQ(GetPath(id)->owner, nullptr) << "no owner once deleted";
		int gone = -1;
		// Looks for the first frame in which the id is no longer valid. If the path outlives frame
		// 60, gone stays -1 and the comparison fails instead of the loop running on.
		for (int f = c.deleteFrame + 1; f <= 60 && gone < 0; ++f) {
			gs->frameNum = f;
			manager->Update();
			if (!registry.Valid(id))
				gone = f;
		}
		EXPECT_EQ(gone, c.goneAt);
	}
}

TEST_F(QtpfsManagerTest, ChainRemovalMovesTheHeadAndErasesTheLastMember)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	std::vector<unsigned> ids;
	for (int i = 0; i < 3; ++i) {
		CSolidObject* u = Unit(SquareCentre(3, 3));
		ids.push_back(manager->QueueSearch(u, Md(), u->pos, SquareCentre(100, 100), 8, true, false, false));
	}
	manager->ReadyQueuedSearches();
	const IPath& p0 = Path(ids[0]);
	ASSERT_FALSE(p0.hash.IsNone());
	// Copied before the removals, so the look-ups below do not depend on what leaving the chain
	// does to the first path's own hash.
	const auto key = std::make_pair(p0.hash.key, p0.hash.pathType);
	ASSERT_EQ(manager->sharedPaths.at(key), ids[0]);
	for (unsigned id : ids)
		EXPECT_EQ(registry.TryGet<PathSearch>(registry.TryGet<PathSearchRef>(id)->value)->sharedChainHead, ids[0]);
	// The chain is a ring listed in sharedPaths by its head. Taking out the head passes that place
	// to the next member, and the two left over then name each other as both next and previous.
	manager->RemovePathFromShared(ids[0]);
	EXPECT_EQ(manager->sharedPaths.at(key), ids[1]);
	EXPECT_EQ(registry.TryGet<SharedPathChain>(ids[1])->next, ids[2]);
	EXPECT_EQ(registry.TryGet<SharedPathChain>(ids[1])->prev, ids[2]);
	manager->RemovePathFromShared(ids[2]);
	// One member is left and links to itself. Removing it as well must drop the map entry, or a
	// later path with the same key would be chained to one that has left.
	EXPECT_EQ(registry.TryGet<SharedPathChain>(ids[1])->next, ids[1]);
	manager->RemovePathFromShared(ids[1]);
	EXPECT_EQ(manager->sharedPaths.count(key), 0u);
	EXPECT_FALSE(registry.Has<SharedPathChain>(ids[1]));
}

TEST_F(QtpfsManagerTest, TwoUnitsOnOneTripShareOneSearch)
{
	Load(WallWorld());
	CSolidObject* a = Unit(SquareCentre(10, 10));
	CSolidObject* b = Unit(SquareCentre(10, 10));
	const unsigned pa = UnitPath(a, SquareCentre(110, 10));
	const unsigned pb = UnitPath(b, SquareCentre(110, 10));
	// raw checks fail at the wall; node searches go to the background
	Frame();
	ASSERT_TRUE(registry.Has<PathSearchRef>(pa));
	Frame();
	// one searched, the other waited and is searched again
	Frame();
	Frame();
	ASSERT_FALSE(registry.Has<PathIsTemp>(pa));
	ASSERT_FALSE(registry.Has<PathIsTemp>(pb));
	// Both trips have the same start and goal, so they hash alike and one unit's search can serve
	// the other. Equal counts of points and nodes show that the second did not end with a partial
	// or provisional path.
	EXPECT_EQ(Path(pa).points.size(), Path(pb).points.size());
	EXPECT_EQ(Path(pa).nodes.size(), Path(pb).nodes.size());
	EXPECT_GT(Path(pa).points.size(), 2u) << "round the wall";
	EXPECT_TRUE(Path(pa).haveFullPath);
	EXPECT_EQ(Path(pb).points.back(), Path(pa).points.back());
}

TEST_F(QtpfsManagerTest, FailedRawChecksBecomeNodeSearchesInTheSameUpdate)
{
	Load(WallWorld());
	CSolidObject* u = Unit(SquareCentre(10, 10));
	const unsigned id = UnitPath(u, SquareCentre(110, 10));
	Frame();
	ASSERT_TRUE(registry.Has<PathSearchRef>(id));
	// The search lives on an entity of its own and the path only refers to it, so getting from a
	// path to its search takes two look-ups: first the reference, then the search component.
	const PathSearch* s = registry.TryGet<PathSearch>(registry.TryGet<PathSearchRef>(id)->value);
	ASSERT_NE(s, nullptr);
	EXPECT_FALSE(s->rawPathCheck);
	EXPECT_TRUE(s->allowPathSharing);
	EXPECT_TRUE(registry.Has<ProcessPath>(registry.TryGet<PathSearchRef>(id)->value));
	EXPECT_TRUE(registry.Has<PathIsTemp>(id)) << "the result is applied at the next update";

	// an open line is final at the end of the update
	CSolidObject* v = Unit(SquareCentre(10, 120));
	const unsigned open = UnitPath(v, SquareCentre(110, 120));
	Frame();
	EXPECT_FALSE(registry.Has<PathIsTemp>(open));
	EXPECT_TRUE(Path(open).isRawPath);
	EXPECT_EQ(Path(open).points.size(), 2u);
}

TEST_F(QtpfsManagerTest, ResultsAreAppliedLastGroupMemberFirst)
{
	Load(WallWorld());
	// The two trips differ in start and goal on purpose. With equal ones they would share a chain,
	// and one would wait for the other instead of both being in the group.
	const unsigned a = UnitPath(Unit(SquareCentre(10, 10)), SquareCentre(110, 10));
	const unsigned b = UnitPath(Unit(SquareCentre(10, 30)), SquareCentre(110, 40));
	Frame();
	auto& group = registry.Group<PathSearch, ProcessPath>();
	ASSERT_EQ(group.Size(), 2u);
	// Both entities are noted before the update, because applying the results empties the group
	// and its positions can no longer be read.
	const ecs::Entity first = group.At(0);
	const ecs::Entity second = group.At(1);
	SyncUpdatedPathsSystem::Update();
	EXPECT_EQ(group.Size(), 0u);
	EXPECT_FALSE(registry.Has<PathIsTemp>(a));
	EXPECT_FALSE(registry.Has<PathIsTemp>(b));
	// the member at position 0 was destroyed last, so its slot is the first to be reused
	EXPECT_EQ(ecs::entity::Index(registry.Create()), ecs::entity::Index(first));
	// Just the slot index is compared. Destroyed slots are reused last in, first out, so the order
	// in which indices come back is the reverse of the order of destruction.
	EXPECT_EQ(ecs::entity::Index(registry.Create()), ecs::entity::Index(second));
}

TEST_F(QtpfsManagerTest, NoRouteKeepsTheOldWaypointsAndLeavesTheChains)
{
	qtpfs_test::SWorldSpec spec = qtpfs_test::FlatWorld(128, 128);
	Load(spec);
	CSolidObject* u = Unit(SquareCentre(60, 60));
	const unsigned id = UnitPath(u, SquareCentre(100, 100));
	Frame();
	Frame();
	ASSERT_FALSE(registry.Has<PathIsTemp>(id));
	IPath& p = Path(id);
	p.points = {SquareCentre(60, 60), SquareCentre(70, 70), SquareCentre(80, 80), SquareCentre(100, 100)};
	p.nextPointIndex = 3;
	registry.EmplaceOrReplace<SharedPathChain>(id, SharedPathChain{id, id});

	// a search with no result at all (no flag to retry)
	const ecs::Entity s = registry.Create();
	PathSearch& search = registry.Emplace<PathSearch>(s);
	search.pathId = int(id);
	registry.EmplaceOrReplace<PathSearchRef>(id, PathSearchRef{s});
	// Assigns just the IPath part of the component, giving the search's working path the same
	// state as the live one. FinishPathSearch then finds the two side by side, as it would after a
	// real search.
	static_cast<IPath&>(*registry.TryGet<SearchModeIPath>(id)) = p;
	FinishPathSearch(*manager, search);
	EXPECT_EQ(Path(id).points.size(), 4u);
	EXPECT_FALSE(Path(id).boundingBoxFromNodes);
	// With the next point at 3, the box starts at max(3, 2) - 2 = 1, which is the point at square
	// 70. Point 0 lies behind the owner and no longer widens the box, so changes there stop
	// concerning this path.
	EXPECT_EQ(Path(id).boundingBoxMins.x, SquareCentre(70, 70).x) << "from max(next, 2) - 2 on";
	EXPECT_EQ(Path(id).boundingBoxMaxs.x, SquareCentre(100, 100).x);
	EXPECT_FALSE(registry.Has<SharedPathChain>(id));
	EXPECT_FALSE(registry.Has<PathSearchRef>(id));
	registry.Destroy(s);
}

TEST_F(QtpfsManagerTest, DirtyPathsAreReSearchedSpreadOverThirtyFrames)
{
	Load(qtpfs_test::FlatWorld(256, 256));
	std::vector<unsigned> ids;
	for (int i = 0; i < 31; ++i) {
		CSolidObject* u = Unit(SquareCentre(4 + i * 2, 10));
		ids.push_back(UnitPath(u, SquareCentre(4 + i * 2, 200)));
	}
	Frame();
	Frame();
	for (unsigned id : ids)
		ASSERT_FALSE(registry.Has<PathIsTemp>(id));
	// a change that touches every path's next stretch
	for (unsigned id : ids)
		manager->pathCache.dirtyPaths[0].push_back({int(id), 0, 0, true});
	Frame();
	EXPECT_EQ(registry.Assure<PathIsDirty>().Size(), 31u);
	EXPECT_EQ(manager->refreshDirtyPathRateFrame, gs->frameNum + 30);
	// Stops one frame short of the refresh, so that the first Frame of the loop below is the one
	// that hands out the work.
	while (gs->frameNum + 1 < manager->refreshDirtyPathRateFrame)
		Frame();
	std::vector<std::size_t> requeued;
	std::size_t waiting = 0;
	for (int f = 0; f < 31; ++f) {
		Frame();
		const std::size_t now = registry.Assure<PathIsToBeUpdated>().Size();
		requeued.push_back(f == 0 ? 31 - now : waiting - now);
		waiting = now;
		if (f == 0) {
			EXPECT_EQ(manager->GetNumQueuedUpdates() & 0xFFFFFFFF, 1);
			EXPECT_EQ(manager->GetNumQueuedUpdates() >> 32, 0);
		}
	}
	// 31 paths over 30 frames do not divide evenly: the first frame takes 2 and the other 29 take
	// 1 each, 31 in all. The 0 added at the end checks that nothing is left for another frame.
	std::vector<std::size_t> expected(30, 1);
	expected[0] = 2;
	expected.push_back(0);
	EXPECT_EQ(requeued, expected);
}

TEST_F(QtpfsManagerTest, DirtyRecordForADeletedPathDestroysItAtOnce)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	CSolidObject* u = Unit(SquareCentre(4, 4));
	const unsigned id = UnitPath(u, SquareCentre(100, 100));
	Frame();
	Frame();
	// Being in a chain puts the removal off by 30 frames, as checked below. That leaves a deleted
	// path that still exists when the building reaches it.
	registry.EmplaceOrReplace<SharedPathChain>(id, SharedPathChain{id, id});
	manager->DeletePath(id, false);
	ASSERT_EQ(registry.TryGet<PathDelayedDelete>(id)->deleteFrame, gs->frameNum + 30);
	// a building across the path's first stretch
	world.AddStructure(SRectangle(20, 20, 30, 30));
	manager->TerrainChange(20, 20, 30, 30, 3);
	// The delete frame is still 29 frames away, so the ordinary removal pass cannot be what
	// destroys the path here. The dirty record does it, as a deleted path needs no new search.
	Frame();
	EXPECT_FALSE(registry.Valid(id));
}

TEST_F(QtpfsManagerTest, DirtyAndPastItsTriggerGetsOneSearch)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	CSolidObject* u = Unit(SquareCentre(4, 4));
	const unsigned id = UnitPath(u, SquareCentre(100, 100));
	Frame();
	Frame();
	registry.TryGet<PathRequeueSearch>(id)->value = true;
	const std::size_t before = registry.Assure<PathSearch>().Size();
	// The path now has two reasons for a new search at once. The dirty pass will look after it, so
	// the requeue must leave it alone, or it would be searched twice.
	registry.Emplace<PathIsDirty>(id);
	Frame();
	EXPECT_EQ(registry.Assure<PathSearch>().Size(), before) << "the requeue leaves dirty paths alone";
	registry.Remove<PathIsDirty>(id);
	registry.TryGet<PathRequeueSearch>(id)->value = true;
	manager->RequeueSearch(Path(id), true, false, true);
	const ecs::Entity s = registry.TryGet<PathSearchRef>(id)->value;
	RequeuePathsSystem::Update();
	EXPECT_EQ(registry.TryGet<PathSearchRef>(id)->value, s) << "a pending search makes the requeue a no-op";
	EXPECT_TRUE(registry.Has<PathUpdatedCounterIncrease>(id));
}

TEST_F(QtpfsManagerTest, PathCacheMarksWhatTheChangeTouches)
{
	Load(qtpfs_test::FlatWorld(256, 256));
	const NodeLayer& layer = Layer();
	// a straight run of 16-square nodes along z = 0..16
	IPath p;
	p.pathId = 7;
	p.boundingBoxFromNodes = true;
	for (int i = 0; i < 12; ++i) {
		IPath::PathNodeData n;
		n.xmin = i * 16;
		n.xmax = i * 16 + 16;
		n.zmin = 0;
		n.zmax = 16;
		// A default search serves as a helper to number the nodes by position. The numbers have to
		// match those of the layer, because CheckPath compares the path's nodes with what the
		// layer holds now.
		const PathSearch helper;
		const INode* root = layer.GetRootAt(n.xmin, 0);
		n.nodeNumber = helper.GenerateVirtualNodeNumber(*root, 16, n.xmin, 0);
		n.pathPointIndex = i;
		p.nodes.push_back(n);
		p.points.push_back(SquareCentre(i * 16 + 8, 8));
	}
	p.boundingBoxMins = float3(0, 0, 0);
	p.boundingBoxMaxs = float3(12 * 128, 0, 128);
	struct Case {
		const char* what;
		unsigned next;
		SRectangle area;
		bool recorded;
		unsigned trigger;
		bool dirty;
	};
	// Node i covers squares 16 * i to 16 * i + 16. Squares 16 to 32 are node 1, well behind
	// waypoint 6; 80 to 96 are node 5, the stretch being walked, so the path is dirty at once; 160
	// to 176 are node 10, where a trigger at 11 lets the owner walk on for now.
	const Case cases[] = {
	    // only the repair point is kept
	    {"behind the owner", 6, SRectangle(16, 0, 32, 16), true, 0, false},
	    {"at the next waypoint", 6, SRectangle(80, 0, 96, 16), true, 0, true},
	    {"far ahead", 2, SRectangle(160, 0, 176, 16), true, 11, false},
	    {"beside the path", 2, SRectangle(160, 64, 176, 80), false, 0, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		p.nextPointIndex = c.next;
		PathCache::DirtyPathDetail d;
		EXPECT_EQ(PathCache::CheckPath(p, c.area, layer, d), c.recorded);
		if (c.recorded) {
			EXPECT_EQ(d.repathTriggerIndex, c.trigger);
			EXPECT_EQ(d.markDirty, c.dirty);
			EXPECT_GE(d.repairPointIndex, c.next - 2);
		}
	}
	// goal-side entries of a partial path still give a record
	IPath partial = p;
	partial.nodes.resize(4);
	IPath::PathNodeData off = p.nodes[9];
	off.offPathNode = true;
	partial.nodes.push_back(off);
	partial.nextPointIndex = 2;
	PathCache::DirtyPathDetail d;
	// The area is exactly that of node 9, which is in the list as an entry off the path. A change
	// there may open the way to the goal, so it is recorded, but the owner's own stretch is
	// untouched and the path is not dirty.
	EXPECT_TRUE(PathCache::CheckPath(partial, SRectangle(144, 0, 160, 16), layer, d));
	EXPECT_FALSE(d.markDirty);
}

TEST_F(QtpfsManagerTest, OwnerlessAndTemporaryPathsAreNeverMarked)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	CSolidObject* u = Unit(SquareCentre(4, 4));
	const unsigned temp = UnitPath(u, SquareCentre(100, 4));
	const unsigned immediate = manager->RequestPath(nullptr, Md(), SquareCentre(4, 8), SquareCentre(100, 8), 8, true, true);
	ASSERT_NE(immediate, 0u);
	manager->pathCache.dirtyPaths[0].clear();
	// Both paths start inside this area, so it is not a lack of overlap that leaves the list
	// empty. One is still waiting for its result and the other has no owner to follow it.
	EXPECT_TRUE(manager->pathCache.MarkDeadPaths(SRectangle(0, 0, 64, 64), Layer()));
	EXPECT_TRUE(manager->pathCache.dirtyPaths[0].empty());
	(void)temp;
}

TEST_F(QtpfsManagerTest, DestructionReportsWhatWasLeftAndEmptiesTheRegistry)
{
	Load(qtpfs_test::FlatWorld(128, 128));
	CSolidObject* u = Unit(SquareCentre(4, 4));
	const unsigned kept = UnitPath(u, SquareCentre(100, 100));
	Frame();
	const unsigned deleted = UnitPath(Unit(SquareCentre(8, 8)), SquareCentre(90, 90));
	manager->DeletePath(deleted, false);
	// Starts capturing just before the manager goes, so the lines found come from its destruction
	// and not from the requests above.
	CLogCapture log;
	qtpfs_test::DropManager(manager);
	char line[64];
	std::snprintf(line, sizeof(line), "operator(): IPath %x still active!", kept);
	EXPECT_TRUE(Logged(log, line));
	EXPECT_TRUE(Logged(log, "~PathManager: 0 entities still active!"));
	// The empty table is tested first, so Valid is not asked about an id when there are no slots
	// at all.
	EXPECT_TRUE(registry.Slots().empty() || !registry.Valid(kept));
}
} // namespace
