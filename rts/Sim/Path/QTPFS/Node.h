// One square node of a quad-tree layer: its rectangle in map squares, its
// hierarchical number, its traversal cost and, for leaves, the links to the
// leaves a path may move into. Nodes live by value in the pages of their
// `NodeLayer`, which owns them; only the thread updating that layer touches
// them (searches read them while no update runs). Synced: costs, splits, links
// and the checksum must be identical on every machine.
#pragma once

#include "System/Rectangle.h"
#include "System/type2.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace creg {
class ISerializer;
}

namespace QTPFS {
class NodeLayer;
struct UpdateThreadData;

/// A directed link of a leaf: the neighbour's pool index and the point (world units)
/// at which a path crosses from the leaf into it.
struct NeighbourLink {
	uint32_t nodeId = 0;
	float x = 0.0f;
	float z = 0.0f;
};

class INode {
public:
	static constexpr uint32_t NoChild = 0xFFFFFFFF;
	static constexpr uint32_t IndexMask = 0xFFFFF;
	static constexpr uint32_t DepthShift = 20;
	static constexpr uint32_t DepthMask = 0xF;
	static constexpr uint32_t ExitOnlyBit = 0x80000000u;
	/// x1 of a node whose pool index went back to the free list.
	static constexpr uint16_t FreedMark = 0xFFFF;
	/// The finite cost scale of partially closed nodes; also what searches use for +inf.
	static constexpr float ClosedCostScale = 16777216.0f;

	/// The map's node size limits and depth (0 becomes 1); the layers overwrite MAX_DEPTH.
	static void InitStatic();

	void Init(const INode* parent, uint32_t number, int x1, int z1, int x2, int z2, uint32_t poolIndex);

	uint32_t GetIndex() const { return nodeInfo & IndexMask; }
	uint32_t GetDepth() const { return (nodeInfo >> DepthShift) & DepthMask; }
	bool IsExitOnly() const { return (nodeInfo & ExitOnlyBit) != 0; }
	bool IsLeaf() const { return firstChild == NoChild; }
	bool IsFreed() const { return x1 == FreedMark; }
	/// Closed: +infinity (partially closed nodes carry a large finite cost).
	bool IsClosed() const { return !(moveCost <= std::numeric_limits<float>::max()); }
	int xmin() const { return x1; }
	int zmin() const { return z1; }
	int xmax() const { return x2; }
	int zmax() const { return z2; }
	int xsize() const { return int(x2) - int(x1); }
	int zsize() const { return int(z2) - int(z1); }
	uint32_t GetChildIndex(uint32_t i) const { return firstChild + i; }
	const NeighbourLink* GetNeighbours() const { return neighbours.get(); }
	uint32_t GetNumNeighbours() const { return numNeighbours; }

	/// Bits: 1 other above, 2 right, 4 below, 8 left; two bits for a corner contact.
	unsigned GetNeighborRelation(const INode& other) const;
	/// 0 r inside the node, 1 disjoint, 2 the node inside r, 3 overlap (r's y axis holds rows).
	unsigned GetRectangleRelation(const SRectangle& r) const;
	/// Where a path crosses into `other`: alpha along the shared edge, or the shared corner.
	float2 GetNeighborEdgeTransitionPoint(const INode& other, float2 pos, float alpha) const;
	/// Only whether this is zero matters: a node covering the whole map has no neighbours.
	unsigned GetMaxNumNeighbors() const;
	/// The structure of the subtree: which pool indices hold children, weighted by number.
	uint64_t GetCheckSum(const NodeLayer& layer) const;

	bool CanSplit(unsigned depth, bool forced) const;
	bool Split(NodeLayer& layer, unsigned depth, bool forced);
	/// True when the node had children; the layer's leaf counters follow.
	bool Merge(NodeLayer& layer);

	/// The cost of a node from the mean relative speed of its squares.
	static float CostOfMeanSpeed(float meanSpeed, bool preferShortestPath);
	/// Evaluates the node's squares from the layer's square buffers over `area`.
	bool UpdateMoveCost(const UpdateThreadData& ud, NodeLayer& layer, const SRectangle& area,
	                    uint32_t& spareCounter, uint32_t& numDifferentBins, uint32_t& numClosedSquares, bool& wantSplit,
	                    bool& needSplit);
	/// Inspects the exit-only bits of the node's squares in the layer's bin cache.
	bool UpdateExitOnly(const NodeLayer& layer, bool& needSplit);
	void Tesselate(NodeLayer& layer, const SRectangle& area, unsigned depth, const UpdateThreadData& ud);
	/// Re-evaluates the part of the subtree that `r` covers; `outArea` is passed down only.
	void PreTesselate(NodeLayer& layer, const SRectangle& r, SRectangle& outArea, unsigned depth,
	                  const UpdateThreadData& ud);
	/// Rebuilds the links that face the record's update area, from its relink grid.
	bool UpdateNeighborCache(NodeLayer& layer, const UpdateThreadData& ud);
	/// Writes or reads the node with its links in their order (a saved game); reading
	/// checks only the link count, the layer checks the rest.
	void SerializeState(creg::ISerializer* s);

	uint32_t nodeNumber = 0xFFFFFFFF;
	uint32_t nodeInfo = 0;
	uint16_t x1 = 0;
	uint16_t x2 = 0;
	uint16_t z1 = 0;
	uint16_t z2 = 0;
	float moveCost = -1.0f;
	uint32_t firstChild = NoChild;

	static uint32_t MIN_SIZE_X;
	static uint32_t MIN_SIZE_Z;
	/// Atomic: every layer writes the same value while layers are built on several threads.
	static std::atomic<uint32_t> MAX_DEPTH;

private:
	bool DoSplit(NodeLayer& layer);
	bool OverlapsArea(const SRectangle& u) const;
	void PurgeLinks(const NodeLayer& layer, const SRectangle& u);
	void CollectNeighbours(NodeLayer& layer, const UpdateThreadData& ud);
	void CollectCorners(NodeLayer& layer, const UpdateThreadData& ud, const bool sideFlags[4]);
	void AppendLinks(const NodeLayer& layer);

	std::unique_ptr<NeighbourLink[]> neighbours;
	uint32_t numNeighbours = 0;
	uint32_t neighbourCapacity = 0;
};
} // namespace QTPFS
