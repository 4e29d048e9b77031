#include "Sim/Path/HAPFS/PathDataTypes.h"

#include "System/TarnelAssert.h"

#include <algorithm>
#include <limits>

namespace HAPFS {
// A four-way heap: half the levels of a binary one, and the keys of the four children of a
// slot share one cache line, so the pops that dominate a search move fewer entries. The keys of any
// two entries differ (a node is queued again only with a lower fCost), so the pop order is
// the order of the keys whatever the heap's shape.
void PathPriorityQueue::pop()
{
	TARNEL_ASSERT(count >= 0);
	SKey* keys = Keys();
	const SKey lastKey = keys[count];
	--count;
	if (count < 0)
		return;

	// The hole left at the top goes down to a leaf along the best children, without
	// comparing the last entry on the way; that entry then rises from there. It belongs near
	// the bottom, so it seldom rises far, and each level costs three comparisons, not four.
	int hole = 0;
	for (;;) {
		const int first = hole * Arity + 1;
		if (first > count)
			break;
		int child = first;
		if (first + Arity - 1 <= count) {
			// All four children: two pairs, then their winners. Which child wins is as good as
			// random, so the choices are arithmetic, not branches the processor would guess.
			const int a = first + int(Below(keys[first], keys[first + 1]));
			const int b = first + 2 + int(Below(keys[first + 2], keys[first + 3]));
			child = a ^ ((a ^ b) & -int(Below(keys[a], keys[b])));
		} else {
			for (int c = first + 1; c <= count; ++c) {
				if (Below(keys[child], keys[c]))
					child = c;
			}
		}
		Place(hole, keys[child]);
		hole = child;
	}
	SiftUp(hole, lastKey);
}

void PathNodeStateBuffer::ResetNode(unsigned idx)
{
	constexpr float Infinity = std::numeric_limits<float>::infinity();
	if (IsPacked()) {
		PathNodeState& n = nodes[idx];
		n.fCost = Infinity;
		n.gCost = Infinity;
		n.mask &= PATHOPT_OBSOLETE;
		return;
	}
	fCost[idx] = Infinity;
	gCost[idx] = Infinity;
	nodeMask[idx] &= PATHOPT_OBSOLETE;
}

void PathNodeStateBuffer::OpenStartNode(unsigned idx)
{
	if (IsPacked()) {
		PathNodeState& n = nodes[idx];
		n.mask = static_cast<std::uint8_t>((n.mask & PATHOPT_OBSOLETE) | PATHOPT_OPEN);
		n.fCost = 0.0f;
		n.gCost = 0.0f;
		return;
	}
	nodeMask[idx] = static_cast<std::uint8_t>((nodeMask[idx] & PATHOPT_OBSOLETE) | PATHOPT_OPEN);
	fCost[idx] = 0.0f;
	gCost[idx] = 0.0f;
}

unsigned PathNodeStateBuffer::NodeIndex(unsigned xSquare, unsigned zSquare) const
{
	return (xSquare / static_cast<unsigned>(squaresPerNode.x)) +
	       (zSquare / static_cast<unsigned>(squaresPerNode.y)) * static_cast<unsigned>(nodeGrid.x);
}

float PathNodeStateBuffer::GetNodeExtraCostSlow(unsigned xSquare, unsigned zSquare, bool synced) const
{
	const float* overlay = extraCostOverlays[synced];
	if (overlay != nullptr) {
		const int2 size = overlaySizes[synced];
		// An overlay of another size than the map maps squares onto its cells; a cell index
		// past the overlay (a larger overlay, or a side that does not divide the map) is
		// clamped so no read leaves the caller's array.
		const unsigned cellW = static_cast<unsigned>(std::max(1, mapSize.x / size.x));
		const unsigned cellH = static_cast<unsigned>(std::max(1, mapSize.y / size.y));
		const unsigned cx = std::min(xSquare / cellW, static_cast<unsigned>(size.x - 1));
		const unsigned cz = std::min(zSquare / cellH, static_cast<unsigned>(size.y - 1));
		return overlay[cx + cz * static_cast<unsigned>(size.x)];
	}
	const std::vector<float>& costs = extraCosts[synced];
	if (costs.empty())
		return 0.0f;
	const unsigned idx = NodeIndex(xSquare, zSquare);
	return (idx < costs.size()) ? costs[idx] : 0.0f;
}

void PathNodeStateBuffer::SetNodeExtraCost(unsigned xSquare, unsigned zSquare, float cost, bool synced)
{
	std::vector<float>& costs = extraCosts[synced];
	if (costs.empty())
		costs.resize(static_cast<std::size_t>(nodeGrid.x) * static_cast<std::size_t>(nodeGrid.y), 0.0f);
	const unsigned idx = NodeIndex(xSquare, zSquare);
	if (idx < costs.size())
		costs[idx] = cost;
}

void PathNodeStateBuffer::SetNodeExtraCosts(const float* costs, unsigned sizeX, unsigned sizeZ, bool synced)
{
	if (costs == nullptr || sizeX == 0 || sizeZ == 0) {
		extraCostOverlays[synced] = nullptr;
		overlaySizes[synced] = int2(1, 1);
		return;
	}
	extraCostOverlays[synced] = costs;
	overlaySizes[synced] = int2(static_cast<int>(sizeX), static_cast<int>(sizeZ));
}

const float* PathNodeStateBuffer::GetNodeExtraCosts(bool synced) const
{
	if (extraCostOverlays[synced] != nullptr)
		return extraCostOverlays[synced];
	return extraCosts[synced].empty() ? nullptr : extraCosts[synced].data();
}
} // namespace HAPFS
