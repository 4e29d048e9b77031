// What a re-tessellated area did to the synced unit paths of its layer: which
// must be searched again now, which get a re-search point further ahead, and
// up to which waypoint each old route is invalid. The cache only collects
// these findings per layer; the path manager applies them in its update. Each
// layer's list is written by the one thread that updates that layer, while the
// path records are not changed. Synced.
#pragma once

#include "System/Rectangle.h"

#include <vector>

namespace QTPFS {
class NodeLayer;
class IPath;

class PathCache {
public:
	struct DirtyPathDetail {
		int pathId = 0;
		/// The waypoint index at which the owner should ask for a new route; 0 for none.
		unsigned repathTriggerIndex = 0;
		/// The waypoint index up to which the old route is invalid.
		unsigned repairPointIndex = 0;
		/// The path needs a new search now.
		bool markDirty = false;
	};

	/// One empty list per layer.
	void Init(std::size_t numLayers) { dirtyPaths.assign(numLayers, {}); }
	/// Records the paths of the layer that the area (squares, maxima exclusive) touches;
	/// false when there are no synced paths at all.
	bool MarkDeadPaths(const SRectangle& area, const NodeLayer& layer);
	/// The record for one path, if the area touches it; exposed for the rules' own checks.
	static bool CheckPath(const IPath& path, const SRectangle& area, const NodeLayer& layer, DirtyPathDetail& out);

	std::vector<std::vector<DirtyPathDetail>> dirtyPaths;
};
} // namespace QTPFS
