// The path finder's interface as the rest of the simulation calls it. The base
// answers every query with "not supported" or "no path" and ignores terrain
// changes, so it serves until a path finder exists. The active manager is `pathManager` (null
// when none is set). Synced; main thread only.
#pragma once

#include "System/float3.h"

class CSolidObject;
struct MoveDef;

class IPathManager {
public:
	virtual ~IPathManager() = default;

	/// The squares from (x1, z1) up to but excluding (x2, z2) changed cost; `type` is the
	/// terrain-change code (0 heights, 1 type set, 2 speed modifiers, 3-5 blocking).
	virtual void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type)
	{
		(void)x1, (void)z1, (void)x2, (void)z2, (void)type;
	}
	virtual bool AllowDirectionalPathing() { return false; }

	/// Queues a path from start to goal; its id, 0 when none could be queued.
	virtual unsigned int RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal,
	                                 float goalRadius, bool synced, bool immediate)
	{
		(void)caller, (void)moveDef, (void)start, (void)goal, (void)goalRadius, (void)synced, (void)immediate;
		return 0;
	}
	/// The next waypoint: y is -1 while the path is still searched (a point a little towards
	/// the goal); x and z are -1 when there is no path.
	virtual float3 NextWayPoint(const CSolidObject* owner, unsigned int pathID, unsigned int retries, float3 callerPos,
	                            float radius, bool synced)
	{
		(void)owner, (void)pathID, (void)retries, (void)callerPos, (void)radius, (void)synced;
		return {-1.0f, -1.0f, -1.0f};
	}
	virtual void DeletePath(unsigned int pathID, bool force) { (void)pathID, (void)force; }
	virtual void UpdatePath(const CSolidObject* owner, unsigned int pathID) { (void)owner, (void)pathID; }
	virtual bool PathUpdated(unsigned int pathID) { return (void)pathID, false; }
	virtual void ClearPathUpdated(unsigned int pathID) { (void)pathID; }
	virtual bool CurrentWaypointIsUnreachable(unsigned int pathID) { return (void)pathID, false; }
	virtual bool AllowShortestPath() { return false; }
};

inline IPathManager* pathManager = nullptr;
