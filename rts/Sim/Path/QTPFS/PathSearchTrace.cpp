// Turning a found chain of search nodes into the path record: tracing the
// waypoints and node entries, one smoothing pass that pulls waypoints onto the
// straight line across shared edges, the flags, bounding box and re-search
// point; and adapting another path's result for a search of the same hash.
#include "Sim/Path/QTPFS/PathSearch.h"

#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Rules/ModInfo.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace QTPFS {
namespace {
	// Staging record for one node of the route. The chains are collected first because the number
	// of waypoints, and so the size of the path arrays, is known only afterwards.
	struct TracePoint {
		float3 point;
		uint32_t nodeIndex = 0;
		uint32_t nodeNumber = 0;
		int xmin = 0;
		int zmin = 0;
		int xmax = 0;
		int zmax = 0;
		bool offPathNode = false;
		float pathDistance = 0.0f;
		int pathPointIndex = -1;
	};

	// The node's rectangle must have been loaded before, as it is copied here. The marked flag
	// travels as a bit inside nodeIndex and is stripped when the path entry is written.
	TracePoint MakeTracePoint(const float3& p, const SearchNode& n, bool marked, bool offPath)
	{
		TracePoint tp;
		tp.point = p;
		tp.nodeIndex = n.index | (marked ? PathSearch::NoWaypointBit : 0u);
		tp.nodeNumber = n.nodeNumber;
		tp.xmin = n.xmin;
		tp.zmin = n.zmin;
		tp.xmax = n.xmax;
		tp.zmax = n.zmax;
		tp.offPathNode = offPath;
		return tp;
	}

	float TraceDistance(const float3& a, const float3& b)
	{
		const float dx = a.x - b.x;
		const float dz = a.z - b.z;
		return math::sqrt(dx * dx + dz * dz);
	}

	// Covers the points from first to the end in x and z; y is left as it was. With no points in
	// that range the box stays inverted, its minimum above its maximum.
	void BoxOverPoints(IPath& path, std::size_t first)
	{
		path.boundingBoxMins.x = 1000000.0f;
		path.boundingBoxMins.z = 1000000.0f;
		path.boundingBoxMaxs.x = -1000000.0f;
		path.boundingBoxMaxs.z = -1000000.0f;
		for (std::size_t i = first; i < path.points.size(); ++i) {
			const float3& p = path.points[i];
			path.boundingBoxMins.x = std::min(path.boundingBoxMins.x, p.x);
			path.boundingBoxMins.z = std::min(path.boundingBoxMins.z, p.z);
			path.boundingBoxMaxs.x = std::max(path.boundingBoxMaxs.x, p.x);
			path.boundingBoxMaxs.z = std::max(path.boundingBoxMaxs.z, p.z);
		}
		path.boundingBoxFromNodes = false;
	}

	/// Bits as the nodes' relation: 1 b above a, 2 right of it, 4 below, 8 left.
	unsigned EntryRelation(const IPath::PathNodeData& a, const IPath::PathNodeData& b)
	{
		unsigned rel = 0;
		rel |= (b.zmax == a.zmin) ? 1u : 0u;
		rel |= (b.xmin == a.xmax) ? 2u : 0u;
		rel |= (b.zmin == a.zmax) ? 4u : 0u;
		rel |= (b.xmax == a.xmin) ? 8u : 0u;
		return rel;
	}

	/// The entry point of `later` from `before`: the shared corner, or the shared edge at the
	/// middle of the narrower node; unchanged when they do not touch.
	void RecomputeNetPoint(IPath::PathNodeData& later, const IPath::PathNodeData& before)
	{
		// The narrower node's full side lies on the shared edge, so its middle is a point both
		// nodes touch. On equal width the later node is taken.
		const bool laterNarrower = (later.xmax - later.xmin) <= (before.xmax - before.xmin);
		const IPath::PathNodeData& n = laterNarrower ? later : before;
		const IPath::PathNodeData& o = laterNarrower ? before : later;
		const bool xTouch = n.xmax == o.xmin || n.xmin == o.xmax;
		const bool zTouch = n.zmax == o.zmin || n.zmin == o.zmax;
		const bool xOverlap = n.xmin < o.xmax && o.xmin < n.xmax;
		const bool zOverlap = n.zmin < o.zmax && o.zmin < n.zmax;
		const int width = n.xmax - n.xmin;
		if (xTouch && zTouch) {
			const int cx = (n.xmax == o.xmin) ? n.xmax : n.xmin;
			const int cz = (n.zmax == o.zmin) ? n.zmax : n.zmin;
			later.netPoint = float2(float(cx * 8), float(cz * 8));
		} else if (zTouch && xOverlap) {
			const int ez = (n.zmax == o.zmin) ? n.zmax : n.zmin;
			// Squares become elmos by the factor 8: a node over x 8..12 has its middle at square
			// 10, which is 80. The same width serves the z case, nodes being square.
			later.netPoint = float2(float((n.xmin + width / 2) * 8), float(ez * 8));
		} else if (xTouch && zOverlap) {
			const int ex = (n.xmax == o.xmin) ? n.xmax : n.xmin;
			later.netPoint = float2(float(ex * 8), float((n.zmin + width / 2) * 8));
		}
	}
} // namespace

// Joins the two half chains in travel order and writes points and node entries. Returns true when
// the bounding box was taken from the nodes; false means a bare two-point route, for which
// Finalize builds the box from the points.
bool PathSearch::TracePath(IPath& path)
{
	DirectionalSearchData& fwd = directionalData[0];
	const DirectionalSearchData& bwd = directionalData[1];
	std::deque<TracePoint> trace;
	// Counts traced nodes that get an entry but no waypoint, so that the point array can be sized
	// without them.
	std::size_t marked = 0;
	// A chain is never longer than the pool; the bound keeps a broken one from looping.
	const std::size_t maxSteps = NodeLayer::MaxNodes;

	if (fwd.srcSearchNode->index != bwd.srcSearchNode->index) {
		if (!(haveFullPath && useNearestEndPoint)) {
			float3 p = bwd.tgtPoint;
			std::size_t steps = 0;
			// Backward parents already lead towards the goal, so nodes are appended. A backward
			// net point lies on the goal side of its node, which makes it the entry point of the
			// next one; p therefore lags one node behind. Without a full route these nodes are
			// kept as off-path entries and produce no waypoints.
			for (SearchNode* n = bwd.tgtSearchNode; n != nullptr && steps < maxSteps; n = n->prevNode, ++steps) {
				LoadNodeRect(*n);
				trace.push_back(MakeTracePoint(p, *n, !haveFullPath, !haveFullPath));
				marked += haveFullPath ? 0 : 1;
				p = float3(n->netPoint.x, 0.0f, n->netPoint.y);
			}
		}
		SearchNode* n = fwd.tgtSearchNode;
		// Forward parents lead back to the start, so each node goes to the front. The source is
		// left to the block below, since it has no entry point of its own.
		for (std::size_t steps = 0; n != nullptr && n->prevNode != nullptr && n != fwd.srcSearchNode && steps < maxSteps;
		     n = n->prevNode, ++steps) {
			LoadNodeRect(*n);
			trace.push_front(MakeTracePoint(float3(n->netPoint.x, 0.0f, n->netPoint.y), *n, false, false));
		}
		if (n != nullptr) {
			LoadNodeRect(*n);
			// The unit already stands in this node, so it gets an entry without a waypoint.
			trace.push_front(MakeTracePoint(ZeroVector, *n, true, false));
			++marked;
		}
	}

	const bool twoPoints = (fwd.srcSearchNode->index == bwd.srcSearchNode->index) || trace.empty();
	if (twoPoints) {
		path.AllocPoints(2);
		path.AllocNodes(0);
		path.points[0] = fwd.srcPoint;
		path.points[1] = fwd.tgtPoint;
		path.goalPosition = goalPosition;
		return false;
	}

	float3 mins(std::numeric_limits<float>::infinity(), 0.0f, std::numeric_limits<float>::infinity());
	float3 maxs(-1.0f, 0.0f, -1.0f);
	// The box spans whole node rectangles, off-path ones included, so smoothing waypoints along
	// shared edges does not make it stale.
	for (const TracePoint& tp : trace) {
		mins.x = std::min(mins.x, float(tp.xmin * 8));
		mins.z = std::min(mins.z, float(tp.zmin * 8));
		maxs.x = std::max(maxs.x, float(tp.xmax * 8));
		maxs.z = std::max(maxs.z, float(tp.zmax * 8));
	}
	// The two extra points are start and end. Five traced nodes with just the source marked give 4
	// waypoints and 6 points.
	path.AllocPoints(trace.size() - marked + 2);
	path.AllocNodes(trace.size());
	path.boundingBoxMins = mins;
	path.boundingBoxMaxs = maxs;
	path.boundingBoxFromNodes = true;
	// During a repair the forward target was the repair point; the last point of the route must be
	// the real goal again.
	if (repairActive)
		directionalData[0].tgtPoint = goalPosition;

	std::vector<float> distances;
	std::vector<int> indices;
	// Index 0 is reserved for the start, so waypoints count from 1.
	int k = 1;
	float runLength = 0.0f;
	float3 prev = fwd.srcPoint;
	for (std::size_t j = 0; j < trace.size(); ++j) {
		TracePoint& tp = trace[j];
		const bool hasWaypoint = (tp.nodeIndex & NoWaypointBit) == 0;
		if (hasWaypoint) {
			runLength += TraceDistance(prev, tp.point);
			tp.pathPointIndex = k;
			tp.pathDistance = runLength;
			path.points[std::size_t(k)] = tp.point;
			prev = tp.point;
			distances.push_back(runLength);
			indices.push_back(k);
			++k;
		}
		IPath::PathNodeData& e = path.nodes[j];
		e.nodeIndex = tp.nodeIndex & ~NoWaypointBit;
		e.nodeNumber = tp.nodeNumber;
		e.netPoint = float2(tp.point.x, tp.point.z);
		e.pathPointIndex = hasWaypoint ? tp.pathPointIndex : -1;
		e.xmin = tp.xmin;
		e.zmin = tp.zmin;
		e.xmax = tp.xmax;
		e.zmax = tp.zmax;
		e.offPathNode = tp.offPathNode;
	}
	path.points.front() = fwd.srcPoint;
	path.points.back() = directionalData[0].tgtPoint;
	path.goalPosition = goalPosition;
	runLength += TraceDistance(prev, path.points.back());
	// Just a partial route with an owner and enough length gets a point at which to search again;
	// otherwise the index stays at the 0 that Finalize set.
	if (!haveFullPath && owner != nullptr && runLength >= modInfo.qtRefreshPathMinDist)
		SetRepathTrigger(path, distances, indices, runLength);
	return true;
}

// Walks the waypoints from the end and keeps the earliest one not before the halfway mark, outside
// the first and last quarter of the refresh distance. With that distance 400, a total of 1000 and
// waypoints every 100, it passes from 900 down to 500 and stops at 400, so the trigger is waypoint
// 5.
void PathSearch::SetRepathTrigger(IPath& path, const std::vector<float>& distances, const std::vector<int>& indices,
                                  float total) const
{
	const float q = modInfo.qtRefreshPathMinDist / 4.0f;
	int candidate = 0;
	for (std::size_t i = distances.size(); i-- > 0;) {
		const float d = distances[i];
		if (d > total - q)
			continue;
		// A waypoint before halfway is taken if no later one qualified. Indices 1 and 2 are too
		// near the start, and 0 means no trigger.
		if (d < q || (candidate != 0 && d < total * 0.5f) || indices[i] <= 2)
			break;
		candidate = indices[i];
	}
	path.repathTriggerIndex = unsigned(candidate);
}

// Fills the path from the finished search. The trigger index is cleared first, because TracePath
// may set it and smoothing may shift it.
bool PathSearch::Finalize(IPath& path)
{
	path.repathTriggerIndex = 0;
	path.isRawPath = rawPathCheck;
	bool boxFromNodes = false;
	if (rawPathCheck) {
		path.AllocPoints(2);
		path.points[0] = directionalData[0].srcPoint;
		path.points[1] = directionalData[0].tgtPoint;
		path.points[0].y = 0.0f;
		path.points[1].y = 0.0f;
	} else {
		boxFromNodes = TracePath(path);
		if (path.points.size() != 2)
			SmoothPathIter(path);
	}
	path.nextPointIndex = 0;
	path.repairPointIndex = 0;
	path.repathRequested = false;
	// Built after smoothing, since this box depends on the final points.
	if (!boxFromNodes)
		BoxOverPoints(path, 0);
	if (goalSubstituted) {
		// a route to a substitute target counts as partial
		haveFullPath = false;
		havePartialPath = true;
	}
	path.haveFullPath = haveFullPath;
	path.havePath = havePartialPath;
	return havePartialPath;
}

void PathSearch::SmoothPath(IPath& path) const
{
	if (path.points.size() != 2)
		SmoothPathIter(path);
}

// Makes one pass from the last inner waypoint to the first, so an erased element shifts only
// positions already handled. It relies on point c being the entry into node c, with node 0 holding
// the start; the size check turns away paths with too few node entries for that.
bool PathSearch::SmoothPathIter(IPath& path) const
{
	if (path.points.size() <= 2 || path.nodes.size() + 1 < path.points.size())
		return false;
	bool changed = false;
	for (std::size_t c = path.points.size() - 2; c >= 1; --c) {
		float3 result;
		if (c >= path.nodes.size())
			continue;
		const IPath::PathNodeData& a = path.nodes[c];
		const IPath::PathNodeData& b = path.nodes[c - 1];
		if (!SmoothPathPoints(a, b, path.points[c + 1], path.points[c], path.points[c - 1], result))
			continue;
		changed = true;
		const float3 eps(0.0001f, 0.0001f, 0.0001f);
		// A waypoint that lands on a neighbouring one adds nothing and is erased together with the
		// node that the route no longer crosses: node c if it fell on the next point, node c - 1
		// if on the previous.
		const bool onNext = result.equals(path.points[c + 1], eps);
		const bool onPrev = !onNext && result.equals(path.points[c - 1], eps);
		if (!onNext && !onPrev) {
			path.points[c] = result;
			continue;
		}
		const bool lastButOne = (c == path.points.size() - 2);
		path.points.erase(path.points.begin() + std::ptrdiff_t(c));
		// Points behind the erased one move down by one, so a trigger among them must follow.
		if (c < path.repathTriggerIndex)
			--path.repathTriggerIndex;
		const std::size_t removedEntry = onNext ? c : c - 1;
		path.nodes.erase(path.nodes.begin() + std::ptrdiff_t(removedEntry));
		// Erasing an entry gives its successor a new predecessor, so the entry point between those
		// two has to be computed again.
		const std::size_t fix = (lastButOne || !onNext) ? c - 1 : c;
		if (fix > 0 && fix < path.nodes.size())
			RecomputeNetPoint(path.nodes[fix], path.nodes[fix - 1]);
	}
	return changed;
}

// Here a is the later node and b the earlier, while p0, p1 and p2 are the next, current and
// previous waypoints. p1 is moved to where the straight line from p0 to p2 crosses the shared
// edge, or else to the better end of that edge. Returns false if p1 should stay.
bool PathSearch::SmoothPathPoints(const IPath::PathNodeData& a, const IPath::PathNodeData& b, const float3& p0,
                                  const float3& p1, const float3& p2, float3& result)
{
	const float3 d01 = (p1 - p0).SafeNormalize();
	const float3 d12 = (p2 - p1).SafeNormalize();
	float3 d02 = (p2 - p0).SafeNormalize();
	const float straight = d01.dot(d12);
	// The value is the cosine of the turn at p1; 0.995 is about 5.7 degrees, too slight a bend to
	// be worth moving the point.
	if (straight >= 0.995f)
		return false;

	const float sx1 = float(std::max(a.xmin, b.xmin) * 8);
	const float sx2 = float(std::min(a.xmax, b.xmax) * 8);
	const float sz1 = float(std::max(a.zmin, b.zmin) * 8);
	const float sz2 = float(std::min(a.zmax, b.zmax) * 8);
	const float xEdge = float(((d02.x > 0.0f) ? a.xmax : a.xmin) * 8);
	const float zEdge = float(((d02.z > 0.0f) ? a.zmax : a.zmin) * 8);
	// Keeps the divisions below away from zero when the line runs parallel to an axis.
	d02.x = (math::fabs(d02.x) <= 0.001f) ? 0.001f : d02.x;
	d02.z = (math::fabs(d02.z) <= 0.001f) ? 0.001f : d02.z;

	float3 endA;
	float3 endB;
	const unsigned rel = EntryRelation(a, b);
	if (rel == 1 || rel == 4) {
		// With p0 at (100, 32), p2 at (20, 112) and the edge at z = 64, the line covers 32 in z
		// and so moves 32 in x, which gives x = 68.
		const float x = p0.x + (zEdge - p0.z) / d02.z * d02.x;
		if (x >= sx1 && x <= sx2 && p1.z >= sz1 && p1.z <= sz2) {
			result = float3(x, 0.0f, p1.z);
			// A shift of 0.05 elmos or less counts as no change.
			return (result - p1).SqLength2D() > 0.0025f;
		}
		endA = float3(sx1, p1.y, p1.z);
		endB = float3(sx2, p1.y, p1.z);
	} else if (rel == 2 || rel == 8) {
		const float z = p0.z + (xEdge - p0.x) / d02.x * d02.z;
		if (p1.x >= sx1 && p1.x <= sx2 && z >= sz1 && z <= sz2) {
			result = float3(p1.x, 0.0f, z);
			return (result - p1).SqLength2D() > 0.0025f;
		}
		endA = float3(p1.x, p1.y, sz1);
		endB = float3(p1.x, p1.y, sz2);
	} else if (rel == 3 || rel == 6 || rel == 9 || rel == 12) {
		const float z = p0.z + (xEdge - p0.x) / d02.x * d02.z;
		// At a corner the overlap shrinks to a single point, so there is no edge to slide along
		// and the line has to pass through that point.
		if (!(p1.x >= sx1 && p1.x <= sx2 && z >= sz1 && z <= sz2))
			return false;
		result = float3(p1.x, 0.0f, z);
		return (result - p1).SqLength2D() > 0.0025f;
	} else {
		// entries that share neither an edge nor a corner: the waypoint stays
		return false;
	}
	// The line misses the shared edge. The cosine of the bend at each end is compared, larger
	// being straighter, and an end is used only if it beats the present bend.
	const float cosA = (endA - p0).SafeNormalize().dot((p2 - endA).SafeNormalize());
	const float cosB = (endB - p0).SafeNormalize().dot((p2 - endB).SafeNormalize());
	if (std::max(cosA, cosB) <= straight)
		return false;
	result = (cosB >= std::max(straight, cosA)) ? endB : endA;
	return (result - p1).SqLength2D() > 0.0025f;
}

// Takes over the result of another path and fits it to this search's own start and goal.
bool PathSearch::SharedFinalize(const IPath& srcPath, IPath& path)
{
	path.points = srcPath.points;
	path.nodes = srcPath.nodes;
	if (!path.points.empty()) {
		path.points.front() = directionalData[0].srcPoint;
		// A partial route ends short of the goal, so its last point is kept.
		if (srcPath.haveFullPath)
			path.points.back() = directionalData[0].tgtPoint;
	}
	if (srcPath.boundingBoxFromNodes) {
		path.boundingBoxMins = srcPath.boundingBoxMins;
		path.boundingBoxMaxs = srcPath.boundingBoxMaxs;
		path.boundingBoxFromNodes = true;
	} else {
		// The box starts two points before the next one and not below index 0: next index 5 starts
		// at 3, next index 1 at 0.
		BoxOverPoints(path, std::size_t(std::max<int>(int(path.nextPointIndex), 2) - 2));
	}
	path.repairPointIndex = 0;
	path.repathRequested = false;
	path.haveFullPath = srcPath.haveFullPath;
	path.havePath = srcPath.havePath;
	path.searchTime = srcPath.searchTime;
	path.repathTriggerIndex = srcPath.repathTriggerIndex;
	path.isRawPath = srcPath.isRawPath;
	path.goalPosition = goalPosition;
	haveFullPath = srcPath.haveFullPath;
	havePartialPath = srcPath.havePath;
	SmoothSharedPath(path);
	return true;
}

// Only the first waypoint is smoothed, because replacing the start changed the angle there. The
// node entered at that waypoint is the first after node 0 that carries a point index.
void PathSearch::SmoothSharedPath(IPath& path) const
{
	if (path.points.size() <= 2 || path.nodes.size() < 2)
		return;
	std::size_t ai = path.nodes.size() - 2;
	for (std::size_t j = 1; j < path.nodes.size(); ++j) {
		if (path.nodes[j].pathPointIndex != -1) {
			ai = j;
			break;
		}
	}
	float3 result;
	if (SmoothPathPoints(path.nodes[ai], path.nodes[0], path.points[2], path.points[1], path.points[0], result))
		path.points[1] = result;
}
} // namespace QTPFS
