/*
 * Turns one re-tessellated rectangle into a test that can be run against many path records, and
 * each hit into a repath trigger, a repair point and a dirty flag. SetupAreaTest derives the test
 * from the layer's root grid. CheckWithTest applies it to one path, first by bounding box, then by
 * node numbers, or by the first segment where the path has no nodes. MarkDeadPaths runs it over
 * the registry's paths and appends hits to the layer's list, while CheckPath tests a single
 * record.
 */
#include "Sim/Path/QTPFS/PathCache.h"

#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/Node.h"
#include "Sim/Path/QTPFS/NodeLayer.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/CollisionVolume.h"

#include <algorithm>

namespace QTPFS {
namespace {
	struct AreaTest {
		uint32_t virtualNumber = 0;
		uint32_t mask = 0;
		int width = 0;
		SRectangle area;
		CollisionVolume box;
		float3 centre;

		bool NodeInArea(const IPath::PathNodeData& n) const
		{
			// The mask drops the digits below the area's own depth, so a node inside the area
			// matches its number; the width test keeps out nodes larger than the area.
			return (n.xmax - n.xmin) <= width && (n.nodeNumber & mask) == virtualNumber;
		}
		bool PointInArea(const float3& p) const
		{
			return p.x >= float(area.x1 * 8) && p.x < float(area.x2 * 8) && p.z >= float(area.y1 * 8) &&
			       p.z < float(area.y2 * 8);
		}
		bool SegmentCrosses(const float3& a, const float3& b) const
		{
			if (PointInArea(a) || PointInArea(b))
				return true;
			// The box is built around the origin, so the segment is shifted by the centre first.
			CollisionQuery q;
			return CCollisionHandler::IntersectBox(&box, a - centre, b - centre, &q);
		}
	};

	// On false, t is only partly filled and must not be used.
	bool SetupAreaTest(const SRectangle& area, const NodeLayer& layer, AreaTest& t)
	{
		t.area = area;
		t.width = area.x2 - area.x1;
		const int rootSize = layer.GetRootNodeSize();
		const int root = (rootSize == 0) ? 0 : (area.x1 / rootSize) + (area.y1 / rootSize) * layer.GetRootsPerRow();
		if (root < 0 || root >= layer.GetRootCount() || !layer.HasPage(uint32_t(root)))
			return false;
		const PathSearch helper;
		int depth = 0;
		t.virtualNumber = helper.GenerateVirtualNodeNumber(layer.GetRootNode(root), t.width, area.x1, area.y1, &depth);
		// Each level takes three bits. With MAX_DEPTH 8 and an area at depth 2, the low 18 bits
		// are cleared and the mask is 0xFFFC0000. Shifting by 32 would be undefined, hence the
		// zero case.
		const uint32_t lowBits = 3u * uint32_t(INode::MAX_DEPTH - depth);
		t.mask = (lowBits >= 32u) ? 0u : ~((1u << lowBits) - 1u);
		t.virtualNumber &= t.mask;
		t.box.InitShape(float3(float(t.width * 8), 1.0f, float((area.y2 - area.y1) * 8)), ZeroVector,
		                CollisionVolume::COLVOL_TYPE_BOX, CollisionVolume::COLVOL_HITTEST_CONT,
		                CollisionVolume::COLVOL_AXIS_Y);
		// Midpoint in squares times 8: edges 16 and 32 give (16 + 32) * 4 = 192.
		t.centre = float3(float((area.x1 + area.x2) * 4), 0.0f, float((area.y1 + area.y2) * 4));
		return true;
	}

	bool CheckWithTest(const IPath& path, const AreaTest& t, PathCache::DirtyPathDetail& out)
	{
		const SRectangle& a = t.area;
		if (float(a.x2 * 8) < path.boundingBoxMins.x || float(a.y2 * 8) < path.boundingBoxMins.z ||
		    float(a.x1 * 8) > path.boundingBoxMaxs.x || float(a.y1 * 8) > path.boundingBoxMaxs.z)
			return false;
		// At least 2, so that start cannot wrap below zero; nextPointIndex 5 gives start 3.
		const unsigned next = std::max(path.nextPointIndex, 2u);
		const unsigned start = next - 2u;
		const unsigned firstDirty = path.repairPointIndex;
		out.pathId = path.pathId;

		if (path.isRawPath || path.nodes.empty()) {
			if (path.points.empty())
				return false;
			const float3& p0 = path.points[0];
			const float3& p1 = path.points[std::min<std::size_t>(1, path.points.size() - 1)];
			if (!t.SegmentCrosses(p0, p1))
				return false;
			out.repathTriggerIndex = 0;
			out.repairPointIndex = std::max(firstDirty, start);
			out.markDirty = path.isRawPath || firstDirty > start;
			return true;
		}

		const unsigned numNodes = unsigned(path.nodes.size());
		const unsigned scanEnd = path.boundingBoxFromNodes ? numNodes : unsigned(path.points.size()) - 1u;
		unsigned last = firstDirty;
		bool found = false;
		if (scanEnd <= firstDirty) {
			if (firstDirty == 0)
				return false;
		} else {
			bool onPath = false;
			// Runs backwards, so the first on-path hit is the furthest one and fixes how far the
			// old route is invalid. An off-path hit is only remembered, since the path does not
			// pass that node.
			for (unsigned i = scanEnd; i-- > firstDirty;) {
				if (i >= numNodes)
					continue;
				const IPath::PathNodeData& n = path.nodes[i];
				if (!n.offPathNode) {
					if (t.NodeInArea(n)) {
						last = i + 1;
						found = true;
						onPath = true;
						break;
					}
				} else if (!found && t.NodeInArea(n)) {
					found = true;
				}
			}
			if (!onPath) {
				last = firstDirty;
				if (firstDirty == 0) {
					if (!found)
						return false;
					out.repathTriggerIndex = 0;
					out.repairPointIndex = start;
					out.markDirty = false;
					return true;
				}
			}
		}

		const unsigned limit = (path.repathTriggerIndex != 0) ? path.repathTriggerIndex : numNodes;
		const unsigned repair = std::max(start, last);
		for (unsigned i = start; i < limit && i < numNodes; ++i) {
			const IPath::PathNodeData& n = path.nodes[i];
			if (n.offPathNode)
				break;
			// The second condition also catches a stretch left by an earlier repair point. With
			// nextPointIndex 5, a first hit on node 3 or 4 asks for a search now, while one on
			// node 7 sets the trigger to 8.
			if (t.NodeInArea(n) || i + 1 == last) {
				out.repairPointIndex = repair;
				if (i <= next - 1u) {
					out.repathTriggerIndex = 0;
					out.markDirty = true;
				} else {
					out.repathTriggerIndex = i + 1;
					out.markDirty = false;
				}
				if (start >= last)
					out.markDirty = false;
				return true;
			}
		}
		// The forward scan met no hit before its limit; a touch found by the backward scan is
		// still reported, without trigger or dirty mark.
		if (!found)
			return false;
		out.repathTriggerIndex = 0;
		out.repairPointIndex = repair;
		out.markDirty = false;
		return true;
	}
} // namespace

using DirtyPathDetail = PathCache::DirtyPathDetail;

bool PathCache::CheckPath(const IPath& path, const SRectangle& area, const NodeLayer& layer, DirtyPathDetail& out)
{
	AreaTest t;
	if (!SetupAreaTest(area, layer, t))
		return false;
	out = {};
	return CheckWithTest(path, t, out);
}

// True means that paths exist, not that one was hit, so it is also returned when the layer has no
// list or the area no root.
bool PathCache::MarkDeadPaths(const SRectangle& area, const NodeLayer& layer)
{
	ecs::Storage<IPath>* paths = registry.FindStorage<IPath>();
	if (paths == nullptr || paths->Size() == 0)
		return false;
	AreaTest t;
	const uint32_t layerNum = layer.GetLayerNumber();
	if (layerNum >= dirtyPaths.size() || !SetupAreaTest(area, layer, t))
		return true;
	std::vector<DirtyPathDetail>& out = dirtyPaths[layerNum];
	for (std::size_t pos = paths->Size(); pos-- > 0;) {
		const ecs::Entity e = paths->Packed()[pos];
		const IPath& path = *paths->Get(uint32_t(pos));
		// A deleted path drops its owner at once (the unit may die before the path goes) but
		// must still be found here, so that a change that touches it destroys it.
		const bool owned = path.owner != nullptr || registry.Has<PathDelayedDelete>(e);
		if (!owned || path.pathType != int(layerNum) || registry.Has<PathIsTemp>(e))
			continue;
		DirtyPathDetail d;
		if (CheckWithTest(path, t, d))
			out.push_back(d);
	}
	return true;
}
} // namespace QTPFS
