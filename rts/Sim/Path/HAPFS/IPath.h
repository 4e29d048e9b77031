// What one resolution of a hierarchical search gives back: its result code and
// its path (waypoints goal first, their squares, goals, radius and cost). Plain
// values, copied into and out of the path caches. Synced.
#pragma once

#include "System/float3.h"
#include "System/type2.h"

#include <limits>
#include <vector>

namespace HAPFS::IPath {
enum SearchResult {
	/// A node satisfying the goal test was reached.
	Found = 0,
	/// No node closer to the goal than the start node was reached.
	NoProgress = 1,
	/// The search stopped early; the path leads to the node with the lowest heuristic.
	Partial = 2,
	/// No search ran, the start was not placed, or a straight-line search failed.
	Failed = 3,
};

struct Path {
	/// Waypoints from the reached goal back to the start (goal first).
	std::vector<float3> points;
	/// The squares of the waypoints; filled by the square finder only.
	std::vector<int2> squares;
	float3 requestedGoal;
	/// The first waypoint, set when a path was built.
	float3 reachedGoal;
	float goalRadius = -1.0f;
	/// +infinity while searching, then the search's cost.
	float cost = -1.0f;
};

inline constexpr float InfiniteCost = std::numeric_limits<float>::infinity();
} // namespace HAPFS::IPath
