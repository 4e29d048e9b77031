// The neighbour links of leaves: after an area was re-tessellated, every leaf
// near it drops or purges the links that point into the area and gathers the
// leaves it now borders there from the relink grid (sides first, then the
// corners whose flanks are passable).
//
// A leaf outside the area also faces it across its corners: a corner whose
// diagonal or flank squares lie in the area is examined again, and a corner
// link past a flank in the area is purged with the links into it. Otherwise a
// leaf that touches the area only diagonally, or borders it with one side,
// would lose the diagonal links into the area at every update (and keep ones
// past a flank that has closed since), so links would depend on the order in
// which areas were updated rather than on the terrain.
#include "Sim/Path/QTPFS/Node.h"
#include "Sim/Path/QTPFS/NodeLayer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace QTPFS {
namespace {
	enum ESide { SideLeft = 0, SideRight = 1, SideTop = 2, SideBottom = 3 };

	/// Not partially closed: a flank whose cost marks closed squares blocks a corner move.
	bool IsFlankOpen(const INode& f)
	{
		return f.moveCost < INode::ClosedCostScale / float(f.xsize() * f.zsize());
	}

	bool SquareInArea(int2 s, const SRectangle& u)
	{
		return s.x >= u.x1 && s.x < u.x2 && s.y >= u.y1 && s.y < u.y2;
	}

	/// The diagonal square and the two flank squares of one corner of a node.
	struct SCornerSquares {
		int sideA;
		int sideB;
		int2 d;
		int2 f1;
		int2 f2;
	};

	/// The corners in their examination order: top-left, bottom-left, top-right, bottom-right.
	std::array<SCornerSquares, 4> CornersOf(const INode& n)
	{
		const int x1 = n.xmin(), z1 = n.zmin(), x2 = n.xmax(), z2 = n.zmax();
		return {{
		    {SideLeft, SideTop, {x1 - 1, z1 - 1}, {x1 - 1, z1}, {x1, z1 - 1}},
		    {SideLeft, SideBottom, {x1 - 1, z2}, {x1 - 1, z2 - 1}, {x1, z2}},
		    {SideRight, SideTop, {x2, z1 - 1}, {x2, z1}, {x2 - 1, z1 - 1}},
		    {SideRight, SideBottom, {x2, z2}, {x2, z2 - 1}, {x2 - 1, z2}},
		}};
	}

	/// The corner a two-bit relation describes (-1 for an edge relation).
	int CornerOfRelation(unsigned rel)
	{
		switch (rel) {
		case 9:
			return 0;
		case 12:
			return 1;
		case 3:
			return 2;
		case 6:
			return 3;
		default:
			return -1;
		}
	}

	bool CornerFacesArea(const SCornerSquares& c, const SRectangle& u)
	{
		return SquareInArea(c.d, u) || SquareInArea(c.f1, u) || SquareInArea(c.f2, u);
	}
} // namespace

bool INode::OverlapsArea(const SRectangle& u) const
{
	return x1 < u.x2 && x2 > u.x1 && z1 < u.y2 && z2 > u.y1;
}

void INode::PurgeLinks(const NodeLayer& layer, const SRectangle& u)
{
	const std::array<SCornerSquares, 4> corners = CornersOf(*this);
	for (uint32_t i = numNeighbours; i-- > 0;) {
		const INode& n = layer.GetPoolNode(neighbours[i].nodeId);
		const int corner = CornerOfRelation(GetNeighborRelation(n));
		const bool flankInArea = corner >= 0 && CornerFacesArea(corners[std::size_t(corner)], u);
		if (!n.IsFreed() && n.IsLeaf() && !n.OverlapsArea(u) && !flankInArea)
			continue;
		neighbours[i] = neighbours[numNeighbours - 1];
		--numNeighbours;
	}
}

bool INode::UpdateNeighborCache(NodeLayer& layer, const UpdateThreadData& ud)
{
	if (GetMaxNumNeighbors() == 0)
		return true;
	if (OverlapsArea(ud.updateArea))
		numNeighbours = 0;
	else
		PurgeLinks(layer, ud.updateArea);
	CollectNeighbours(layer, ud);
	AppendLinks(layer);
	return true;
}

void INode::CollectNeighbours(NodeLayer& layer, const UpdateThreadData& ud)
{
	const SRectangle& u = ud.updateArea;
	const SRectangle& r = ud.relinkArea;
	const int cx1 = std::clamp(int(x1), u.x1, u.x2);
	const int cx2 = std::clamp(int(x2), u.x1, u.x2);
	const int cz1 = std::clamp(int(z1), u.y1, u.y2);
	const int cz2 = std::clamp(int(z2), u.y1, u.y2);

	std::vector<uint32_t>& cands = layer.linkCandidates;
	cands.clear();
	const auto admit = [&](const INode* c) {
		if (c->IsClosed())
			return;
		if (IsExitOnly() || !c->IsExitOnly())
			cands.push_back(c->GetIndex());
	};
	// Walks the leaves along one side: `along` squares from `from` to `to`, the next
	// start being where the leaf found ends.
	const auto walkRows = [&](int column, int from, int to) {
		for (int row = from; row < to;) {
			const INode* c = ud.RelinkNodeAt(column, row);
			if (c == nullptr || c->zmax() <= row)
				break;
			admit(c);
			row = c->zmax();
		}
	};
	const auto walkColumns = [&](int row, int from, int to) {
		for (int column = from; column < to;) {
			const INode* c = ud.RelinkNodeAt(column, row);
			if (c == nullptr || c->xmax() <= column)
				break;
			admit(c);
			column = c->xmax();
		}
	};

	bool flags[4] = {false, false, false, false};
	if (x1 > r.x1) {
		walkRows(x1 - 1, cz1, cz2);
		flags[SideLeft] = !(cz1 == cz2 && cx1 == x1);
	}
	if (x2 < r.x2) {
		walkRows(x2, cz1, cz2);
		flags[SideRight] = !(x2 == cx2 && cz1 == cz2);
	}
	if (z1 > r.y1) {
		walkColumns(z1 - 1, cx1, cx2);
		flags[SideTop] = !(cx1 == cx2 && z1 == cz1);
	}
	if (z2 < r.y2) {
		walkColumns(z2, cx1, cx2);
		flags[SideBottom] = !(cx1 == cx2 && z2 == cz2);
	}
	CollectCorners(layer, ud, flags);
}

void INode::CollectCorners(NodeLayer& layer, const UpdateThreadData& ud, const bool sideFlags[4])
{
	const bool outside = !OverlapsArea(ud.updateArea);
	for (const SCornerSquares& c : CornersOf(*this)) {
		const bool facing = sideFlags[c.sideA] && sideFlags[c.sideB];
		if (!facing && !(outside && CornerFacesArea(c, ud.updateArea)))
			continue;
		const INode* d = ud.RelinkNodeAt(c.d.x, c.d.y);
		const INode* f1 = ud.RelinkNodeAt(c.f1.x, c.f1.y);
		const INode* f2 = ud.RelinkNodeAt(c.f2.x, c.f2.y);
		if (d == nullptr || f1 == nullptr || f2 == nullptr || d == f1 || d == f2)
			continue;
		if (!IsFlankOpen(*f1) || !IsFlankOpen(*f2) || d->IsClosed())
			continue;
		if (IsExitOnly() || !d->IsExitOnly())
			layer.linkCandidates.push_back(d->GetIndex());
	}
}

void INode::AppendLinks(const NodeLayer& layer)
{
	const std::vector<uint32_t>& cands = layer.linkCandidates;
	const uint32_t needed = numNeighbours + uint32_t(cands.size());
	if (needed > neighbourCapacity) {
		std::unique_ptr<NeighbourLink[]> grown(new NeighbourLink[needed]);
		if (numNeighbours > 0)
			std::memcpy(grown.get(), neighbours.get(), sizeof(NeighbourLink) * numNeighbours);
		neighbours = std::move(grown);
		neighbourCapacity = needed;
	}
	for (const uint32_t index : cands) {
		const INode& c = layer.GetPoolNode(index);
		const float2 p = GetNeighborEdgeTransitionPoint(c, {}, 0.5f);
		neighbours[numNeighbours++] = NeighbourLink{index, p.x, p.y};
	}
}
} // namespace QTPFS
