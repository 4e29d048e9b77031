/*
 * Answers path requests by searching at up to three resolutions: single squares, blocks of 16 and
 * blocks of 32. RequestPath either searches at once or stores a placeholder and queues the work,
 * and Update later drains that queue in parallel, each thread using its own three searchers. The
 * resulting records live in pathMap, guarded by pathMutex in the request, waypoint and delete
 * calls. NextWayPoint takes points off a copy of the record, writes the copy back and has the next
 * stretch refined when the square-level points run short. Point lists run from the goal to the
 * start, so the next point to walk to is at the back. Finalize has to run before any request is
 * accepted.
 */
#include "Sim/Path/HAPFS/PathManager.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/HAPFS/PathEstimator.h"
#include "Sim/Path/HAPFS/PathFinder.h"
#include "Sim/Path/HAPFS/PathFlowMap.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#define LOG_SECTION_PATH_MANAGER "Path"

namespace HAPFS {
// One entity per queued search. A PathSearch alone is a new request; a PathExtension beside it
// marks the refinement of a path that already exists. Update empties the registry after running
// the queue.
ecs::Registry requestRegistry;

namespace {
	// The hierarchical finder is path finder type 0.
	const bool factoryRegistered =
	    (IPathManager::SetFinderFactory(
	         IPathManager::HierarchicalPathFinder,
	         [](IPathManager::LoadTextSink loadTexts, const SClientLink* link) -> IPathManager* {
			     return new CPathManager(loadTexts, link);
		     }),
	     true);
} // namespace

namespace {
	// Index 1 is the level of 16-square blocks and index 0 the level of 32-square blocks. Level 0
	// is initialised from level 1, so where both are handled in the set-up, 1 comes first.
	PathingState pathingStates[2];

	// Longest estimated distance, in squares, at which ArrangePath's main loop tries a level. An
	// estimate of 120 skips the square level and tries the 16 blocks, then the 32 blocks if
	// nothing was found.
	constexpr float MaxResSearchDist = 50.0f;
	constexpr float MedResSearchDist = 200.0f;
	constexpr float LowResSearchDist = std::numeric_limits<float>::max();
	constexpr unsigned RequestNodes = 8192;
	constexpr unsigned RefineNodes = 8000;
	// Squared, for comparison with SqDist2D: 25600 is 160 units, or 20 squares of 8 units.
	constexpr float RefineLookAheadSq = 25600.0f;
	constexpr float MinGoalRadius = 16.0f;
	constexpr int BalancePeriod = 30;
	constexpr int MaxBalanceInterval = 30;

	// The y of -0.0 compares equal to 0, so this point stays distinct from a TemporaryPoint, whose
	// y is -1.
	const float3 NoPathPoint(-1.0f, -0.0f, -1.0f);

	/// How good a level's answer is when the levels compete, lower is better. A level that got
	/// no closer than the start must not beat a finer one whose partial path leads nearer the goal:
	/// a unit ordered onto a rock would otherwise not move at all.
	int SearchRank(int result)
	{
		switch (result) {
		case IPath::Found:
			return 0;
		case IPath::Partial:
			return 1;
		case IPath::NoProgress:
			return 2;
		// Failed lands here and ranks last, so a level that brings any of the answers above
		// replaces the initial Failed in ArrangePath.
		default:
			return 3;
		}
	}

	// Compares each axis on its own, height included, so two points that match on the ground but
	// differ in y are not close.
	bool ClosePoints(const float3& a, const float3& b)
	{
		return std::fabs(a.x - b.x) <= 1e-4f && std::fabs(a.y - b.y) <= 1e-4f && std::fabs(a.z - b.z) <= 1e-4f;
	}
	// Ignores height and leaves the distance squared, so callers must compare it with a squared
	// radius.
	float SqDist2D(const float3& a, const float3& b)
	{
		const float dx = a.x - b.x, dz = a.z - b.z;
		return dx * dx + dz * dz;
	}
	/// A point 8 units from pos towards target, with y = -1: not a real waypoint yet.
	float3 TemporaryPoint(const float3& pos, const float3& target)
	{
		// The direction is normalised in three dimensions and its height then dropped, so the
		// ground step shrinks on a slope: an offset of (30, 40, 0) has length 50 and moves x by 8
		// * 0.6 = 4.8. A near-zero offset is left as it is, which keeps the inverse root away from
		// zero.
		float3 v = target - pos;
		const float l = v.x * v.x + v.y * v.y + v.z * v.z;
		if (l > 1e-12f)
			v = v * ApproxInvSqrt(l);
		return {pos.x + SQUARE_SIZE * v.x, -1.0f, pos.z + SQUARE_SIZE * v.z};
	}
	std::int64_t ElapsedMs(std::chrono::steady_clock::time_point t0)
	{
		return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
	}
	// Meant for the initialiser of a function-local static, so that registering and hashing happen
	// once and not every frame.
	uint32_t ManagerTimer(const char* name)
	{
		CTimeProfiler::RegisterTimer(name);
		return TimerNameHash(name);
	}
	void ClearPoints(IPath::Path& p)
	{
		p.points.clear();
		p.squares.clear();
	}
} // namespace

PathingState& GetPathingState(int index)
{
	return pathingStates[index];
}

CPathManager::MultiPath::MultiPath() : searchDef(ZeroVector, ZeroVector, 0.0f, 0.0f, 0) {}

CPathManager::MultiPath::MultiPath(MultiPath&& other) noexcept : searchDef(other.searchDef)
{
	*this = std::move(other);
}

CPathManager::MultiPath& CPathManager::MultiPath::operator=(MultiPath&& other) noexcept
{
	if (this == &other)
		return *this;
	lowResPath = std::move(other.lowResPath);
	medResPath = std::move(other.medResPath);
	maxResPath = std::move(other.maxResPath);
	searchResult = other.searchResult;
	startPos = other.startPos;
	goalPos = other.goalPos;
	searchDef = other.searchDef;
	moveDef = other.moveDef;
	owner = other.owner;
	// The source keeps its result and positions but loses its pointers, so code that tests moveDef
	// treats it as a record without a path.
	other.moveDef = nullptr;
	other.owner = nullptr;
	return *this;
}

CPathManager::CPathManager(LoadTextSink loadTexts, const SClientLink* link) : loadTexts(loadTexts), link(link)
{
	// The static set-up of the finder classes comes before InitStatic builds their instances.
	// Those instances still lack their Init, which Finalize runs, and until then RequestPath
	// answers 0.
	IPathFinder::InitStatic();
	CPathFinder::InitStatic();
	InitStatic();
	pathFlowMap = PathFlowMap::GetInstance();
	// Square coordinates are shifted right by the scale, so with 1 a heat cell covers 2 by 2
	// squares: columns 6 and 7 both fall in cell column 3.
	gPathHeatMap.Init(1, 1);
	pathHeatMap = &gPathHeatMap;
	pathMap.reserve(1024);
}

void CPathManager::InitStatic()
{
	// Sized for the most threads the pool can ever run, not the current count: the pool may
	// grow after this, and a thread number past the arrays would share or overrun a searcher.
	numThreads = std::max(ThreadPool::GetMaxThreads(), ThreadPool::GetNumThreads());
	LOG_SL(LOG_SECTION_PATH_MANAGER, L_NOTICE, "TK CPathManager::InitStatic: %d threads available", numThreads);
	for (int t = 0; t < numThreads; t++) {
		lowResPEs.push_back(std::make_unique<CPathEstimator>());
		medResPEs.push_back(std::make_unique<CPathEstimator>());
		maxResPFs.push_back(std::make_unique<CPathFinder>());
		// The square finders of all threads point at the one table set owned by the manager.
		// Update therefore refreshes and prepares it before the parallel searches start, not
		// during them.
		maxResPFs.back()->SetSpeedTables(&speedTables);
	}
	// A flat list of three entries per thread, in the order low, medium, square. GetSearcher
	// relies on this layout: thread 2 at level 2 is entry 2 * 3 + 2 = 8. The pointers are borrowed
	// from the three owning vectors.
	pathFinders.clear();
	for (int t = 0; t < numThreads; t++) {
		pathFinders.push_back(lowResPEs[t].get());
		pathFinders.push_back(medResPEs[t].get());
		pathFinders.push_back(maxResPFs[t].get());
	}
}

CPathManager::~CPathManager()
{
	// Kill goes through the borrowed pointers, so it must run before the owning vectors below are
	// cleared.
	for (IPathFinder* pf : pathFinders)
		pf->Kill();
	lowResPEs.clear();
	medResPEs.clear();
	maxResPFs.clear();
	pathFinders.clear();
	pathingStates[0].Terminate();
	pathingStates[1].Terminate();
	PathHeatMap::FreeInstance(pathHeatMap);
	PathFlowMap::FreeInstance(pathFlowMap);
	IPathFinder::KillStatic();
	PathingState::KillStatic();
	requestRegistry.Clear();
}

// Initialises the searchers and the block states, and returns the milliseconds it took.
// `finalized` is set last, so requests and terrain changes are turned away until every level is
// ready.
std::int64_t CPathManager::Finalize()
{
	const auto t0 = std::chrono::steady_clock::now();
	// Within a thread the searchers form a chain: the 16-block estimator is built on the square
	// finder and the 32-block estimator on the 16-block one. The order of the three Init calls
	// follows from that.
	for (int t = 0; t < numThreads; t++) {
		maxResPFs[t]->Init(true);
		medResPEs[t]->Init(maxResPFs[t].get(), 16, &pathingStates[1]);
		lowResPEs[t]->Init(medResPEs[t].get(), 32, &pathingStates[0]);
	}
	LOG_SL(LOG_SECTION_PATH_MANAGER, L_NOTICE, "TK CPathManager::Finalize PathFinder 0x%p has BLOCKSIZE %d",
	       static_cast<void*>(maxResPFs[0].get()), int(maxResPFs[0]->GetBlockSize()));

	const std::string mapName = (mapInfo != nullptr) ? mapInfo->map.name : std::string();
	std::vector<IPathFinder*> maxFinders, medFinders;
	for (int t = 0; t < numThreads; t++) {
		maxFinders.push_back(maxResPFs[t].get());
		medFinders.push_back(medResPEs[t].get());
	}
	pathingStates[1].SetLoadTexts(loadTexts);
	pathingStates[0].SetLoadTexts(loadTexts);
	pathingStates[1].SetClientLink(link);
	pathingStates[0].SetClientLink(link);
	// State 1 works with the square finders and has no parent state. State 0 takes the medium
	// searchers and state 1 itself, so state 1 has to be initialised first.
	pathingStates[1].Init(maxFinders, nullptr, 16, "pe", mapName);
	pathingStates[0].Init(medFinders, &pathingStates[1], 32, "pe2", mapName);
	finalized = true;
	return ElapsedMs(t0);
}

std::int64_t CPathManager::PostFinalizeRefresh()
{
	const auto t0 = std::chrono::steady_clock::now();
	if (finalized) {
		// The finer level is refreshed first because the coarser one was initialised on top of it.
		pathingStates[1].UpdateVertexPathCosts(-1);
		pathingStates[0].UpdateVertexPathCosts(-1);
	}
	return ElapsedMs(t0);
}

// Gives the calling thread's searcher for level 0 (32 blocks), 1 (16 blocks) or 2 (squares). A
// thread number outside the prepared range yields null after the assertion, so callers must test
// for it.
IPathFinder* CPathManager::GetSearcher(int level) const
{
	// Borrowing another thread's searchers would turn the caller's bug into a silent race.
	const int t = ThreadPool::GetThreadNum();
	const bool own = t >= 0 && t < numThreads;
	TARNEL_ASSERT_MSG(own, "path search on a thread without searchers of its own");
	return own ? pathFinders[std::size_t(t) * 3 + std::size_t(level)] : nullptr;
}

// Returns the path id, or 0 when no request can be taken. Synced requests that are not immediate
// only get a placeholder and a queue entry; the others are searched here on the calling thread.
unsigned int CPathManager::RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal,
                                       float goalRadius, bool synced, bool immediate)
{
	if (!finalized || moveDef == nullptr)
		return 0;

	if (synced && !immediate) {
		MultiPath placeholder;
		// While this result stands, NextWayPoint hands out temporary points. They lead towards the
		// goal held in searchDef, not towards goalPos, which is zero in a placeholder.
		placeholder.searchResult = QueuedResult;
		placeholder.startPos = start;
		placeholder.goalPos = ZeroVector;
		placeholder.searchDef = CCircularSearchConstraint(start, goal, goalRadius, 3.0f, 2000);
		placeholder.moveDef = moveDef;

		PathSearch search{caller, moveDef, start, goal, goalRadius, 0};
		std::lock_guard<std::mutex> lock(pathMutex);
		// A caller with an entry in the queue reuses it and its path id. Two orders to one unit
		// before the next Update return the same id, and only the second goal is searched.
		// Requests without a caller are not merged.
		const auto it = (caller != nullptr) ? queuedByOwner.find(caller) : queuedByOwner.end();
		if (it != queuedByOwner.end()) {
			const ecs::Entity e = it->second;
			PathSearch* queued = requestRegistry.TryGet<PathSearch>(e);
			search.pathId = queued->pathId;
			// An extension turned into a request must lose its marker, or Update would only
			// extend the placeholder and the unit would wait for a search that never runs.
			if (requestRegistry.Has<PathExtension>(e)) {
				requestRegistry.Remove<PathExtension>(e);
				queuedExtensions.erase({caller, queued->pathId});
			}
			*queued = search;
			// Replaces the whole record, so if the queued entry was an extension, the points of
			// the old path are dropped along with it.
			pathMap[search.pathId] = std::move(placeholder);
			return search.pathId;
		}
		search.pathId = ++nextPathId;
		pathMap[search.pathId] = std::move(placeholder);
		const ecs::Entity e = requestRegistry.Create();
		requestRegistry.Emplace<PathSearch>(e, search);
		if (caller != nullptr)
			queuedByOwner[caller] = e;
		return search.pathId;
	}

	// The search runs without the lock, and only the storing of its result below takes it, so a
	// long search does not hold up other users of pathMap.
	MultiPath record = IssuePathRequest(caller, moveDef, start, goal, goalRadius, synced);
	std::lock_guard<std::mutex> lock(pathMutex);
	// Unsynced requests (local Lua) must not move the synced counter: every machine
	// hands out the same synced ids whatever its unsynced code does.
	const unsigned id = synced ? ++nextPathId : (UnsyncedIdBit | ++nextUnsyncedPathId);
	pathMap[id] = std::move(record);
	return id;
}

// Searches in two steps: ArrangePath settles on a level, and if that level has no square points,
// LowRes2MaxRes refines the first stretch. FinalizePath then ties the ends together. The record is
// returned and not stored, so this can run in parallel.
CPathManager::MultiPath CPathManager::IssuePathRequest(CSolidObject* owner, const MoveDef* moveDef, float3 start,
                                                       float3 goal, float goalRadius, bool synced)
{
	// Clamping comes before the positions are divided into square coordinates, so that those stay
	// on the map.
	start.ClampInBounds();
	goal.ClampInBounds();

	MultiPath record;
	record.searchResult = IPath::Failed;
	record.startPos = start;
	record.goalPos = goal;
	// Small goal radii are raised to 16 units, two squares: 5 becomes 16, while 40 stays 40.
	record.searchDef = CCircularSearchConstraint(start, goal, std::max(goalRadius, MinGoalRadius), 3.0f, 2000);
	record.searchDef.synced = synced;
	record.moveDef = moveDef;
	record.owner = owner;

	const IPath::SearchResult r = ArrangePath(record, moveDef, start, goal, owner);
	if (r != IPath::Failed) {
		if (!record.maxResPath.points.empty()) {
			FinalizePath(record, start, goal, r == IPath::NoProgress);
		} else if (r != IPath::NoProgress) {
			LowRes2MaxRes(record, start, owner, synced);
			FinalizePath(record, start, goal, false);
		} else {
			// The start alone stands in as the square path, so a reader finds a point and its
			// square instead of empty lists. Passing true keeps FinalizePath from writing the goal
			// over the far end.
			record.maxResPath.points.push_back(start);
			record.maxResPath.squares.emplace_back(int(start.x / SQUARE_SIZE), int(start.z / SQUARE_SIZE));
			FinalizePath(record, start, goal, true);
		}
	}
	// This is the answer of the level search. A refinement that fails in LowRes2MaxRes does not
	// change it.
	record.searchResult = r;
	return record;
}

// Finds a path at one level and returns how good it is. Short distances get a raw attempt first;
// then the levels are tried from fine to coarse until one finds the goal.
IPath::SearchResult CPathManager::ArrangePath(MultiPath& path, const MoveDef* moveDef, float3 start, float3 goal,
                                              CSolidObject* owner) const
{
	// One check covers the three levels, since the thread test in GetSearcher does not depend on
	// the level.
	if (GetSearcher(2) == nullptr)
		return IPath::Failed;
	CCircularSearchConstraint& def = path.searchDef;
	IPath::Path* levelPaths[3] = {&path.lowResPath, &path.medResPath, &path.maxResPath};
	const float dists[3] = {LowResSearchDist, MedResSearchDist, MaxResSearchDist};

	// With block size 1 the estimate comes out in squares, and the height difference is added in
	// the same unit. An estimate of 45 with 80 units of height gives 45 + 10 = 55, which is past
	// the limit of 50 for the square level.
	const float h = def.Heuristic(unsigned(start.x / SQUARE_SIZE), unsigned(start.z / SQUARE_SIZE), def.goalSquare.x,
	                              def.goalSquare.y, 1);
	const float d = h + std::fabs(goal.y - start.y) / SQUARE_SIZE;
	def.verifyStartBlock = true;

	int bestLevel = -1;
	int bestResult = IPath::Failed;

	if (50.0f * modInfo.pathFinderRawDistMult >= d) {
		// The flags restrict this call to the raw path. They are swapped back afterwards so that
		// the searches below run in full; a raw path that was found skips the loop altogether.
		def.tryRawPath = true;
		def.tryDefaultSearch = false;
		bestResult = GetSearcher(2)->GetPath(*moveDef, def, owner, start, path.maxResPath, RequestNodes);
		bestLevel = 2;
		def.tryRawPath = false;
		def.tryDefaultSearch = true;
	}
	for (int k = 2; k >= 0 && bestResult != IPath::Found; k--) {
		if (dists[k] < d)
			continue;
		def.ignoreConstraint = true;
		def.tryRawPath = false;
		// A coarser Partial or worse never beats a Partial already found.
		def.foundPathOnly = (bestResult == IPath::Partial);
		// Only the answer is kept of the search, not what the searcher holds afterwards.
		def.answerOnly = true;
		const IPath::SearchResult r =
		    GetSearcher(k)->GetPath(*moveDef, def, owner, start, *levelPaths[k], RequestNodes);
		def.foundPathOnly = false;
		def.answerOnly = false;
		// A coarser level must be strictly better to win. A found path is recorded as such,
		// so a long path found at block level is kept rather than searched again below.
		if (SearchRank(r) < SearchRank(bestResult)) {
			bestLevel = k;
			bestResult = r;
		}
	}
	// Later code picks a level by asking which point list is not empty, so points left by a losing
	// level would be taken for the answer.
	for (int k = 0; k < 3; k++) {
		if (k != bestLevel)
			ClearPoints(*levelPaths[k]);
	}
	// Past 200 squares the loop left out the medium level. If nothing was found, that level gets
	// its try here regardless of distance, in place of the low level's points.
	if (bestResult != IPath::Found && d > MedResSearchDist) {
		def.ignoreConstraint = true;
		ClearPoints(path.lowResPath);
		const IPath::SearchResult r =
		    GetSearcher(1)->GetPath(*moveDef, def, owner, start, path.medResPath, RequestNodes);
		bestResult = std::min(bestResult, int(r));
	}
	return IPath::SearchResult(bestResult);
}

// Joins the levels into one line. With square and medium points, the square list ends at the
// start, its front becomes the last medium point, and the front of the medium list becomes the
// goal. Heights are set anew for the move definition at both outer ends.
void CPathManager::FinalizePath(MultiPath& path, float3 start, float3 goal, bool noProgress) const
{
	(void)start, (void)goal;
	const MoveDef& md = *path.moveDef;
	IPath::Path* finest = !path.maxResPath.points.empty()   ? &path.maxResPath
	                      : !path.medResPath.points.empty() ? &path.medResPath
	                      : !path.lowResPath.points.empty() ? &path.lowResPath
	                                                        : nullptr;
	if (finest != nullptr) {
		float3& p = finest->points.back();
		p = start;
		p.y = CMoveMath::yLevel(md, p);
	}
	// Uses the coarse points as LowRes2MaxRes left them, when the back one is the target of the
	// refined stretch. Running this before the refinement would join to a point that is about to
	// be removed.
	if (!path.maxResPath.points.empty() && !path.medResPath.points.empty())
		path.maxResPath.points.front() = path.medResPath.points.back();
	if (!path.medResPath.points.empty() && !path.lowResPath.points.empty())
		path.medResPath.points.front() = path.lowResPath.points.back();
	// Without progress the far end must not be moved to the goal, or the path would claim to lead
	// there.
	if (!noProgress) {
		IPath::Path* coarsest = !path.lowResPath.points.empty()   ? &path.lowResPath
		                        : !path.medResPath.points.empty() ? &path.medResPath
		                        : !path.maxResPath.points.empty() ? &path.maxResPath
		                                                          : nullptr;
		if (coarsest != nullptr) {
			float3& p = coarsest->points.front();
			p = goal;
			p.y = CMoveMath::yLevel(md, p);
		}
	}
}

// Refines the next stretch of a coarse path into squares. It uses up the coarse points near the
// start and searches to the next one that remains, or on to the real goal when none does.
void CPathManager::LowRes2MaxRes(MultiPath& path, float3 start, const CSolidObject* owner, bool synced) const
{
	IPath::Path& c = !path.medResPath.points.empty() ? path.medResPath : path.lowResPath;
	IPathFinder* maxRes = GetSearcher(2);
	if (c.points.empty() || path.moveDef == nullptr || maxRes == nullptr)
		return;
	// The nearest coarse point goes unconditionally; on an extension it is the target of the
	// stretch already refined. With points 400, 230, 100 and 20 units away, this removes the 20,
	// the loop removes the 100, and 230 becomes the target.
	c.points.pop_back();
	while (!c.points.empty() && SqDist2D(c.points.back(), start) < RefineLookAheadSq)
		c.points.pop_back();
	const float3 target = !c.points.empty() ? c.points.back() : c.reachedGoal;

	IPath::SearchResult r;
	// No coarse point is left, so this is the final stretch and the request's own constraint
	// applies, goal radius included. Its startPos has to be current, which the callers see to.
	if (c.points.empty()) {
		path.searchDef.answerOnly = true;
		r = maxRes->GetPath(*path.moveDef, path.searchDef, const_cast<CSolidObject*>(owner), start, path.maxResPath,
		                    RefineNodes);
		path.searchDef.answerOnly = false;
	} else {
		// An intermediate stretch aims at the coarse point itself with radius 0, not with the
		// radius of the order.
		CCircularSearchConstraint def(start, target, 0.0f, 2.0f, 2500);
		def.synced = synced;
		def.answerOnly = true;
		r = maxRes->GetPath(*path.moveDef, def, owner, start, path.maxResPath, RefineNodes);
	}
	// NextWayPointImpl compares points with reachedGoal, so it is given the target here when the
	// search got nowhere.
	if (r == IPath::NoProgress || r == IPath::Failed)
		path.maxResPath.reachedGoal = target;
}

// Returns a copy, so the caller can search and pop points without holding the lock. An unknown id
// gives a default record.
CPathManager::MultiPath CPathManager::GetMultiPathMT(unsigned pathId) const
{
	std::lock_guard<std::mutex> lock(pathMutex);
	const auto it = pathMap.find(pathId);
	return (it != pathMap.end()) ? it->second : MultiPath();
}

// Writes only to an id that still exists, so a path deleted while its copy was being worked on
// does not come back.
void CPathManager::UpdateMultiPathMT(unsigned pathId, const MultiPath& path)
{
	std::lock_guard<std::mutex> lock(pathMutex);
	const auto it = pathMap.find(pathId);
	if (it != pathMap.end())
		it->second = path;
}

std::pair<int, bool> CPathManager::BalanceInterval(std::size_t queuedMedium, std::size_t queuedLow)
{
	// The floor avoids dividing by zero. With 5 medium and 0 low updates the ratio is 500, which
	// the cap turns into an interval of 30; with both empty it is 1, giving an interval of 2 and a
	// plain alternation.
	const float qm = std::max(float(queuedMedium), 0.01f);
	const float ql = std::max(float(queuedLow), 0.01f);
	const float ratio = std::min(qm / ql, 2147483648.0f);
	// The interval is at least 2, so the primary state always gets frames. 90 medium against 30
	// low updates give int(3.5) + 1 = 4: three frames for the medium state, then one for the low.
	if (ratio >= 1.0f)
		return {std::min(int(ratio + 0.5f) + 1, MaxBalanceInterval), true};
	const float inverse = std::min(1.0f / ratio, 2147483648.0f);
	return {std::min(int(inverse + 0.5f) + 1, MaxBalanceInterval), false};
}

void CPathManager::Update()
{
	{
		static const uint32_t timerHash = ManagerTimer("Sim::PathUpdates");
		const ScopedTimer timer(timerHash);
		if (pathHeatMap != nullptr)
			pathHeatMap->UpdateHeatTick();
		// before the block updates, whose square searches read the tables too
		speedTables.Refresh();

		const int f = gs->frameNum;
		// The shares are worked out again every 30 frames, and on the first call, when no primary
		// state has been chosen yet.
		if (f >= nextBalanceFrame || primaryState == nullptr) {
			const auto [interval, mediumFirst] =
			    BalanceInterval(pathingStates[1].GetNumQueuedUpdates(), pathingStates[0].GetNumQueuedUpdates());
			balanceInterval = interval;
			primaryState = mediumFirst ? &pathingStates[1] : &pathingStates[0];
			secondaryState = mediumFirst ? &pathingStates[0] : &pathingStates[1];
			nextBalanceFrame = f + BalancePeriod;
		}
		if (finalized) {
			// With an interval of 4, frames 4, 8 and 12 go to the secondary state and the frames
			// between them to the primary.
			if (f % balanceInterval != 0)
				primaryState->Update();
			else
				secondaryState->Update();
		}
	}
	{
		static const uint32_t timerHash = ManagerTimer("Sim::PathRequests");
		const ScopedTimer timer(timerHash);
		// Copies: each step then owns its input.
		const std::vector<QueuedSearch> queue = GetQueuedSearches();
		// Made here, before the searches read them: once per class and game, and again only
		// where the terrain changes.
		for (const QueuedSearch& q : queue) {
			if (q.search.moveDef != nullptr)
				speedTables.Prepare(*q.search.moveDef);
		}
		// Each step searches with its own thread's searchers and writes only under its own path
		// id, so the steps share no results. Storing goes through the lock in UpdateMultiPathMT.
		for_mt(0, int(queue.size()), [&](int i) {
			const auto& [search, extension] = queue[std::size_t(i)];
			MultiPath record =
			    extension ? ExpandCurrentPath(search.owner, search.pathId, 0, search.startPos, search.goalRadius, false)
			              : IssuePathRequest(search.owner, search.moveDef, search.startPos, search.goalPos,
			                                 search.goalRadius, true);
			UpdateMultiPathMT(search.pathId, record);
		});
		// Both maps hold entities of the registry, so they must be emptied together with it. An
		// entity left behind would make the next RequestPath look up an entry that is gone.
		requestRegistry.Clear();
		queuedByOwner.clear();
		queuedExtensions.clear();
	}
}

// Extensions are counted too, since they also carry a PathSearch. The storage may be null while
// nothing has been queued.
std::size_t CPathManager::GetNumQueuedRequests() const
{
	const ecs::Storage<PathSearch>* storage = requestRegistry.FindStorage<PathSearch>();
	return (storage != nullptr) ? storage->Size() : 0;
}

std::vector<CPathManager::QueuedSearch> CPathManager::GetQueuedSearches() const
{
	std::vector<QueuedSearch> queue;
	const ecs::Storage<PathSearch>* storage = requestRegistry.FindStorage<PathSearch>();
	if (storage == nullptr)
		return queue;
	queue.reserve(storage->Size());
	for (const ecs::Entity e : storage->Packed())
		queue.push_back({*requestRegistry.TryGet<PathSearch>(e), requestRegistry.Has<PathExtension>(e)});
	// Extensions arrive from the parallel movement phase in the order its threads happen
	// to run; the queue order must not depend on that. Path ids are unique in the queue,
	// the rest only makes the order total.
	std::sort(queue.begin(), queue.end(), [](const QueuedSearch& a, const QueuedSearch& b) {
		const int ownerA = (a.search.owner != nullptr) ? a.search.owner->id : -1;
		const int ownerB = (b.search.owner != nullptr) ? b.search.owner->id : -1;
		return std::tie(a.search.pathId, a.extension, ownerA) < std::tie(b.search.pathId, b.extension, ownerB);
	});
	return queue;
}

// Works on a copy of the stored record and returns it; Update does the storing. An unknown path
// comes back unrefined.
CPathManager::MultiPath CPathManager::ExpandCurrentPath(const CSolidObject* owner, unsigned pathId, unsigned retries,
                                                        float3 point, float radius, bool synced)
{
	(void)retries, (void)radius, (void)synced;
	MultiPath record = GetMultiPathMT(pathId);
	if (finalized && record.moveDef != nullptr) {
		// LowRes2MaxRes falls back on searchDef once the coarse points are used up, so its start
		// has to follow the unit.
		record.searchDef.startPos = point;
		LowRes2MaxRes(record, point, owner, true);
		FinalizePath(record, point, record.goalPos, record.searchResult == IPath::NoProgress);
	}
	return record;
}

// Does not lock: the caller must already hold pathMutex, as NextWayPointImpl does.
void CPathManager::QueueExtension(const CSolidObject* owner, const MoveDef* moveDef, float3 start, float3 goal,
                                  float radius, unsigned pathId)
{
	// Keyed by (owner, id): an owner may have refinements of two paths queued, and must
	// not have two of the same one.
	const auto key = std::make_pair(owner, pathId);
	if (queuedExtensions.count(key) != 0)
		return;
	const ecs::Entity e = requestRegistry.Create();
	requestRegistry.Emplace<PathSearch>(e, PathSearch{const_cast<CSolidObject*>(owner), moveDef, start, goal, radius, pathId});
	requestRegistry.Emplace<PathExtension>(e);
	queuedExtensions[key] = e;
	// Points at the latest extension of this owner, which lets a RequestPath before the next
	// Update turn that entry into a full request.
	if (owner != nullptr)
		queuedByOwner[owner] = e;
}

float3 CPathManager::NextWayPoint(const CSolidObject* owner, unsigned int pathID, unsigned int retries, float3 pos,
                                  float radius, bool synced)
{
	return NextWayPointImpl(owner, pathID, retries, pos, radius, synced);
}

// Takes the next waypoint off a copy of the record and stores the copy again. A synced call never
// searches: it queues the refinement for Update and meanwhile lives on the points at hand. An
// unsynced call refines on the spot.
float3 CPathManager::NextWayPointImpl(const CSolidObject* owner, unsigned pathId, unsigned retries, float3 pos,
                                      float radius, bool synced)
{
	if (!finalized || pathId == 0)
		return NoPathPoint;

	MultiPath record = GetMultiPathMT(pathId);
	if (record.searchResult == QueuedResult)
		return TemporaryPoint(pos, record.searchDef.goalPos);
	if (record.searchResult == IPath::Failed || record.moveDef == nullptr)
		return NoPathPoint;

	// Must be the same choice as in LowRes2MaxRes, because the test for extending looks at the
	// point that method would remove next.
	IPath::Path& c = !record.medResPath.points.empty() ? record.medResPath : record.lowResPath;
	// A zero position means "where the owner is" or, without an owner, the nearest point of the
	// square path.
	if (ClosePoints(pos, ZeroVector)) {
		if (owner != nullptr)
			pos = owner->pos;
		else if (!record.maxResPath.points.empty())
			pos = record.maxResPath.points.back();
	}

	// More detail is wanted once the next coarse point is within 160 units or at most two square
	// points remain, which includes none at all.
	const bool extend = (!c.points.empty() && SqDist2D(c.points.back(), pos) < RefineLookAheadSq) ||
	                    record.maxResPath.points.size() <= 2;
	record.searchDef.startPos = pos;
	bool queueExtension = false;
	if (extend) {
		if (synced) {
			queueExtension = true;
		} else {
			LowRes2MaxRes(record, pos, owner, false);
			FinalizePath(record, pos, record.goalPos, record.searchResult == IPath::NoProgress);
		}
	}

	float3 w = NoPathPoint;
	bool done = false;
	// Skips points already within the radius. With radius 16 and points 10, 14 and 30 away, the
	// first two are dropped and the third is returned. If the list runs out, w keeps the last
	// point popped, and stays NoPathPoint only when there was none.
	do {
		if (record.maxResPath.points.empty())
			break;
		w = record.maxResPath.points.back();
		w.y = 0.0f;
		record.maxResPath.points.pop_back();
		if (!(SqDist2D(pos, w) < radius * radius && !ClosePoints(w, record.maxResPath.reachedGoal))) {
			done = true;
			break;
		}
	} while (true);

	if (!done) {
		// Both levels are used up. A found path ends at the goal; otherwise w stays as the loop
		// left it.
		if (c.points.empty()) {
			if (record.searchResult == IPath::Found) {
				w = record.goalPos;
			}
		} else if (!synced) {
			// The inner call starts from the stored record again; a refinement that keeps
			// coming back empty would repeat for ever, so the retries are bounded.
			if (retries < MaxUnsyncedRetries) {
				w = NextWayPointImpl(owner, pathId, retries + 1, pos, radius, false);
				UpdateMultiPathMT(pathId, record);
				return w;
			}
		} else if (ClosePoints(w, NoPathPoint)) {
			// No square point was available, so until Update has refined the path the unit gets a
			// short step towards the next coarse point, recognisable by its y of -1.
			const float3 t = TemporaryPoint(pos, c.points.back());
			if (SqDist2D(pos, t) < radius * radius && !ClosePoints(t, c.reachedGoal))
				c.points.pop_back();
			w = t;
		}
	}

	if (synced && queueExtension) {
		// The new stretch starts at the point after the one handed out now, or at that one if it
		// was the last. When w is temporary or missing there is no real waypoint to build on, so
		// the current position is used.
		float3 s;
		if (!record.maxResPath.points.empty())
			s = record.maxResPath.points.back();
		else if (w.y == -1.0f || (w.x == NoPathPoint.x && w.y == NoPathPoint.y && w.z == NoPathPoint.z))
			s = pos;
		else
			s = w;
		// The lock must end with this block: UpdateMultiPathMT below takes the same mutex, which
		// is not recursive, and would otherwise deadlock.
		std::lock_guard<std::mutex> lock(pathMutex);
		QueueExtension(owner, owner != nullptr ? record.moveDef : nullptr, s, record.searchDef.goalPos, radius, pathId);
	}
	UpdateMultiPathMT(pathId, record);
	return w;
}

// Removes the record and also its queued searches, so Update does not spend a search on a path
// nobody holds.
void CPathManager::DeletePath(unsigned int pathID, bool)
{
	if (pathID == 0)
		return;
	std::lock_guard<std::mutex> lock(pathMutex);
	const auto it = pathMap.find(pathID);
	if (it == pathMap.end())
		return;
	pathMap.erase(it);
	ecs::Storage<PathSearch>* storage = requestRegistry.FindStorage<PathSearch>();
	if (storage == nullptr)
		return;
	// Collected first, because destroying entities changes the storage being walked.
	std::vector<ecs::Entity> doomed;
	for (const ecs::Entity e : storage->Packed()) {
		if (requestRegistry.TryGet<PathSearch>(e)->pathId == pathID)
			doomed.push_back(e);
	}
	for (const ecs::Entity e : doomed) {
		const PathSearch& s = *requestRegistry.TryGet<PathSearch>(e);
		queuedExtensions.erase({s.owner, s.pathId});
		const auto owned = queuedByOwner.find(s.owner);
		// The owner's entry may already refer to a search for another path, which must stay
		// reachable, so it is erased only when it names this entity.
		if (owned != queuedByOwner.end() && owned->second == e)
			queuedByOwner.erase(owned);
		requestRegistry.Destroy(e);
	}
}

// Reverses each list, so the points run from the unit to the goal. `starts` gives the first index
// of each level: 4 square, 3 medium and no low points give 0, 4 and 7. For an unknown id both
// lists stay empty.
void CPathManager::GetPathWayPoints(unsigned int pathID, std::vector<float3>& points, std::vector<int>& starts) const
{
	points.clear();
	starts.clear();
	const auto it = pathMap.find(pathID);
	if (it == pathMap.end())
		return;
	const MultiPath& mp = it->second;
	starts.push_back(0);
	points.insert(points.end(), mp.maxResPath.points.rbegin(), mp.maxResPath.points.rend());
	starts.push_back(int(points.size()));
	points.insert(points.end(), mp.medResPath.points.rbegin(), mp.medResPath.points.rend());
	starts.push_back(int(points.size()));
	points.insert(points.end(), mp.lowResPath.points.rbegin(), mp.lowResPath.points.rend());
}

void CPathManager::GetDetailedPath(unsigned pathId, std::vector<float3>& points) const
{
	points.clear();
	const auto it = pathMap.find(pathId);
	if (it != pathMap.end())
		points.assign(it->second.maxResPath.points.rbegin(), it->second.maxResPath.points.rend());
}

// AddHeat reads its squares from here. The reversal puts the square nearest the unit first, and
// that is the one that gets the most heat.
void CPathManager::GetDetailedPathSquares(unsigned pathId, std::vector<int2>& squares) const
{
	squares.clear();
	const auto it = pathMap.find(pathId);
	if (it != pathMap.end())
		squares.assign(it->second.maxResPath.squares.rbegin(), it->second.maxResPath.squares.rend());
}

// Hands the two block levels to their pathing states. The square level has no such state, so its
// points are not passed on.
void CPathManager::SavePathCacheForPathId(int pathIdToSave)
{
	const auto it = pathMap.find(unsigned(pathIdToSave));
	if (it == pathMap.end() || it->second.moveDef == nullptr)
		return;
	const MultiPath& mp = it->second;
	const CCircularSearchConstraint& d = mp.searchDef;
	if (!mp.lowResPath.points.empty())
		pathingStates[0].PromotePathForCurrentFrame(&mp.lowResPath, IPath::SearchResult(mp.searchResult), d.startPos,
		                                            d.goalPos, d.goalRadiusSq, mp.moveDef->pathType, d.synced);
	if (!mp.medResPath.points.empty())
		pathingStates[1].PromotePathForCurrentFrame(&mp.medResPath, IPath::SearchResult(mp.searchResult), d.startPos,
		                                            d.goalPos, d.goalRadiusSq, mp.moveDef->pathType, d.synced);
}

void CPathManager::TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned)
{
	if (!finalized)
		return;
	pathingStates[1].MapChanged(x1, z1, x2, z2);
	pathingStates[0].MapChanged(x1, z1, x2, z2);
	// The square searches read these tables, so they have to learn of the change just as the block
	// states do.
	speedTables.MapChanged(int(x1), int(z1), int(x2), int(z2));
}

void CPathManager::UpdatePath(const CSolidObject* owner, unsigned int pathID)
{
	if (pathHeatMap != nullptr)
		pathHeatMap->AddHeat(owner, this, pathID);
}

std::uint32_t CPathManager::GetPathCheckSum() const
{
	return pathingStates[0].costChecksum + pathingStates[1].costChecksum;
}

// The names must match those Finalize passes to Init, "pe" for 16 blocks and "pe2" for 32.
void CPathManager::RemoveCacheFiles()
{
	const std::string mapName = (mapInfo != nullptr) ? mapInfo->map.name : std::string();
	pathingStates[1].RemoveCacheFile("pe", mapName);
	pathingStates[0].RemoveCacheFile("pe2", mapName);
}

// x is the medium level and y the low one, the reverse of the index order in pathingStates.
int2 CPathManager::GetNumQueuedBlockUpdates() const
{
	if (!finalized)
		return {0, 0};
	return {int(pathingStates[1].GetNumQueuedUpdates()), int(pathingStates[0].GetNumQueuedUpdates())};
}

std::int64_t CPathManager::GetNumQueuedUpdates() const
{
	const int2 q = GetNumQueuedBlockUpdates();
	// Packs the medium count into the lower 32 bits and the low count into the upper: 3 and 2 give
	// 2 * 4294967296 + 3 = 8589934595. Going through an unsigned type keeps a sign bit from
	// spilling into the other half.
	return std::int64_t(std::uint32_t(q.x)) | (std::int64_t(std::uint32_t(q.y)) << 32);
}

bool CPathManager::SetNodeExtraCosts(const float* costs, unsigned int sizeX, unsigned int sizeZ, bool synced)
{
	if (!finalized || sizeX < 1 || sizeZ < 1 || sizeX > unsigned(mapDims.mapx) || sizeZ > unsigned(mapDims.mapy))
		return false;
	// The costs go to each thread's square finder and to both block states, so that a search sees
	// the same costs whatever thread or level it runs on.
	for (auto& pf : maxResPFs)
		pf->GetNodeStateBuffer().SetNodeExtraCosts(costs, sizeX, sizeZ, synced);
	pathingStates[1].nodeStates.SetNodeExtraCosts(costs, sizeX, sizeZ, synced);
	pathingStates[0].nodeStates.SetNodeExtraCosts(costs, sizeX, sizeZ, synced);
	return true;
}

bool CPathManager::SetNodeExtraCost(unsigned int x, unsigned int z, float cost, bool synced)
{
	// Coordinates are squares and must lie below the map size; on a map 512 squares wide, 511 is
	// the last valid x.
	if (!finalized || x >= unsigned(mapDims.mapx) || z >= unsigned(mapDims.mapy))
		return false;
	for (auto& pf : maxResPFs)
		pf->GetNodeStateBuffer().SetNodeExtraCost(x, z, cost, synced);
	pathingStates[1].nodeStates.SetNodeExtraCost(x, z, cost, synced);
	pathingStates[0].nodeStates.SetNodeExtraCost(x, z, cost, synced);
	return true;
}

float CPathManager::GetNodeExtraCost(unsigned int x, unsigned int z, bool synced) const
{
	if (!finalized || x >= unsigned(mapDims.mapx) || z >= unsigned(mapDims.mapy))
		return 0.0f;
	// Reads the calling thread's own finder. The setters write to the finders of all threads, so
	// the answer does not depend on which one asks.
	const IPathFinder* pf = GetSearcher(2);
	return (pf != nullptr) ? pf->GetNodeStateBuffer().GetNodeExtraCost(x, z, synced) : 0.0f;
}

const float* CPathManager::GetNodeExtraCosts(bool synced) const
{
	const IPathFinder* pf = finalized ? GetSearcher(2) : nullptr;
	// The flag serves as the index: 0 is the unsynced overlay and 1 the synced one. The result is
	// null before Finalize.
	return (pf != nullptr) ? pf->GetNodeStateBuffer().extraCostOverlays[synced] : nullptr;
}

CPathFinder* CPathManager::GetMaxResPF() const
{
	// Thread 0's searcher, as in the two getters below; null when no searchers exist.
	return maxResPFs.empty() ? nullptr : maxResPFs[0].get();
}
IPathFinder* CPathManager::GetMedResPE() const
{
	return medResPEs.empty() ? nullptr : medResPEs[0].get();
}
IPathFinder* CPathManager::GetLowResPE() const
{
	return lowResPEs.empty() ? nullptr : lowResPEs[0].get();
}
PathingState* CPathManager::GetMedResPS() const
{
	return &pathingStates[1];
}
PathingState* CPathManager::GetLowResPS() const
{
	return &pathingStates[0];
}
} // namespace HAPFS
