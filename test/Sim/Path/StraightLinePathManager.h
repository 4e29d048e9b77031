// A path manager double that answers every request with the straight line to
// the goal, for tests and benchmarks of movement that should not depend on the
// path finder. A path's first waypoint is provisional (a point a little towards
// the goal, y = -1, as while a search runs); later queries give the goal itself.
// Safe to call from several threads: one lock guards the path table. Ids are
// handed out in request order.
#pragma once

#include "Sim/Path/IPathManager.h"

#include <algorithm>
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

inline unsigned int CStraightLinePathManager::RequestPath(CSolidObject*, const MoveDef*, float3, float3 goal, float, bool,
                                                   bool)
{
	const std::scoped_lock lock(mutex);
	const unsigned int id = nextPathID;
	// Id 0 means "no path"; skip it when the counter wraps.
	nextPathID = (nextPathID == 0xFFFFFFFFu) ? 1 : nextPathID + 1;
	paths[id] = Path{goal, false};
	return id;
}

inline float3 CStraightLinePathManager::NextWayPoint(const CSolidObject*, unsigned int pathID, unsigned int, float3 callerPos,
                                              float, bool)
{
	const std::scoped_lock lock(mutex);
	const auto it = paths.find(pathID);
	if (it == paths.end())
		return {-1.0f, -1.0f, -1.0f};

	Path& path = it->second;
	if (path.answered)
		return path.goal;

	path.answered = true;
	float3 dir(path.goal.x - callerPos.x, 0.0f, path.goal.z - callerPos.z);
	const float len = dir.Length2D();
	if (len > 0.0f)
		dir *= std::min(ProvisionalStep, len) / len;
	return {callerPos.x + dir.x, -1.0f, callerPos.z + dir.z};
}

inline void CStraightLinePathManager::DeletePath(unsigned int pathID, bool)
{
	const std::scoped_lock lock(mutex);
	paths.erase(pathID);
}
