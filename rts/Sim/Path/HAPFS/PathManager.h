// The hierarchical path finder behind the path manager interface. A request is
// searched at up to three resolutions (squares, blocks of 16, blocks of 32); a
// long path reaches its goal at block level and only the stretch ahead of the
// unit is refined to squares, moving forward as the unit takes waypoints. The
// move types' requests and refinements are queued and searched together in one
// parallel loop per frame, each thread with searchers of its own. Two pathing
// states hold the block data and share one per-frame update budget.
// Synced. The main thread requests, deletes, changes terrain and updates;
// waypoint queries also come from the parallel movement phase (each for its own
// path). One mutex guards the path table, the id counters and the request queue.
#pragma once

#include "Sim/Ecs/EntityRegistry.h"
#include "Sim/Path/HAPFS/IPath.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/SquareSpeedTables.h"
#include "Sim/Path/IPathManager.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/float3.h"
#include "System/type2.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CSolidObject;
class PathFlowMap;
struct MoveDef;

namespace HAPFS {
class IPathFinder;
class CPathFinder;
class CPathEstimator;
class PathingState;
class PathHeatMap;

/// A queued request (alone) or, with PathExtension, a queued refinement of path pathId.
struct PathSearch {
	CSolidObject* owner = nullptr;
	const MoveDef* moveDef = nullptr;
	float3 startPos;
	float3 goalPos;
	float goalRadius = 0.0f;
	unsigned pathId = 0;
};
struct PathExtension {};

/// The request queue of the hierarchical manager; empty after every Update.
extern ecs::Registry requestRegistry;

class CPathManager : public IPathManager {
public:
	/// Answer of searchResult while a queued request waits for the next Update.
	static constexpr int QueuedResult = 4;
	/// Unsynced waypoint queries refine again at most this many times in one call.
	static constexpr unsigned MaxUnsyncedRetries = 4;
	/// Unsynced ids carry this bit, so they never meet the synced counter's ids.
	static constexpr unsigned UnsyncedIdBit = 0x80000000u;

	struct MultiPath {
		MultiPath();
		MultiPath(const MultiPath&) = default;
		MultiPath& operator=(const MultiPath&) = default;
		MultiPath(MultiPath&& other) noexcept;
		MultiPath& operator=(MultiPath&& other) noexcept;

		IPath::Path lowResPath;
		IPath::Path medResPath;
		IPath::Path maxResPath;
		int searchResult = IPath::Failed;
		float3 startPos;
		float3 goalPos;
		CCircularSearchConstraint searchDef;
		const MoveDef* moveDef = nullptr;
		CSolidObject* owner = nullptr;
	};

	/// Its estimators show their load texts through loadTexts (null: they log them) and
	/// tell the server their progress through link (null: nobody).
	explicit CPathManager(LoadTextSink loadTexts = nullptr, const SClientLink* link = nullptr);
	~CPathManager() override;

	int GetPathFinderType() const override { return HierarchicalPathFinder; }
	std::uint32_t GetPathCheckSum() const override;
	std::int64_t Finalize() override;
	std::int64_t PostFinalizeRefresh() override;
	bool AllowDirectionalPathing() override { return true; }
	void RemoveCacheFiles() override;
	void Update() override;
	void UpdatePath(const CSolidObject* owner, unsigned int pathID) override;
	void DeletePath(unsigned int pathID, bool force) override;
	float3 NextWayPoint(const CSolidObject* owner, unsigned int pathID, unsigned int retries, float3 callerPos,
	                    float radius, bool synced) override;
	bool CurrentWaypointIsUnreachable(unsigned int) override { return false; }
	void GetPathWayPoints(unsigned int pathID, std::vector<float3>& outPoints,
	                      std::vector<int>& outStarts) const override;
	unsigned int RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal, float goalRadius,
	                         bool synced, bool immediate) override;
	void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type) override;
	bool SetNodeExtraCosts(const float* costs, unsigned int sizeX, unsigned int sizeZ, bool synced) override;
	bool SetNodeExtraCost(unsigned int x, unsigned int z, float cost, bool synced) override;
	float GetNodeExtraCost(unsigned int x, unsigned int z, bool synced) const override;
	const float* GetNodeExtraCosts(bool synced) const override;
	std::int64_t GetNumQueuedUpdates() const override;
	void SavePathCacheForPathId(int pathIdToSave) override;
	void SerializeSyncedState(creg::ISerializer* s) override;
	bool HasPath(unsigned int pathID) const override;
	/// Refuses a read finder state whose queued searches name no path or one twice.
	static void CheckPendingLoad();
	/// Moves the paths and queued searches a saved game read into the manager that read
	/// them, once the package's pointers are mended.
	static void TakePendingLoad();

	/// Queued block updates of the medium and the low state; (0, 0) before Finalize.
	int2 GetNumQueuedBlockUpdates() const;

	MultiPath IssuePathRequest(CSolidObject* owner, const MoveDef* moveDef, float3 start, float3 goal, float goalRadius,
	                           bool synced);
	IPath::SearchResult ArrangePath(MultiPath& path, const MoveDef* moveDef, float3 start, float3 goal,
	                                CSolidObject* owner) const;
	void FinalizePath(MultiPath& path, float3 start, float3 goal, bool noProgress) const;
	void LowRes2MaxRes(MultiPath& path, float3 start, const CSolidObject* owner, bool synced) const;
	MultiPath ExpandCurrentPath(const CSolidObject* owner, unsigned pathId, unsigned retries, float3 point,
	                            float radius, bool synced);
	MultiPath GetMultiPathMT(unsigned pathId) const;
	void UpdateMultiPathMT(unsigned pathId, const MultiPath& path);
	void GetDetailedPath(unsigned pathId, std::vector<float3>& points) const;
	void GetDetailedPathSquares(unsigned pathId, std::vector<int2>& squares) const;

	/// The update balance: frames of each cycle on which the secondary state updates, and
	/// whether the medium state is the primary one, for the two queue lengths.
	static std::pair<int, bool> BalanceInterval(std::size_t queuedMedium, std::size_t queuedLow);

	/// The main thread's square-level finder.
	CPathFinder* GetMaxResPF() const;
	IPathFinder* GetMedResPE() const;
	IPathFinder* GetLowResPE() const;
	PathingState* GetMedResPS() const;
	PathingState* GetLowResPS() const;
	const CSquareSpeedTables& GetSpeedTables() const { return speedTables; }
	/// The searcher of level k (0 low, 1 medium, 2 max) of the calling thread; null
	/// (a failed assertion) on a thread that has no searchers of its own.
	IPathFinder* GetSearcher(int level) const;
	std::size_t GetNumQueuedRequests() const;
	/// A queued search and whether it extends its path rather than searching it anew.
	struct QueuedSearch {
		PathSearch search;
		bool extension = false;
	};
	/// The queued searches in the order Update serves them: by path id, whatever the
	/// order in which the parallel movement phase queued them.
	std::vector<QueuedSearch> GetQueuedSearches() const;
	/// What the debug overlay reads between frames, when no search runs.
	const emilib::HashMap<unsigned, MultiPath, tarnel::synced_hash<unsigned>>& GetPathMap() const { return pathMap; }
	const PathHeatMap* GetHeatMap() const { return pathHeatMap; }
	const ::PathFlowMap* GetFlowMap() const { return pathFlowMap; }

private:
	LoadTextSink loadTexts;
	const SClientLink* link;

	void InitStatic();
	/// Queues an extension unless one for (owner, id) is already queued. Under the mutex.
	void QueueExtension(const CSolidObject* owner, const MoveDef* moveDef, float3 start, float3 goal, float radius,
	                    unsigned pathId);
	float3 NextWayPointImpl(const CSolidObject* owner, unsigned pathId, unsigned retries, float3 pos, float radius,
	                        bool synced);

	mutable std::mutex pathMutex;
	bool finalized = false;
	::PathFlowMap* pathFlowMap = nullptr;
	PathHeatMap* pathHeatMap = nullptr;
	emilib::HashMap<unsigned, MultiPath, tarnel::synced_hash<unsigned>> pathMap;
	unsigned nextPathId = 0;
	unsigned nextUnsyncedPathId = 0;
	int nextBalanceFrame = 0;
	int balanceInterval = 0;
	PathingState* primaryState = nullptr;
	PathingState* secondaryState = nullptr;
	int numThreads = 0;

	std::vector<std::unique_ptr<CPathEstimator>> medResPEs;
	std::vector<std::unique_ptr<CPathEstimator>> lowResPEs;
	std::vector<std::unique_ptr<CPathFinder>> maxResPFs;
	/// Three per slot: low estimator, medium estimator, max finder.
	std::vector<IPathFinder*> pathFinders;
	/// The square speeds the max finders read, made for the classes of queued requests.
	CSquareSpeedTables speedTables;

	/// The queued entity of each owner (requests and extensions), so a request finds it
	/// without scanning the queue.
	std::map<const CSolidObject*, ecs::Entity> queuedByOwner;
	/// Queued extensions by (owner, path id).
	std::map<std::pair<const CSolidObject*, unsigned>, ecs::Entity> queuedExtensions;
};

/// The pathing states: 1 medium (blocks of 16, tag "pe"), 0 low (blocks of 32, tag "pe2").
PathingState& GetPathingState(int index);
} // namespace HAPFS
