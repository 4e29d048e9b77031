// A path manager that answers every request with the straight line to the
// goal, until the path finders exist. A path's first waypoint is provisional
// (a point a little towards the goal, y = -1, as while a search runs); later
// queries give the goal itself. Safe to call from several threads: one lock
// guards the path table. Synced: ids are handed out in request order.
#pragma once

#include "Sim/Path/IPathManager.h"

#include <map>
#include <mutex>

class CStraightLinePathManager : public IPathManager {
public:
	unsigned int RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal, float goalRadius,
	                         bool synced, bool immediate) override;
	float3 NextWayPoint(const CSolidObject* owner, unsigned int pathID, unsigned int retries, float3 callerPos,
	                    float radius, bool synced) override;
	void DeletePath(unsigned int pathID, bool force) override;

	/// Distance, in world units, of the provisional waypoint from the caller.
	static constexpr float ProvisionalStep = 16.0f;

private:
	struct Path {
		float3 goal;
		bool answered = false;
	};
	std::mutex mutex;
	std::map<unsigned int, Path> paths;
	unsigned int nextPathID = 1;
};
