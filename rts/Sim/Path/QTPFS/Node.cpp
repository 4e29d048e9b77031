/*
 * Builds and rebuilds a node layer's quad-tree, whose nodes take their move cost from the layer's
 * per-square speeds. PreTesselate walks down to the nodes a changed rectangle overlaps and merges
 * what lies below them; Tesselate then recomputes the cost and splits again from there. The
 * layer's leaf tallies rely on pairs: UpdateMoveCost counts a node, and DoSplit or Merge uncounts
 * it before it stops being a leaf or gets a new cost.
 */
#include "Sim/Path/QTPFS/Node.h"

#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Path/QTPFS/NodeLayer.h"

#include <algorithm>
#include <limits>

namespace QTPFS {
uint32_t INode::MIN_SIZE_X = 8;
uint32_t INode::MIN_SIZE_Z = 8;
std::atomic<uint32_t> INode::MAX_DEPTH = 16;

namespace {
	uint32_t AtLeastOne(int v)
	{
		// A negative setting would otherwise wrap to a huge unsigned limit.
		return v <= 0 ? 1u : uint32_t(v);
	}

	/// The rectangle of child i of a node (integer halving), as the numbering table gives it.
	SRectangle ChildRect(const INode& n, unsigned i)
	{
		// With an odd side the right or lower child gets the extra square: 0..5 splits into 0..2
		// and 2..5.
		const int mx = (n.xmin() + n.xmax()) >> 1;
		const int mz = (n.zmin() + n.zmax()) >> 1;
		const bool right = (i & 1) != 0;
		const bool lower = (i & 2) != 0;
		return {right ? mx : n.xmin(), lower ? mz : n.zmin(), right ? n.xmax() : mx, lower ? n.zmax() : mz};
	}
} // namespace

// Call before any tree is built: DoSplit derives node numbers from MAX_DEPTH, so a later change
// would number new nodes differently from those already there.
void INode::InitStatic()
{
	// A map without map information (a tool's or a test's world) keeps the defaults.
	if (mapInfo == nullptr) {
		MIN_SIZE_X = 8;
		MIN_SIZE_Z = 8;
		MAX_DEPTH = 16;
		return;
	}
	const CMapInfo::pfs_t::qtpfs_constants_t& c = mapInfo->pfs.qtpfs_constants;
	MIN_SIZE_X = AtLeastOne(c.minNodeSizeX);
	MIN_SIZE_Z = AtLeastOne(c.minNodeSizeZ);
	MAX_DEPTH = AtLeastOne(c.maxNodeDepth);
}

void INode::Init(const INode* parent, uint32_t number, int nx1, int nz1, int nx2, int nz2, uint32_t poolIndex)
{
	nodeNumber = number;
	x1 = uint16_t(nx1);
	z1 = uint16_t(nz1);
	x2 = uint16_t(nx2);
	z2 = uint16_t(nz2);
	moveCost = -1.0f;
	firstChild = NoChild;
	numNeighbours = 0;
	const uint32_t depth = (parent == nullptr) ? 0u : ((parent->GetDepth() + 1u) & DepthMask);
	nodeInfo = (poolIndex & IndexMask) | (depth << DepthShift);
}

// One bit per touching side: 1 at z1, 2 at x2, 4 at z2, 8 at x1; two bits together mean a shared
// corner, such as 3 for the corner (x2, z1). Only edge coordinates are compared, so the answer
// means contact only for nodes already known to touch.
unsigned INode::GetNeighborRelation(const INode& other) const
{
	unsigned rel = 0;
	rel |= (other.z2 == z1) ? 1u : 0u;
	rel |= (other.x1 == x2) ? 2u : 0u;
	rel |= (other.z1 == z2) ? 4u : 0u;
	rel |= (other.x2 == x1) ? 8u : 0u;
	return rel;
}

// Answers 0 when r lies inside the node, 1 when they are apart, 2 when r covers the node beyond
// its low edges, and 3 otherwise. A rectangle that merely touches the low edge also gets 3: r
// ending at x 16 against a node starting at 16.
unsigned INode::GetRectangleRelation(const SRectangle& r) const
{
	if (r.x1 >= x1 && r.x2 < x2 && r.y1 >= z1 && r.y2 < z2)
		return 0;
	if (r.x1 >= x2 || r.x2 < x1 || r.y1 >= z2 || r.y2 < z1)
		return 1;
	if (r.x1 < x1 && r.x2 >= x2 && r.y1 < z1 && r.y2 >= z2)
		return 2;
	return 3;
}

float2 INode::GetNeighborEdgeTransitionPoint(const INode& other, float2 pos, float alpha) const
{
	(void)pos;
	// The shared stretch of the two edges, which alpha walks from its low to its high end. Nodes
	// spanning x 0..16 and 8..24 share 8..16, so alpha 0.5 gives 12, or 96 after scaling by 8.
	// Corner contacts ignore alpha.
	const float ex1 = float(std::max(other.x1, x1));
	const float ex2 = float(std::min(other.x2, x2));
	const float ez1 = float(std::max(other.z1, z1));
	const float ez2 = float(std::min(other.z2, z2));
	const float xi = (ex1 * (1.0f - alpha) + ex2 * alpha) * 8.0f;
	const float zi = (ez1 * (1.0f - alpha) + ez2 * alpha) * 8.0f;
	const float fx1 = float(x1) * 8.0f;
	const float fx2 = float(x2) * 8.0f;
	const float fz1 = float(z1) * 8.0f;
	const float fz2 = float(z2) * 8.0f;
	switch (GetNeighborRelation(other)) {
	case 1:
		return {xi, fz1};
	case 2:
		return {fx2, zi};
	case 4:
		return {xi, fz2};
	case 8:
		return {fx1, zi};
	case 3:
		return {fx2, fz1};
	case 6:
		return {fx2, fz2};
	case 9:
		return {fx1, fz1};
	case 12:
		return {fx1, fz2};
	default:
		return {0.0f, 0.0f};
	}
}

// Upper bound with one neighbour per square along each side that is off the map's border: 16 by 8
// squares inside the map give 8 + 8 + 16 + 16 = 48.
unsigned INode::GetMaxNumNeighbors() const
{
	unsigned n = 0;
	n += (x1 > 0) ? unsigned(zsize()) : 0u;
	n += (x2 < mapDims.mapx - 1) ? unsigned(zsize()) : 0u;
	n += (z1 > 0) ? unsigned(xsize()) : 0u;
	n += (z2 < mapDims.mapy - 1) ? unsigned(xsize()) : 0u;
	return n;
}

uint64_t INode::GetCheckSum(const NodeLayer& layer) const
{
	// firstChild is a pool index, so the sum depends on the order in which indices were handed
	// out, not just on the tree's shape. Move costs do not enter it.
	const uint64_t b0 = firstChild & 0xFFu;
	const uint64_t b1 = (firstChild >> 8) & 0xFFu;
	const uint64_t b2 = (firstChild >> 16) & 0xFFu;
	const uint64_t b3 = (firstChild >> 24) & 0xFFu;
	uint64_t sum = (b0 * 5376u) ^ (b1 * 5632u) ^ (b2 * 5888u) ^ (b3 * 6144u);
	if (IsLeaf())
		return sum;
	const uint32_t m = nodeNumber * 256u + 1u;
	for (uint32_t i = 0; i < 4; ++i)
		sum ^= uint64_t(m) * layer.GetPoolNode(GetChildIndex(i)).GetCheckSum(layer);
	return sum;
}

bool INode::CanSplit(unsigned depth, bool forced) const
{
	// Even a forced split stops once a side is one square, since halving it would give an empty
	// child.
	const unsigned w = unsigned(xsize());
	const unsigned h = unsigned(zsize());
	if ((w >> 1) == 0 || (h >> 1) == 0)
		return false;
	if (forced)
		return true;
	return depth < MAX_DEPTH && (w > MIN_SIZE_X || h > MIN_SIZE_Z);
}

bool INode::Split(NodeLayer& layer, unsigned depth, bool forced)
{
	if (!CanSplit(depth, forced))
		return false;
	return DoSplit(layer);
}

bool INode::DoSplit(NodeLayer& layer)
{
	// Checked before anything is taken, so a failed split leaves the node an intact leaf.
	if (layer.NumFreeIndices() < 4) {
		layer.ReportPoolExhausted();
		return false;
	}
	uint32_t childIndices[4] = {};
	for (uint32_t& index : childIndices) {
		const bool taken = layer.AllocPoolIndex(index);
		(void)taken;
	}
	// Each level adds 1 to 4 in its own three bits, higher levels further left: with MAX_DEPTH 8
	// the root's children use shift 21 and theirs 18. The mask keeps the shift below the 32-bit
	// width.
	const uint32_t shift = (3u * MAX_DEPTH - 3u * GetDepth() - 3u) & 31u;
	for (uint32_t i = 0; i < 4; ++i) {
		const SRectangle r = ChildRect(*this, i);
		INode& child = layer.GetPoolNode(childIndices[i]);
		child.Init(this, nodeNumber + ((i + 1u) << shift), r.x1, r.y1, r.x2, r.y2, childIndices[i]);
	}
	numNeighbours = 0;
	firstChild = childIndices[0];
	layer.UncountLeaf(IsClosed());
	layer.IncLeafCount(3);
	return true;
}

// Returns whether children were removed. A leaf still loses its place in the tallies, so a caller
// that keeps the node must run Tesselate on it, as PreTesselate does.
bool INode::Merge(NodeLayer& layer)
{
	if (IsLeaf()) {
		layer.UncountLeaf(IsClosed());
		return false;
	}
	numNeighbours = 0;
	for (uint32_t i = 0; i < 4; ++i)
		layer.GetPoolNode(GetChildIndex(i)).Merge(layer);
	// Pushed last child first, so that the next split takes the same indices in the same order.
	for (uint32_t i = 4; i-- > 0;) {
		const uint32_t index = GetChildIndex(i);
		layer.GetPoolNode(index).x1 = FreedMark;
		layer.FreePoolIndex(index);
	}
	firstChild = NoChild;
	layer.IncLeafCount(-3);
	return true;
}

float INode::CostOfMeanSpeed(float meanSpeed, bool preferShortestPath)
{
	// Near-zero speeds count as impassable, which also avoids a division by zero; a mean of 0.5
	// costs 2.
	if (meanSpeed <= 0.001f)
		return std::numeric_limits<float>::infinity();
	return preferShortestPath ? 1.0f : 1.0f / meanSpeed;
}

bool INode::UpdateMoveCost(const UpdateThreadData& ud, NodeLayer& layer, const SRectangle& area,
                           uint32_t& spareCounter, uint32_t& numDifferentBins, uint32_t& numClosedSquares,
                           bool& wantSplit, bool& needSplit)
{
	(void)ud;
	(void)spareCounter;
	const std::size_t areaWidth = std::size_t(area.x2 - area.x1);
	const auto bufferIndex = [&](int x, int z) {
		// The layer's buffers hold the area row by row from its own corner: for an area 32 wide
		// starting at (16, 16), square (20, 18) is entry 2 * 32 + 4 = 68.
		return std::size_t(z - area.y1) * areaWidth + std::size_t(x - area.x1);
	};
	const uint8_t firstBin = layer.SquareSpeedBin(bufferIndex(x1, z1));
	float sum = 0.0f;
	for (int z = z1; z < z2; ++z) {
		for (int x = x1; x < x2; ++x) {
			const std::size_t i = bufferIndex(x, z);
			const uint8_t speed = layer.SquareSpeedMod(i);
			// Both counters are added to, not set, so the caller must pass them in as zero.
			numDifferentBins += (layer.SquareSpeedBin(i) != firstBin) ? 1u : 0u;
			numClosedSquares += (speed == 0) ? 1u : 0u;
			sum += float(speed) / 255.0f;
		}
	}
	const uint32_t w = uint32_t(xsize());
	const uint32_t area2 = w * uint32_t(zsize());
	moveCost = CostOfMeanSpeed(sum / float(area2), layer.PreferShortestPath());
	wantSplit = (numDifferentBins != 0);
	needSplit = (numClosedSquares > 0 && numClosedSquares < area2);
	if (numClosedSquares >= area2) {
		moveCost = std::numeric_limits<float>::infinity();
	} else if (numClosedSquares > 0) {
		// A finite mark of at least 2^24 per area: searches still cross it, at a ruinous price.
		moveCost = float(numClosedSquares) / float(w * w) * ClosedCostScale;
	}
	layer.CountLeaf(IsClosed());
	// A node wider than 16 squares must split even when uniform: 32 becomes four of 16. Because
	// needSplit is passed on as forced, partly closed nodes go on splitting past the minimum size
	// and depth limit.
	needSplit = needSplit || (w > 16);
	wantSplit = wantSplit && (w > 16) && !layer.PreferShortestPath();
	return wantSplit || needSplit;
}

bool INode::UpdateExitOnly(const NodeLayer& layer, bool& needSplit)
{
	if (zsize() <= 0)
		return false;
	// The first square sets the expected state; a single square that differs is enough to ask for
	// a split.
	const bool first = (layer.GetBinCacheByte(x1, z1) & NodeLayer::ExitOnlyCacheBit) != 0;
	for (int z = z1; z < z2; ++z) {
		for (int x = x1; x < x2; ++x) {
			if (((layer.GetBinCacheByte(x, z) & NodeLayer::ExitOnlyCacheBit) != 0) != first) {
				needSplit = true;
				nodeInfo |= ExitOnlyBit;
				return true;
			}
		}
	}
	if (first)
		nodeInfo |= ExitOnlyBit;
	needSplit = false;
	return false;
}

void INode::Tesselate(NodeLayer& layer, const SRectangle& area, unsigned depth, const UpdateThreadData& ud)
{
	uint32_t spare = 0;
	uint32_t numDifferentBins = 0;
	uint32_t numClosedSquares = 0;
	bool wantSplit = false;
	bool needSplit = false;
	UpdateMoveCost(ud, layer, area, spare, numDifferentBins, numClosedSquares, wantSplit, needSplit);
	// UpdateExitOnly resets needSplit to false on uniform nodes, so running it after a split was
	// already demanded would lose that demand.
	if (!needSplit && !IsClosed())
		UpdateExitOnly(layer, needSplit);

	const bool split = (wantSplit && CanSplit(depth, false)) || (needSplit && CanSplit(depth, true));
	if (!split || !DoSplit(layer))
		return;
	for (uint32_t i = 0; i < 4; ++i)
		layer.GetPoolNode(GetChildIndex(i)).Tesselate(layer, area, depth + 1, ud);
}

void INode::PreTesselate(NodeLayer& layer, const SRectangle& r, SRectangle& outArea, unsigned depth,
                         const UpdateThreadData& ud)
{
	const unsigned rel = GetRectangleRelation(r);
	if (rel == 0) {
		if (r.x1 >= r.x2 || r.y1 >= r.y2)
			return;
	} else {
		// Rectangles that only touch an edge pass the relation test as 3 and drop out here with
		// zero width or height.
		const int w = std::min(r.x2, int(x2)) - std::max(r.x1, int(x1));
		const int h = std::min(r.y2, int(z2)) - std::max(r.y1, int(z1));
		if (w <= 0 || h <= 0)
			return;
		// An overlap of half the node in either direction rebuilds the whole node; for a node 64
		// wide that is 32 squares. Smaller overlaps go on to the children, which keeps untouched
		// subtrees.
		if (w >= (xsize() >> 1) || h >= (zsize() >> 1)) {
			Merge(layer);
			Tesselate(layer, r, depth, ud);
			return;
		}
	}
	if (IsLeaf()) {
		Merge(layer);
		Tesselate(layer, r, depth, ud);
		return;
	}
	for (uint32_t i = 0; i < 4; ++i)
		layer.GetPoolNode(GetChildIndex(i)).PreTesselate(layer, r, outArea, depth + 1, ud);
}
} // namespace QTPFS
