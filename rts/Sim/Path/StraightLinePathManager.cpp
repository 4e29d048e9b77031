/*
 * Keeps a table from path id to goal and answers waypoint queries from it. RequestPath adds an
 * entry, the first NextWayPoint marks it answered, and DeletePath erases it; an id not in the
 * table gives (-1, -1, -1).
 */
#include "Sim/Path/StraightLinePathManager.h"

#include <algorithm>

unsigned int CStraightLinePathManager::RequestPath(CSolidObject*, const MoveDef*, float3, float3 goal, float, bool,
                                                   bool)
{
	const std::scoped_lock lock(mutex);
	const unsigned int id = nextPathID;
	// Id 0 means "no path"; skip it when the counter wraps.
	nextPathID = (nextPathID == 0xFFFFFFFFu) ? 1 : nextPathID + 1;
	paths[id] = Path{goal, false};
	return id;
}

float3 CStraightLinePathManager::NextWayPoint(const CSolidObject*, unsigned int pathID, unsigned int, float3 callerPos,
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
	// The step never overshoots: a goal 100 away gives a point 16 along, a goal 10 away gives the
	// goal's own x and z. The test avoids dividing by zero when the caller stands on the goal.
	if (len > 0.0f)
		dir *= std::min(ProvisionalStep, len) / len;
	return {callerPos.x + dir.x, -1.0f, callerPos.z + dir.z};
}

void CStraightLinePathManager::DeletePath(unsigned int pathID, bool)
{
	const std::scoped_lock lock(mutex);
	paths.erase(pathID);
}
