#include "Sim/Path/HierarchicalManagerFixture.h"

#include "Sim/ClientLink.h"
#include "Sim/Path/HAPFS/PathCache.h"
#include "Sim/Path/HAPFS/PathEstimator.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/World/GlobalSynced.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
using HAPFS::CPathManager;

bool IsTemporary(const float3& w)
{
	return w.y == -1.0f;
}
bool IsNoPath(const float3& w)
{
	return w.x == -1.0f && w.z == -1.0f && w.y == 0.0f && std::signbit(w.y);
}
} // namespace

TEST_F(CHierarchicalManagerTest, IsTheFinderOfTypeZero)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"}, false);
	pathManager = &nullPathManager;
	IPathManager* created = IPathManager::GetInstance(0);
	ASSERT_NE(created, &nullPathManager);
	EXPECT_EQ(created->GetPathFinderType(), 0);
	EXPECT_NE(dynamic_cast<CPathManager*>(created), nullptr);
	EXPECT_TRUE(created->AllowDirectionalPathing());
	IPathManager::FreeInstance(created);
	EXPECT_EQ(pathManager, &nullPathManager);
}

// The load screen's side of the estimators' texts: each estimator's cache created,
// its progress and its file written, in order, later texts of a step replacing the last.
TEST_F(CHierarchicalManagerTest, TheEstimatorsTextsReachTheLoadScreenInOrder)
{
	static std::vector<std::pair<std::string, bool>> seen;
	seen.clear();
	StartManager(OpenWorld(), {"{name = 'tank'}"}, true, [](const std::string& text, bool replaceLast) {
		seen.emplace_back(text, replaceLast);
		return true;
	});

	// each estimator (the fine and the coarse one): created, its costs precached, its file
	// written; a step's later texts take the place of its first
	std::vector<std::string> lines;
	for (const auto& [text, replaceLast] : seen) {
		SCOPED_TRACE(text);
		const bool starts = text.find("] creating PE") != std::string::npos;
		EXPECT_EQ(replaceLast, !starts && text.find("] precached 0 of") == std::string::npos);
		if (starts)
			lines.push_back(text);
		else if (text.find("] written PE") != std::string::npos)
			lines.push_back(text);
	}
	ASSERT_EQ(lines.size(), 4u);
	for (int e = 0; e < 2; ++e) {
		EXPECT_NE(lines[2 * e].find("[InitEstimator] creating PE"), std::string::npos) << lines[2 * e];
		EXPECT_NE(lines[2 * e + 1].find("[InitEstimator] written PE"), std::string::npos) << lines[2 * e + 1];
	}
	EXPECT_EQ(seen.back().first, lines.back());
}

// The server's side: each estimator's checksum line, and its progress packed as the block
// size, the block index from bit 8 on and bit 0 set for the cost pass, through the link
// the builder handed, on whichever thread computes it.
TEST_F(CHierarchicalManagerTest, TheEstimatorsTellTheServerTheirProgressAndChecksumsThroughTheLink)
{
	static std::mutex heard;
	static std::vector<std::string> logLines;
	static std::vector<unsigned> progress;
	logLines.clear();
	progress.clear();
	SClientLink link;
	link.sendLogMessage = [](uint8_t level, const char* text) {
		const std::lock_guard<std::mutex> lock(heard);
		logLines.push_back(std::to_string(level) + " " + text);
	};
	link.sendLoadProgress = [](float packed) {
		const std::lock_guard<std::mutex> lock(heard);
		progress.push_back(static_cast<unsigned>(packed));
	};
	StartManager(OpenWorld(), {"{name = 'tank'}"}, true, nullptr, &link);

	ASSERT_EQ(logLines.size(), 2u) << "one checksum line per estimator";
	for (const std::string& line : logLines)
		EXPECT_EQ(line.rfind("30 [PE::CalcChecksum][BLK_SIZE=", 0), 0u) << line;
	EXPECT_NE(logLines[0].find("BLK_SIZE=16]"), std::string::npos) << logLines[0];
	EXPECT_NE(logLines[1].find("BLK_SIZE=32]"), std::string::npos) << logLines[1];
	ASSERT_FALSE(progress.empty());
	bool offsets = false, costs = false;
	for (const unsigned p : progress) {
		const unsigned blockSize = p & 0xfe;
		EXPECT_TRUE(blockSize == 16 || blockSize == 32) << p;
		((p & 1) != 0 ? costs : offsets) = true;
	}
	EXPECT_TRUE(offsets && costs) << "both passes report";
}

TEST_F(CHierarchicalManagerTest, BeforeFinalizeNothingIsAnswered)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"}, false);
	CSolidObject* unit = MakeOwner(SquarePos(10, 10));
	EXPECT_EQ(manager->RequestPath(unit, unit->moveDef, unit->pos, SquarePos(40, 10), 16, true, false), 0u);
	EXPECT_EQ(manager->RequestPath(nullptr, unit->moveDef, unit->pos, SquarePos(40, 10), 16, false, true), 0u);
	EXPECT_TRUE(IsNoPath(manager->NextWayPoint(unit, 1, 0, unit->pos, 10, true)));
	EXPECT_FALSE(manager->SetNodeExtraCost(1, 1, 5.0f, true));
	EXPECT_EQ(manager->GetNumQueuedBlockUpdates(), int2(0, 0));
	EXPECT_EQ(manager->GetNodeExtraCosts(true), nullptr);
}

TEST_F(CHierarchicalManagerTest, QueuedRequestsAnswerAtOnceAndAreSearchedInTheUpdate)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	CSolidObject* unit = MakeOwner(SquarePos(10, 10));
	const MoveDef* md = unit->moveDef;

	const unsigned first = manager->RequestPath(unit, md, unit->pos, SquarePos(100, 10), 16, true, false);
	EXPECT_EQ(first, 1u);
	// a second request of the owner within the frame takes over the first one's id
	const unsigned second = manager->RequestPath(unit, md, unit->pos, SquarePos(10, 100), 16, true, false);
	EXPECT_EQ(second, first);
	EXPECT_EQ(manager->GetNumQueuedRequests(), 1u);
	const unsigned other =
	    manager->RequestPath(MakeOwner(SquarePos(5, 5)), md, SquarePos(5, 5), SquarePos(6, 90), 16, true, false);
	EXPECT_EQ(other, 2u);

	// until the update: a point 8 units from the caller towards the (second) goal, y = -1
	const float3 w = manager->NextWayPoint(unit, first, 0, unit->pos, 10, true);
	EXPECT_TRUE(IsTemporary(w));
	EXPECT_FLOAT_EQ(w.x, unit->pos.x);
	EXPECT_NEAR(w.z, unit->pos.z + 8.0f, 1e-3f);
	EXPECT_EQ(manager->GetMultiPathMT(first).searchResult, CPathManager::QueuedResult);

	manager->Update();
	EXPECT_EQ(manager->GetNumQueuedRequests(), 0u);
	const CPathManager::MultiPath record = manager->GetMultiPathMT(first);
	EXPECT_EQ(record.searchResult, HAPFS::IPath::Found);
	EXPECT_FLOAT_EQ(record.goalPos.z, SquarePos(10, 100).z);
	const float3 next = manager->NextWayPoint(unit, first, 0, unit->pos, 10, true);
	EXPECT_FALSE(IsTemporary(next));
	EXPECT_FALSE(IsNoPath(next));
	EXPECT_GT(next.z, unit->pos.z) << "towards the second goal";
}

TEST_F(CHierarchicalManagerTest, DeletingAQueuedPathDropsItsSearch)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	CSolidObject* unit = MakeOwner(SquarePos(10, 10));
	const unsigned id = manager->RequestPath(unit, unit->moveDef, unit->pos, SquarePos(100, 10), 16, true, false);
	manager->DeletePath(id, false);
	EXPECT_EQ(manager->GetNumQueuedRequests(), 0u);
	manager->Update();
	EXPECT_EQ(manager->GetMultiPathMT(id).moveDef, nullptr);
	EXPECT_TRUE(IsNoPath(manager->NextWayPoint(unit, id, 0, unit->pos, 10, true)));
	// a new request of the same owner is not mistaken for the deleted one
	EXPECT_EQ(manager->RequestPath(unit, unit->moveDef, unit->pos, SquarePos(100, 10), 16, true, false), id + 1);
}

TEST_F(CHierarchicalManagerTest, SyncedAndUnsyncedIdsComeFromSeparateCounters)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	const unsigned a = manager->RequestPath(nullptr, md, SquarePos(4, 4), SquarePos(20, 20), 16, true, true);
	const unsigned u1 = manager->RequestPath(nullptr, md, SquarePos(4, 4), SquarePos(20, 20), 16, false, true);
	const unsigned u2 = manager->RequestPath(nullptr, md, SquarePos(4, 4), SquarePos(20, 20), 16, false, true);
	const unsigned b = manager->RequestPath(nullptr, md, SquarePos(4, 4), SquarePos(20, 20), 16, true, true);
	EXPECT_EQ(a, 1u);
	EXPECT_EQ(b, 2u) << "unsynced requests must not move the synced ids";
	EXPECT_NE(u1, u2);
	EXPECT_NE(u1 & CPathManager::UnsyncedIdBit, 0u);
	EXPECT_NE(u2 & CPathManager::UnsyncedIdBit, 0u);
	EXPECT_FALSE(IsNoPath(manager->NextWayPoint(nullptr, u1, 0, SquarePos(4, 4), 10, false)));
}

TEST_F(CHierarchicalManagerTest, ResolutionsAreChosenByDistance)
{
	StartManager(OpenWorld(512), {"{name = 'tank', allowRawMovement = true}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	struct SCase {
		int2 goal;
		float distance;
		bool max, medium, low;
	} const cases[] = {
	    {int2(120, 10), 55.0f, true, false, false},   // raw square search first
	    {int2(310, 10), 150.0f, false, true, false},  // beyond 50 x 1.25: the medium estimator
	    {int2(434, 434), 299.8f, false, false, true}, // beyond 200: only the low estimator
	};
	for (const SCase& c : cases) {
		const float3 start = SquarePos(10, 10), goal = SquarePos(c.goal.x, c.goal.y);
		CPathManager::MultiPath record;
		record.searchDef = HAPFS::CCircularSearchConstraint(start, goal, 16.0f, 3.0f, 2000);
		record.moveDef = md;
		const float d =
		    record.searchDef.Heuristic(10, 10, record.searchDef.goalSquare.x, record.searchDef.goalSquare.y, 1);
		EXPECT_NEAR(d, c.distance, 0.1f);
		EXPECT_EQ(manager->ArrangePath(record, md, start, goal, nullptr), HAPFS::IPath::Found) << c.distance;
		EXPECT_EQ(!record.maxResPath.points.empty(), c.max) << c.distance;
		EXPECT_EQ(!record.medResPath.points.empty(), c.medium) << c.distance;
		EXPECT_EQ(!record.lowResPath.points.empty(), c.low) << c.distance;
	}
}

TEST(HierarchicalManagerBalance, TheLongerQueueGetsMoreFrames)
{
	struct SCase {
		std::size_t medium, low;
		int interval;
		bool mediumPrimary;
	} const cases[] = {
	    {0, 0, 2, true},   {10, 10, 2, true},   {40, 10, 5, true},    {10, 40, 5, false},
	    {15, 10, 3, true}, {1000, 1, 30, true}, {1, 1000, 30, false}, {0, 7, 30, false},
	};
	for (const SCase& c : cases) {
		const auto [interval, mediumPrimary] = CPathManager::BalanceInterval(c.medium, c.low);
		EXPECT_EQ(interval, c.interval) << c.medium << " / " << c.low;
		EXPECT_EQ(mediumPrimary, c.mediumPrimary) << c.medium << " / " << c.low;
	}
}

TEST_F(CHierarchicalManagerTest, OnlyOneStateUpdatesBlocksPerFrame)
{
	StartManager(OpenWorld(256), {"{name = 'tank'}"});
	HAPFS::PathingState& medium = *manager->GetMedResPS();
	HAPFS::PathingState& low = *manager->GetLowResPS();
	// a wide change queues far more medium blocks than low ones
	manager->TerrainChange(0, 0, 255, 60, 0);
	const std::size_t m0 = medium.GetNumQueuedUpdates(), l0 = low.GetNumQueuedUpdates();
	ASSERT_GT(m0, l0);
	const int interval = CPathManager::BalanceInterval(m0, l0).first;
	std::size_t prevM = m0, prevL = l0;
	for (int f = 0; f < interval * 2; f++) {
		gs->frameNum = f;
		manager->Update();
		const bool mediumWorked = medium.GetNumQueuedUpdates() < prevM;
		const bool lowWorked = low.GetNumQueuedUpdates() < prevL;
		EXPECT_NE(mediumWorked, lowWorked) << "frame " << f;
		EXPECT_EQ(lowWorked, f % interval == 0) << "frame " << f;
		prevM = medium.GetNumQueuedUpdates();
		prevL = low.GetNumQueuedUpdates();
	}
}

TEST_F(CHierarchicalManagerTest, WayPointsListTheLevelsInTravelOrder)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	const unsigned id = manager->RequestPath(nullptr, md, SquarePos(4, 4), SquarePos(100, 100), 16, true, true);
	CPathManager::MultiPath record = manager->GetMultiPathMT(id);
	const auto fill = [](HAPFS::IPath::Path& p, int n, float base) {
		p.points.clear();
		for (int i = 0; i < n; i++) // goal first
			p.points.emplace_back(base + float(n - 1 - i), 0.0f, 0.0f);
	};
	fill(record.maxResPath, 5, 0.0f);
	fill(record.medResPath, 3, 100.0f);
	fill(record.lowResPath, 2, 200.0f);
	manager->UpdateMultiPathMT(id, record);

	std::vector<float3> points;
	std::vector<int> starts;
	manager->GetPathWayPoints(id, points, starts);
	EXPECT_EQ(starts, (std::vector<int>{0, 5, 8}));
	std::vector<float> xs;
	for (const float3& p : points)
		xs.push_back(p.x);
	EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4, 100, 101, 102, 200, 201}));

	manager->GetPathWayPoints(id + 7, points, starts);
	EXPECT_TRUE(points.empty());
	EXPECT_TRUE(starts.empty());
}

TEST_F(CHierarchicalManagerTest, ExtraCostsAreSetReadAndRemoved)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	// refused sizes and positions change nothing
	const float overlay[4] = {1.0f, 2.0f, 3.0f, 4.0f};
	EXPECT_FALSE(manager->SetNodeExtraCosts(overlay, 0, 2, true));
	EXPECT_FALSE(manager->SetNodeExtraCosts(overlay, 2, 129, true));
	EXPECT_FALSE(manager->SetNodeExtraCost(128, 0, 1.0f, true));
	EXPECT_EQ(manager->GetNodeExtraCost(200, 3, true), 0.0f);
	EXPECT_EQ(manager->GetNodeExtraCosts(true), nullptr);

	// a 2 x 2 overlay maps each quarter of the map onto one cell; the layers are apart
	EXPECT_TRUE(manager->SetNodeExtraCosts(overlay, 2, 2, true));
	EXPECT_EQ(manager->GetNodeExtraCosts(true), overlay);
	EXPECT_EQ(manager->GetNodeExtraCost(10, 10, true), 1.0f);
	EXPECT_EQ(manager->GetNodeExtraCost(100, 10, true), 2.0f);
	EXPECT_EQ(manager->GetNodeExtraCost(10, 100, true), 3.0f);
	EXPECT_EQ(manager->GetNodeExtraCost(10, 10, false), 0.0f);
	EXPECT_EQ(manager->GetLowResPS()->nodeStates.GetNodeExtraCosts(true), overlay);

	// single costs go to the per-node grid, which the overlay hides until it is removed
	EXPECT_TRUE(manager->SetNodeExtraCost(7, 9, 5.5f, true));
	EXPECT_EQ(manager->GetNodeExtraCost(7, 9, true), 1.0f);
	EXPECT_TRUE(manager->SetNodeExtraCosts(nullptr, 1, 1, true));
	EXPECT_EQ(manager->GetNodeExtraCosts(true), nullptr);
	EXPECT_EQ(manager->GetNodeExtraCost(7, 9, true), 5.5f);
	EXPECT_EQ(manager->GetNodeExtraCost(8, 9, true), 0.0f);
	EXPECT_EQ(manager->GetMedResPS()->nodeStates.GetNodeExtraCost(7, 9, true), 5.5f);

	// extra costs steer the square search: a wall of cost across the direct line is avoided
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	const unsigned plain = manager->RequestPath(nullptr, md, SquarePos(10, 64), SquarePos(50, 64), 16, true, true);
	std::vector<float> wall(128 * 128, 0.0f);
	for (int z = 40; z < 90; z++)
		for (int x = 28; x < 32; x++)
			wall[std::size_t(x + z * 128)] = 1000.0f;
	ASSERT_TRUE(manager->SetNodeExtraCosts(wall.data(), 128, 128, true));
	const unsigned steered = manager->RequestPath(nullptr, md, SquarePos(10, 64), SquarePos(50, 64), 16, true, true);
	std::vector<int2> plainSquares, steeredSquares;
	manager->GetDetailedPathSquares(plain, plainSquares);
	manager->GetDetailedPathSquares(steered, steeredSquares);
	const auto maxDetour = [](const std::vector<int2>& sq) {
		int m = 0;
		for (const int2& s : sq)
			m = std::max(m, std::abs(s.y - 64));
		return m;
	};
	EXPECT_LT(maxDetour(plainSquares), 4);
	EXPECT_GE(maxDetour(steeredSquares), 24);
	EXPECT_TRUE(manager->SetNodeExtraCosts(nullptr, 1, 1, true));
}

TEST_F(CHierarchicalManagerTest, ExtensionsAreQueuedOncePerOwnerAndPath)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	CSolidObject* unit = MakeOwner(SquarePos(4, 64));
	const MoveDef* md = unit->moveDef;
	const unsigned id = manager->RequestPath(unit, md, unit->pos, SquarePos(120, 64), 16, true, false);
	const unsigned other = manager->RequestPath(nullptr, md, unit->pos, SquarePos(120, 100), 16, true, true);
	manager->Update();

	// near the end of the refined stretch a refinement is due; queued once however often asked
	const float3 near = NearCoarseEnd(id);
	manager->NextWayPoint(unit, id, 0, near, 10, true);
	manager->NextWayPoint(unit, id, 0, near, 10, true);
	EXPECT_EQ(manager->GetNumQueuedRequests(), 1u);
	// the same owner refining a second path queues a second extension
	manager->NextWayPoint(unit, other, 0, NearCoarseEnd(other), 10, true);
	EXPECT_EQ(manager->GetNumQueuedRequests(), 2u);
	manager->DeletePath(other, false);
	EXPECT_EQ(manager->GetNumQueuedRequests(), 1u);
	manager->Update();
	EXPECT_EQ(manager->GetNumQueuedRequests(), 0u);
}

TEST_F(CHierarchicalManagerTest, ARequestOverwritingAQueuedExtensionIsSearchedAsARequest)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	CSolidObject* unit = MakeOwner(SquarePos(4, 64));
	const MoveDef* md = unit->moveDef;
	const unsigned id = manager->RequestPath(unit, md, unit->pos, SquarePos(120, 64), 16, true, false);
	manager->Update();
	manager->NextWayPoint(unit, id, 0, NearCoarseEnd(id), 10, true); // queues an extension of id
	ASSERT_EQ(manager->GetNumQueuedRequests(), 1u);

	const unsigned again = manager->RequestPath(unit, md, unit->pos, SquarePos(10, 120), 16, true, false);
	EXPECT_EQ(again, id);
	manager->Update();
	const CPathManager::MultiPath record = manager->GetMultiPathMT(again);
	EXPECT_EQ(record.searchResult, HAPFS::IPath::Found) << "the request was searched, not extended";
	const float3 w = manager->NextWayPoint(unit, again, 0, unit->pos, 10, true);
	EXPECT_FALSE(IsTemporary(w));
	EXPECT_GT(w.z, unit->pos.z);
}

// The parallel movement phase queues extensions in whatever order its threads
// run; the queue serves them by path id, so every machine searches alike.
TEST_F(CHierarchicalManagerTest, QueuedExtensionsAreServedByPathIdWhateverTheirArrival)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	std::vector<CSolidObject*> owners;
	std::vector<unsigned> ids;
	for (const int z : {16, 40, 64, 88, 112}) {
		owners.push_back(MakeOwner(SquarePos(4, z)));
		ids.push_back(manager->RequestPath(owners.back(), md, owners.back()->pos, SquarePos(120, z), 16, true, false));
	}
	manager->Update();
	std::vector<CPathManager::MultiPath> searched;
	std::vector<float3> near;
	for (const unsigned id : ids) {
		searched.push_back(manager->GetMultiPathMT(id));
		near.push_back(NearCoarseEnd(id));
	}

	struct SRound {
		std::vector<unsigned> queued;
		std::vector<std::vector<float3>> waypoints;
	};
	const auto round = [&](std::vector<std::size_t> arrival) {
		for (std::size_t k = 0; k < ids.size(); k++)
			manager->UpdateMultiPathMT(ids[k], searched[k]);
		for (const std::size_t k : arrival)
			manager->NextWayPoint(owners[k], ids[k], 0, near[k], 10, true);
		SRound r;
		for (const CPathManager::QueuedSearch& q : manager->GetQueuedSearches()) {
			EXPECT_TRUE(q.extension);
			r.queued.push_back(q.search.pathId);
		}
		manager->Update();
		for (const unsigned id : ids) {
			std::vector<float3> points;
			std::vector<int> starts;
			manager->GetPathWayPoints(id, points, starts);
			r.waypoints.push_back(points);
		}
		return r;
	};

	const SRound inOrder = round({0, 1, 2, 3, 4});
	EXPECT_EQ(inOrder.queued, ids);
	std::mt19937 rng(20240601);
	std::vector<std::size_t> arrival = {0, 1, 2, 3, 4};
	for (int shuffle = 0; shuffle < 4; shuffle++) {
		std::shuffle(arrival.begin(), arrival.end(), rng);
		const SRound shuffled = round(arrival);
		EXPECT_EQ(shuffled.queued, inOrder.queued) << "shuffle " << shuffle;
		EXPECT_EQ(shuffled.waypoints, inOrder.waypoints) << "shuffle " << shuffle;
	}
}

// Searchers are per thread; a thread without its own (an async worker here) would
// race on another thread's if it borrowed them, so its search is refused.
TEST_F(CHierarchicalManagerTest, SearchesOnAThreadWithoutSearchersOfItsOwnAreRefused)
{
	StartManager(OpenWorld(), {"{name = 'tank'}"});
	ThreadPool::SetMaxThreadsOverride(2);
	ThreadPool::SetThreadCount(2);
	ThreadPool::SetMaxThreadsOverride(0);
	ASSERT_TRUE(ThreadPool::HasThreads()) << "the async worker runs the search";
	static std::atomic<int> failures{0};
	failures.store(0);
	const Assert::Handler previous = Assert::SetHandler([](const char*, const char*, int, const char*) { ++failures; });
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	std::future<std::pair<bool, int>> onAsync = ThreadPool::SubmitAsync([this, md] {
		const bool noSearcher = manager->GetSearcher(2) == nullptr;
		const CPathManager::MultiPath r =
		    manager->IssuePathRequest(nullptr, md, SquarePos(4, 4), SquarePos(20, 20), 16, true);
		return std::make_pair(noSearcher, r.searchResult);
	});
	ASSERT_EQ(onAsync.wait_for(std::chrono::seconds(60)), std::future_status::ready);
	const auto [noSearcher, result] = onAsync.get();
	Assert::SetHandler(previous);
	EXPECT_TRUE(noSearcher);
	EXPECT_EQ(result, HAPFS::IPath::Failed);
	EXPECT_EQ(failures.load(), 2);
	EXPECT_EQ(manager->IssuePathRequest(nullptr, md, SquarePos(4, 4), SquarePos(20, 20), 16, true).searchResult,
	          HAPFS::IPath::Found)
	    << "the main thread has searchers";
}

TEST_F(CHierarchicalManagerTest, UnsyncedWayPointsRefineAtOnceAndStopRetrying)
{
	SGridWorldSpec spec = OpenWorld();
	spec.terrain.assign(128, std::string(128, '.'));
	for (int z = 0; z < 128; z++)
		for (int x = 96; x < 128; x++)
			spec.terrain[z][x] = '#';
	StartManager(spec, {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];

	const float3 start = SquarePos(4, 64);
	const unsigned id = manager->RequestPath(nullptr, md, start, SquarePos(80, 64), 16, false, true);
	// a refinement is due right away and runs inside the call: a real waypoint, nothing queued
	const float3 w = manager->NextWayPoint(nullptr, id, 0, start, 10, false);
	EXPECT_EQ(w.y, 0.0f);
	EXPECT_GT(w.x, start.x);
	EXPECT_EQ(manager->GetNumQueuedRequests(), 0u);

	// coarse waypoints that no refinement can reach (deep in impassable ground): the
	// unsynced call retries a bounded number of times and answers
	CPathManager::MultiPath record = manager->GetMultiPathMT(id);
	record.maxResPath.points.clear();
	record.maxResPath.squares.clear();
	record.medResPath.points = {SquarePos(120, 64), SquarePos(110, 64)};
	record.lowResPath.points.clear();
	manager->UpdateMultiPathMT(id, record);
	const float3 stuck = manager->NextWayPoint(nullptr, id, 0, SquarePos(100, 64), 10, false);
	EXPECT_FALSE(IsTemporary(stuck));
}

TEST_F(CHierarchicalManagerTest, TerrainChangesQueueBlocksAndChecksumsAreReported)
{
	StartManager(OpenWorld(256), {"{name = 'tank'}"});
	const uint32_t checksum = manager->GetPathCheckSum();
	EXPECT_EQ(checksum, manager->GetMedResPS()->costChecksum + manager->GetLowResPS()->costChecksum);
	const auto words = [&](const HAPFS::PathingState* s) {
		return HAPFS::PathingState::ChecksumWords(s->nodeStates.nodeOffsets, s->vertexCosts);
	};
	const auto medBefore = words(manager->GetMedResPS());
	const auto lowBefore = words(manager->GetLowResPS());

	manager->TerrainChange(40, 40, 41, 41, 0);
	EXPECT_EQ(manager->GetNumQueuedBlockUpdates(), int2(9, 9));
	EXPECT_EQ(manager->GetNumQueuedUpdates(), int64_t(9) | (int64_t(9) << 32));
	manager->PostFinalizeRefresh();
	EXPECT_EQ(manager->GetNumQueuedBlockUpdates(), int2(0, 0));
	// nothing really changed: recomputing the queued blocks gives the loaded data back
	EXPECT_EQ(words(manager->GetMedResPS()), medBefore);
	EXPECT_EQ(words(manager->GetLowResPS()), lowBefore);
}

TEST_F(CHierarchicalManagerTest, BlockPathsGoThroughTheGap)
{
	// a wall across the map at x = 128 with one gap at z 200..215
	SGridWorldSpec spec = OpenWorld(256);
	spec.terrain.assign(256, std::string(256, '.'));
	for (int z = 0; z < 256; z++) {
		if (z >= 200 && z < 216)
			continue;
		for (int x = 128; x < 132; x++)
			spec.terrain[z][x] = '#';
	}
	StartManager(spec, {"{name = 'tank'}", "{name = 'kbot', allowDirectionalPathing = true}"});
	for (int pt = 0; pt < 2; pt++) {
		const MoveDef* md = &moveDefHandler.moveDefs[std::size_t(pt)];
		const unsigned id =
		    manager->RequestPath(nullptr, md, SquarePos(20, 20), SquarePos(100 + 130, 20), 16, true, true);
		const CPathManager::MultiPath record = manager->GetMultiPathMT(id);
		EXPECT_EQ(record.searchResult, HAPFS::IPath::Found) << pt;
		std::vector<float3> points;
		std::vector<int> starts;
		manager->GetPathWayPoints(id, points, starts);
		bool crossedAtGap = false;
		for (const float3& p : points) {
			const int x = int(p.x / 8.0f), z = int(p.z / 8.0f);
			EXPECT_FALSE(x >= 128 && x < 132 && (z < 200 || z >= 216))
			    << pt << ": through the wall at " << x << "," << z;
			crossedAtGap = crossedAtGap || (x >= 120 && x < 140 && z >= 190 && z < 226);
		}
		EXPECT_TRUE(crossedAtGap) << pt;
	}
}

TEST_F(CHierarchicalManagerTest, KeptPathsGoToTheBlockCaches)
{
	StartManager(OpenWorld(256), {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	// searched in the update's parallel loop, which adds nothing to the caches itself
	CSolidObject* unit = MakeOwner(SquarePos(10, 10));
	const unsigned id = manager->RequestPath(unit, md, unit->pos, SquarePos(200, 30), 16, true, false);
	manager->Update();
	ASSERT_FALSE(manager->GetMultiPathMT(id).medResPath.points.empty());
	const std::size_t before = manager->GetMedResPS()->pathCaches[1]->GetNumQueued();
	manager->SavePathCacheForPathId(int(id));
	EXPECT_EQ(manager->GetMedResPS()->pathCaches[1]->GetNumQueued(), before + 1);
	EXPECT_EQ(manager->GetMedResPS()->pathCaches[0]->GetNumQueued(), 0u) << "a synced path goes to the synced cache";
	manager->SavePathCacheForPathId(int(id) + 50); // unknown: nothing
	EXPECT_EQ(manager->GetMedResPS()->pathCaches[1]->GetNumQueued(), before + 1);
}

TEST_F(CHierarchicalManagerTest, AGoalOnARockGivesAPathToItsEdge)
{
	// A rock of 8 x 8 squares at x, z 40..47; the goals lie inside it. The square finder
	// gets to the rock's edge; the block levels get nowhere and must not win over it.
	SGridWorldSpec spec = OpenWorld(128);
	spec.terrain.assign(128, std::string(128, '.'));
	for (int z = 40; z < 48; z++)
		for (int x = 40; x < 48; x++)
			spec.terrain[z][x] = '#';
	StartManager(spec, {"{name = 'tank', footprintX = 2}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	const struct {
		int2 start, goal;
	} cases[] = {
	    {int2(30, 30), int2(44, 42)}, // near: the raw try, then every level
	    {int2(10, 44), int2(42, 44)}, // straight at the rock's side
	};
	for (const auto& c : cases) {
		const unsigned id = manager->RequestPath(nullptr, md, SquarePos(c.start.x, c.start.y),
		                                         SquarePos(c.goal.x, c.goal.y), 16.0f, true, true);
		const CPathManager::MultiPath record = manager->GetMultiPathMT(id);
		EXPECT_EQ(record.searchResult, HAPFS::IPath::Partial) << c.goal.x << "," << c.goal.y;
		ASSERT_GE(record.maxResPath.squares.size(), 2u) << c.goal.x << "," << c.goal.y;
		// squares run from the far end back to the start: the far end touches the rock
		const int2 end = record.maxResPath.squares.front();
		EXPECT_LE(std::max(std::abs(end.x - 44), std::abs(end.y - 44)), 6) << end.x << "," << end.y;
		manager->DeletePath(id, true);
	}
}

TEST_F(CHierarchicalManagerTest, BlockSearchesThatCannotBeFoundAnswerAtOnceAndChangeNoRecord)
{
	// A walled pocket around (128, 128), and a rock of 6 x 6 squares whose blocks can be
	// reached while its middle cannot.
	SGridWorldSpec spec = OpenWorld(256);
	spec.terrain.assign(256, std::string(256, '.'));
	for (int z = 96; z < 160; z++)
		for (int x = 96; x < 160; x++)
			if (x < 100 || x >= 156 || z < 100 || z >= 156)
				spec.terrain[z][x] = '#';
	for (int z = 34; z < 40; z++)
		for (int x = 214; x < 220; x++)
			spec.terrain[z][x] = '#';
	StartManager(spec, {"{name = 'tank'}"});
	const MoveDef* md = &moveDefHandler.moveDefs[0];
	// The estimators' goal radius differs from the requests' below, so that no cache entry is shared.
	const struct {
		int2 start, goal;
		bool outOfReach;
		float radius = 20.0f;
	} cases[] = {
	    {int2(128, 86), int2(128, 128), true},   // into the pocket from just outside
	    {int2(20, 20), int2(128, 128), true},    // into the pocket from afar
	    {int2(216, 70), int2(216, 36), true},    // the rock's middle
	    {int2(20, 20), int2(200, 200), false},   // open ground around the pocket
	    {int2(120, 120), int2(140, 140), false}, // inside the pocket
	    // goal discs over many blocks, in the pocket and on open ground
	    {int2(20, 20), int2(128, 128), true, 200.0f},
	    {int2(20, 20), int2(200, 200), false, 200.0f},
	};
	const auto samePoints = [](const HAPFS::IPath::Path& a, const HAPFS::IPath::Path& b) {
		return a.points.size() == b.points.size() &&
		       std::equal(a.points.begin(), a.points.end(), b.points.begin(),
		                  [](const float3& p, const float3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; });
	};
	for (const auto& c : cases) {
		const float3 start = SquarePos(c.start.x, c.start.y), goal = SquarePos(c.goal.x, c.goal.y);
		const std::string where =
		    std::to_string(c.goal.x) + "," + std::to_string(c.goal.y) + " r " + std::to_string(int(c.radius));
		for (HAPFS::IPathFinder* finder : {manager->GetMedResPE(), manager->GetLowResPE()}) {
			auto* estimator = static_cast<HAPFS::CPathEstimator*>(finder);
			HAPFS::CCircularSearchConstraint def(start, goal, c.radius, 3.0f, 2000);
			def.verifyStartBlock = true;
			def.ignoreConstraint = true;
			// first the flagged search as the update's parallel loop runs it, which leaves the
			// caches alone; then the whole search, which may fill them
			def.foundPathOnly = true;
			HAPFS::IPath::Path quick, whole;
			HAPFS::IPath::SearchResult quickResult = HAPFS::IPath::Failed;
			for_mt(0, 1, [&](int) { quickResult = estimator->GetPath(*md, def, nullptr, start, quick, 8192); });
			def.foundPathOnly = false;
			const HAPFS::IPath::SearchResult result = estimator->GetPath(*md, def, nullptr, start, whole, 8192);
			const int blockSize = int(estimator->GetBlockSize());
			EXPECT_EQ(estimator->GoalOutOfReach(*md, def, nullptr), c.outOfReach) << where << " " << blockSize;
			if (c.outOfReach) {
				EXPECT_NE(result, HAPFS::IPath::Found) << where << " " << blockSize;
				EXPECT_EQ(quickResult, HAPFS::IPath::Partial) << where << " " << blockSize;
				EXPECT_TRUE(quick.points.empty()) << where << " " << blockSize;
			} else {
				EXPECT_EQ(quickResult, result) << where << " " << blockSize;
				EXPECT_TRUE(samePoints(quick, whole)) << where << " " << blockSize;
			}
		}
		// the whole request, in and out of a parallel section
		CPathManager::MultiPath inLoop, alone;
		for_mt(0, 1, [&](int) { inLoop = manager->IssuePathRequest(nullptr, md, start, goal, 16.0f, true); });
		alone = manager->IssuePathRequest(nullptr, md, start, goal, 16.0f, true);
		EXPECT_EQ(inLoop.searchResult, alone.searchResult) << where;
		EXPECT_TRUE(samePoints(inLoop.maxResPath, alone.maxResPath)) << where;
		EXPECT_TRUE(samePoints(inLoop.medResPath, alone.medResPath)) << where;
		EXPECT_TRUE(samePoints(inLoop.lowResPath, alone.lowResPath)) << where;
		EXPECT_FALSE(inLoop.searchDef.foundPathOnly) << "the kept definition is the plain one";
	}
}

TEST_F(CHierarchicalManagerTest, SearchesStoppedOutOfReachAnswerAsTheWholeSearch)
{
	// A lake with an island, a pond with a spit of land, a walled pocket, a ring of
	// structures, slow patches and hills. A square search asked only for its answer may stop
	// once its class's areas show that nothing left to search gets nearer the goal; its
	// answer must still be the whole search's, bit for bit. Structures are no terrain, so a
	// goal ringed by them is searched to the end.
	constexpr int Side = 256;
	SGridWorldSpec spec = OpenWorld(Side);
	spec.terrain.assign(Side, std::string(Side, '.'));
	spec.blocking.assign(Side, std::string(Side, '.'));
	spec.heights.assign(Side, std::string(Side, '0'));
	for (int z = 0; z < Side; z++) {
		for (int x = 0; x < Side; x++) {
			// terrain lies on cells of 2 x 2 squares
			const int cx = x / 2 * 2 + 1 - 128, cz = z / 2 * 2 + 1 - 128;
			const int lake = cx * cx + cz * cz;
			// a square pond with a spit of land from its east shore pointing at the middle
			const int px = cx + 128 - 200, pz = cz + 128 - 190;
			const bool pond = std::abs(px) < 18 && std::abs(pz) < 18 && !(pz >= -2 && pz < 2 && px >= 6);
			const bool pocketWall = x >= 20 && x < 60 && z >= 180 && z < 220 && !(x >= 24 && x < 56 && z >= 184 && z < 216);
			char& t = spec.terrain[z][x];
			if ((lake < 40 * 40 && lake >= 10 * 10) || pocketWall || pond)
				t = '#';
			else if ((x / 16 + z / 16) % 5 == 0)
				t = ((x / 16) % 2 == 0) ? 'a' : 'b';
			spec.heights[z][x] = char('0' + (x / 32 + z / 48) % 3);
			const bool ring = x >= 200 && x < 232 && z >= 30 && z < 62 && !(x >= 202 && x < 230 && z >= 32 && z < 60);
			if (ring)
				spec.blocking[z][x] = 'S';
		}
	}
	StartManager(spec, {"{name = 'tank'}", "{name = 'wide', footprintX = 3, footprintZ = 3}",
	                    "{name = 'bot', speedModClass = 1}"});
	moveDefHandler.moveDefs[2].allowDirectionalPathing = true;
	// a frame of searches that end where they start makes every class's speed table and areas
	for (int i = 0; i < 3; i++) {
		const float3 at = SquarePos(10 + 4 * i, 10);
		manager->RequestPath(MakeOwner(at), &moveDefHandler.moveDefs[i], at, at, 16.0f, true, false);
	}
	manager->Update();
	HAPFS::CPathFinder* finder = static_cast<HAPFS::CPathFinder*>(manager->GetMaxResPF());
	const struct {
		int2 start, goal;
		float radius;
		/// The areas show the goal out of reach.
		bool outOfReach;
		bool found = false;
	} cases[] = {
	    {int2(30, 128), int2(128, 128), 16.0f, true},         // the island, from the west shore
	    {int2(30, 128), int2(100, 128), 16.0f, true},         // the water near the shore
	    {int2(128, 200), int2(128, 150), 16.0f, true},        // the water, from the south
	    {int2(30, 128), int2(128, 128), 200.0f, true},        // a goal disc over the island and water
	    {int2(80, 200), int2(40, 200), 16.0f, true},          // into the walled pocket
	    {int2(200, 150), int2(200, 188), 16.0f, true},        // the pond: its spit is the nearest land
	    {int2(128, 128), int2(70, 128), 16.0f, true},         // off the island
	    {int2(215, 80), int2(215, 45), 16.0f, false},         // inside the ring of structures
	    {int2(30, 30), int2(90, 60), 16.0f, false, true},     // open ground
	    {int2(30, 128), int2(128, 60), 16.0f, false, true},   // around the lake
	};
	const auto same = [](const HAPFS::IPath::Path& a, const HAPFS::IPath::Path& b) {
		const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
		if (a.squares != b.squares || a.points.size() != b.points.size() || bits(a.cost) != bits(b.cost))
			return false;
		for (std::size_t i = 0; i < a.points.size(); i++) {
			if (bits(a.points[i].x) != bits(b.points[i].x) || bits(a.points[i].y) != bits(b.points[i].y) ||
			    bits(a.points[i].z) != bits(b.points[i].z))
				return false;
		}
		return true;
	};
	for (const auto& c : cases) {
		for (int m = 0; m < 3; m++) {
			const MoveDef& md = moveDefHandler.moveDefs[std::size_t(m)];
			const std::string where = std::to_string(c.start.x) + "," + std::to_string(c.start.y) + " to " +
			                          std::to_string(c.goal.x) + "," + std::to_string(c.goal.y) + " r " +
			                          std::to_string(int(c.radius)) + " " + md.name;
			const float3 start = SquarePos(c.start.x, c.start.y), goal = SquarePos(c.goal.x, c.goal.y);
			// the manager's definition of its square search
			HAPFS::CCircularSearchConstraint def(start, goal, c.radius, 3.0f, 2000);
			def.ignoreConstraint = true;
			def.verifyStartBlock = true;
			HAPFS::IPath::Path whole, early;
			const HAPFS::IPath::SearchResult wholeResult = finder->GetPath(md, def, nullptr, start, whole, 8192);
			const unsigned wholeBest = finder->GetBestBlockIdx();
			EXPECT_FALSE(finder->SettledEarly()) << where;
			def.answerOnly = true;
			const HAPFS::IPath::SearchResult earlyResult = finder->GetPath(md, def, nullptr, start, early, 8192);
			EXPECT_EQ(finder->SettledEarly(), c.outOfReach) << where;
			EXPECT_EQ(earlyResult, wholeResult) << where;
			EXPECT_EQ(finder->GetBestBlockIdx(), wholeBest) << where;
			EXPECT_TRUE(same(early, whole)) << where << ": " << early.squares.size() << " squares, "
			                                << whole.squares.size() << " in the whole search's";
			EXPECT_EQ(wholeResult == HAPFS::IPath::Found, c.found) << where;
		}
	}
}
