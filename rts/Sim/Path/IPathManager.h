// The path finder's interface as the rest of the simulation calls it. The base
// is the null path manager: every operation does nothing or answers "no path",
// so `pathManager` (which always points at a manager, the null one when no
// finder exists) may be called at any time. The game creates the finder with
// GetInstance while it loads and frees it at the end. Synced; waypoint queries
// may come from several threads at once (each for its own path), the rest from
// the main thread.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <string>
#include <vector>

class CSolidObject;
struct SClientLink;
struct MoveDef;

namespace creg {
class ISerializer;
}

class IPathManager {
public:
	/// The path finder types, the numbers of the mod rule that chooses one.
	static constexpr int NoPathFinder = -1;
	static constexpr int HierarchicalPathFinder = 0;
	static constexpr int QuadTreePathFinder = 1;

	/// Creates a finder of a path finder type; null when that finder is not available.
	/// Where a finder's load texts go (the load screen), handed by whoever builds the finder;
	/// false when nobody shows them, and the finder logs the text then. Any thread.
	using LoadTextSink = bool (*)(const std::string& text, bool replaceLast);
	using FinderFactory = IPathManager* (*)(LoadTextSink loadTexts, const SClientLink* link);

	constexpr IPathManager() = default;
	virtual ~IPathManager() = default;

	/// The manager of a path finder type, stored in `pathManager`, which shows its load texts
	/// through loadTexts (null: it logs them); a manager that already exists is returned
	/// unchanged. Types without a finder keep the null manager.
	static IPathManager* GetInstance(int type, LoadTextSink loadTexts = nullptr, const SClientLink* link = nullptr);
	/// Destroys a finder (never the null manager) and points `pathManager` at the null manager.
	static void FreeInstance(IPathManager* manager);
	/// Installs how GetInstance creates the finder of type 0 or 1 (null removes it) and returns
	/// the one installed before. The finders register themselves while the program starts.
	static FinderFactory SetFinderFactory(int type, FinderFactory factory);

	/// -1 none, 0 hierarchical, 1 quad-tree.
	virtual int GetPathFinderType() const { return NoPathFinder; }
	/// Checksum of the finder's precomputed data; 0 when there is none.
	virtual std::uint32_t GetPathCheckSum() const { return 0; }
	/// Milliseconds the finalisation took.
	virtual std::int64_t Finalize() { return 0; }
	virtual std::int64_t PostFinalizeRefresh() { return 0; }

	/// Whether move definitions may keep their directional and shortest-path flags.
	virtual bool AllowDirectionalPathing() { return false; }
	virtual bool AllowShortestPath() { return false; }

	/// Whether the finder replaced the path's waypoints since the last ClearPathUpdated.
	virtual bool PathUpdated(unsigned int pathID) { return (void)pathID, false; }
	virtual void ClearPathUpdated(unsigned int pathID) { (void)pathID; }

	/// Deletes the finder's cache files.
	virtual void RemoveCacheFiles() {}
	/// Once per simulation frame.
	virtual void Update() {}
	/// The owner is following the path.
	virtual void UpdatePath(const CSolidObject* owner, unsigned int pathID) { (void)owner, (void)pathID; }
	/// The caller no longer needs the path; force asks for immediate removal.
	virtual void DeletePath(unsigned int pathID, bool force) { (void)pathID, (void)force; }

	/// The next waypoint: y is -1 while the path is still searched (a point a little towards
	/// the goal); x and z are -1 when there is no path.
	virtual float3 NextWayPoint(const CSolidObject* owner, unsigned int pathID, unsigned int retries, float3 callerPos,
	                            float radius, bool synced)
	{
		(void)owner, (void)pathID, (void)retries, (void)callerPos, (void)radius, (void)synced;
		return {-1.0f, -1.0f, -1.0f};
	}
	virtual bool CurrentWaypointIsUnreachable(unsigned int pathID) { return (void)pathID, false; }
	virtual bool NextWayPointIsUnreachable(unsigned int pathID) { return (void)pathID, false; }

	/// Every waypoint of the path into outPoints, and into outStarts the three indices at which
	/// the finder's resolutions begin. The null manager leaves both lists untouched.
	virtual void GetPathWayPoints(unsigned int pathID, std::vector<float3>& outPoints,
	                              std::vector<int>& outStarts) const
	{
		(void)pathID, (void)outPoints, (void)outStarts;
	}

	/// Queues a path from start to goal; its id, 0 when no path was created.
	virtual unsigned int RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal,
	                                 float goalRadius, bool synced, bool immediate)
	{
		(void)caller, (void)moveDef, (void)start, (void)goal, (void)goalRadius, (void)synced, (void)immediate;
		return 0;
	}

	/// The squares from (x1, z1) up to but excluding (x2, z2) changed cost; `type` is the
	/// terrain-change code (0 heights, 1 type set, 2 speed modifiers, 3-5 blocking).
	virtual void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type)
	{
		(void)x1, (void)z1, (void)x2, (void)z2, (void)type;
	}

	/// A caller-owned overlay of sizeX x sizeZ costs (null detaches it); whether it was accepted.
	virtual bool SetNodeExtraCosts(const float* costs, unsigned int sizeX, unsigned int sizeZ, bool synced)
	{
		return (void)costs, (void)sizeX, (void)sizeZ, (void)synced, false;
	}
	virtual bool SetNodeExtraCost(unsigned int x, unsigned int z, float cost, bool synced)
	{
		return (void)x, (void)z, (void)cost, (void)synced, false;
	}
	virtual float GetNodeExtraCost(unsigned int x, unsigned int z, bool synced) const
	{
		return (void)x, (void)z, (void)synced, 0.0f;
	}
	virtual const float* GetNodeExtraCosts(bool synced) const { return (void)synced, nullptr; }

	/// Two 32-bit counts of queued work, the first in the low half.
	virtual std::int64_t GetNumQueuedUpdates() const { return 0; }
	/// Keep the cached result of that path.
	virtual void SavePathCacheForPathId(int pathIdToSave) { (void)pathIdToSave; }

	/// Writes or reads the finder's synced state (paths, caches, costs and queues) in a saved
	/// game; a finder without it keeps none, and its loaded units search their paths anew.
	virtual void SerializeSyncedState(creg::ISerializer* s) { (void)s; }
	/// Whether the synced path exists (found, searched or queued).
	virtual bool HasPath(unsigned int pathID) const { return (void)pathID, false; }
};

/// The null path manager: answers every query with "nothing".
inline constinit IPathManager nullPathManager;
/// The current path manager; the null manager unless a finder exists.
inline constinit IPathManager* pathManager = &nullPathManager;
