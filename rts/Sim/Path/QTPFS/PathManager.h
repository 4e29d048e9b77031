// The quad-tree path finder's manager: it owns one node layer per move
// definition, the per-thread records of layer updates and searches, the
// per-layer queues of changed map blocks and the sharing chains of equal
// searches. It loads its layers on a thread of its own, turns requests into
// path and search entities of the finder's registries, hands out waypoints,
// and once per frame works off map changes, re-searches invalidated paths and
// runs the queued searches: raw checks in parallel while the frame waits, node
// searches in the background, applied at the start of the next update in a
// fixed order. Created and destroyed on the game-load thread or the main
// thread; requests, deletions and the update on the main thread; waypoint
// queries also from the movement phase's workers, each for its own path.
// Synced (the unsynced registry's paths aside).
#pragma once

#include "Sim/Path/IPathManager.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/PathCache.h"
#include "Sim/Path/QTPFS/PathThreads.h"
#include "Sim/Path/QTPFS/Registry.h"
#include "System/Threading/ThreadSlots.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QTPFS {
class IPath;
class PathSearch;

/// The per-thread slot of threads that build layers while the game loads (the finder's
/// loading thread and the game's loader): apart from the main thread's slot 0, which the
/// pool also hands them, so that their move-math scratch and visit marks stay their own.
constexpr int LoaderThreadSlot = ThreadPool::MaxThreadSlots - 1;

/// Messages of the loading thread for the load screen, relayed by the thread waiting in
/// Finalize to the sink the manager was handed, or logged without one.
struct PMLoadScreen {
	void AddMessage(const std::string& text);
	/// Passes the queued messages to the sink, in order (null: the log).
	void Relay(IPathManager::LoadTextSink sink);

	std::vector<std::string> messages;
	std::mutex mutex;
	std::thread thread;
	std::atomic<bool> loading{false};
};
extern PMLoadScreen pmLoadScreen;

class PathManager : public IPathManager {
public:
	/// The changed 16 x 16 blocks of one layer that wait for re-evaluation: a block is
	/// queued exactly when its pending bit is set.
	struct MapChangeTrack {
		std::vector<bool> blockPending;
		std::deque<int> blockQueue;

		/// Queues the block unless it is pending already.
		void QueueBlock(int blockIndex);
	};

	/// What a background search needs, resolved on the simulation thread before dispatch, so
	/// that the task never looks into the registry while the frame changes it.
	struct SearchTask {
		PathSearch* search = nullptr;
		/// The record the search writes (the working copy of a unit path).
		IPath* path = nullptr;
		const IPath* partialHead = nullptr;
		bool partialHeadPending = false;
		const IPath* sharedHead = nullptr;
		bool sharedHeadPending = false;
		bool pathValid = false;
	};

	/// Where the last update's time went, for profiling; never read by the simulation.
	struct FrameTimes {
		std::int64_t totalNs = 0;
		std::int64_t rawPhaseNs = 0;
		/// The calling thread's processor time in the raw phase (its part of the raw checks).
		std::int64_t rawPhaseOwnCpuNs = 0;
		/// Waiting for the previous update's background searches.
		std::int64_t waitNs = 0;
		/// The search time of the results applied (their searches ran in the background).
		std::int64_t appliedSearchNs = 0;
	};

	/// A provisional waypoint lies this far from the caller.
	static constexpr float ProvisionalStep = 8.0f;
	/// Squared horizontal distance below which a waypoint counts as reached.
	static constexpr float WaypointReachedSq = 90.88f;
	/// Frames a deleted path that serves others is kept.
	static constexpr int SharedDeleteDelay = 30;
	/// Frames after the first dirty mark before re-searching, and frames the re-searches take.
	static constexpr int DirtyPathSpread = 30;

	/// Shows its load texts through loadTexts (null: it logs them).
	explicit PathManager(LoadTextSink loadTexts = nullptr);
	~PathManager() override;
	PathManager(const PathManager&) = delete;
	PathManager& operator=(const PathManager&) = delete;

	/// Logs component storages of the finder's registry that are not empty.
	static void InitStatic();

	int GetPathFinderType() const override { return QuadTreePathFinder; }
	std::uint32_t GetPathCheckSum() const override { return pfsCheckSum; }
	std::int64_t Finalize() override;
	std::int64_t PostFinalizeRefresh() override;
	bool AllowShortestPath() override { return true; }

	bool PathUpdated(unsigned int pathID) override;
	void ClearPathUpdated(unsigned int pathID) override;
	void Update() override;
	void DeletePath(unsigned int pathID, bool force) override;
	float3 NextWayPoint(const CSolidObject* owner, unsigned int pathID, unsigned int retries, float3 callerPos,
	                    float radius, bool synced) override;
	bool CurrentWaypointIsUnreachable(unsigned int pathID) override;
	bool NextWayPointIsUnreachable(unsigned int pathID) override;
	void GetPathWayPoints(unsigned int pathID, std::vector<float3>& outPoints,
	                      std::vector<int>& outStarts) const override;
	unsigned int RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal,
	                         float goalRadius, bool synced, bool immediate) override;
	void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type) override;
	std::int64_t GetNumQueuedUpdates() const override;
	void SerializeSyncedState(creg::ISerializer* s) override;
	bool HasPath(unsigned int pathID) const override;

	// loading and map changes
	void Load();
	void InitRootSize(const SRectangle& r);
	void InitNodeLayersThreaded(const SRectangle& r);
	/// Prepares layer `layerNum` and builds its roots over `mapRect` (squares) at `rootNodeSize`.
	void InitNodeLayer(unsigned layerNum, const SRectangle& mapRect);
	/// Re-evaluates `r` of a layer (an initial update), or with an empty rectangle the next
	/// queued block of the layer (an incremental one). `threadIndex` selects the record.
	void UpdateNodeLayer(unsigned layerNum, const SRectangle& r, int threadIndex);
	void MapChanged(int x1, int z1, int x2, int z2);
	/// The per-frame share of the queued blocks of every layer.
	void ProcessMapChanges();
	/// Applies the path cache's records (map changes that touched paths).
	void ApplyDirtyPathRecords();
	int GetMemFootPrint() const;

	// requests
	unsigned int QueueSearch(const CSolidObject* object, const MoveDef* moveDef, const float3& start,
	                         const float3& goal, float radius, bool synced, bool immediate, bool rawCheck);
	void DeletePathEntity(unsigned int pathID);
	void RemovePathSearch(unsigned int pathID);
	void RemovePathFromShared(ecs::Entity pathID);
	void RemovePathFromPartialShared(ecs::Entity pathID);

	// the search queue
	void QueueDeadPathSearches();
	void ExecuteQueuedSearches();
	void ReadyQueuedSearches();
	bool InitializeSearch(ecs::Entity searchEntity);
	void ProcessPathSearch(int position, bool rawPhase);
	void ExecuteSearch(const SearchTask& task, NodeLayer& layer, int threadNum);
	unsigned int ExecuteImmediateSearch(unsigned int pathID);
	ecs::Entity RequeueSearch(IPath& path, bool rawCheck, bool allowSharing, bool repair);
	/// Steps 6 and 7 of the update alone.
	void ThreadUpdate();
	/// Waits for the background searches of the last update (done by the sync system too).
	void WaitForPendingSearches();

	NodeLayer& GetNodeLayer(unsigned layerNum) { return layers[layerNum]; }
	const NodeLayer& GetNodeLayer(unsigned layerNum) const { return layers[layerNum]; }
	std::size_t GetNumNodeLayers() const { return layers.size(); }

	std::vector<NodeLayer> layers;
	PathCache pathCache;
	std::vector<SearchThreadData> searchThreads;
	std::vector<UpdateThreadData> updateThreads;
	std::vector<MapChangeTrack> mapChangeTracks;
	std::vector<uint8_t> layerUpdateOrder;
	std::map<std::pair<uint64_t, int64_t>, ecs::Entity> sharedPaths;
	std::map<std::pair<uint64_t, int64_t>, ecs::Entity> partialSharedPaths;
	/// One per scheduled search of the background phase, in group order.
	std::vector<SearchTask> searchTasks;
	int changeBlocksX = 0;
	int changeBlocksZ = 0;
	int changeBlockSize = 16;
	int rootNodeSize = 0;
	std::uint32_t pfsCheckSum = 0;
	bool layersReady = false;
	ecs::Entity managerEntity = NullEntity;
	FrameTimes lastFrameTimes;
	int refreshDirtyPathRateFrame = INT_MAX;
	int updateDirtyPathRate = 0;
	int updateDirtyPathRemainder = 0;

private:
	LoadTextSink loadTexts;

	SRectangle NextQueuedBlock(unsigned layerNum);
	void PrepareUpdateRecord(UpdateThreadData& ud, unsigned layerNum, const INode& n, int threadIndex) const;
	SearchTask ResolveTask(ecs::Entity searchEntity);
	void ApplyRawResults();
	void EnsureSearchThreads();
};

/// The current path manager when it is the quad-tree one, else null.
PathManager* GetQuadTreeManager();
/// The path record of a valid id (IPath, then the immediate and the unsynced kinds); null otherwise.
IPath* GetPath(unsigned int pathID);
/// The record a queued search writes: the working copy, else the unsynced path.
IPath* GetSearchPath(unsigned int pathID);
/// The search record of a search entity of either registry.
PathSearch* GetSearch(unsigned int searchID);
/// The registry a path or search id belongs to.
ecs::Registry& RegistryOf(unsigned int id);
/// The bounding box over the waypoints from max(next, 2) - 2 on.
void BoxOverWaypoints(IPath& path);
/// Finishes a processed synced search: its result into the path, markers, chains, requeues.
void FinishPathSearch(PathManager& manager, PathSearch& search);
} // namespace QTPFS
