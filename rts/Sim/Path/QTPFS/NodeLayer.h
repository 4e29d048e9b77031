// The quad-tree forest of one move definition: the node pool with its free
// indices, the speed information of the squares being evaluated, the per-block
// cache of speed bins and exit-only flags, and the area queries the searches
// run. Owned by the path manager, one per move definition. A layer is changed
// by one pool thread at a time, with that thread's `UpdateThreadData`, and
// read by searches while no update runs. Synced.
#pragma once

#include "Sim/Path/QTPFS/Node.h"
#include "System/Rectangle.h"
#include "System/type2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

struct MoveDef;

namespace creg {
class ISerializer;
}

namespace QTPFS {
/// What one pool thread uses while it re-evaluates an area of a layer.
struct UpdateThreadData {
	/// The blocking bits per square of `blockBitsArea`, row-major.
	std::vector<uint8_t> blockBits;
	/// One entry per square of `relinkArea`: the leaf bordering there, or null.
	std::vector<INode*> relinkGrid;
	SRectangle updateArea;
	SRectangle relinkArea;
	SRectangle blockBitsArea;
	const MoveDef* moveDef = nullptr;
	int threadIndex = 0;

	/// Null outside the relink area.
	INode* RelinkNodeAt(int x, int z) const
	{
		if (x < relinkArea.x1 || x >= relinkArea.x2 || z < relinkArea.y1 || z >= relinkArea.y2)
			return nullptr;
		const int w = relinkArea.x2 - relinkArea.x1;
		return relinkGrid[std::size_t(z - relinkArea.y1) * std::size_t(w) + std::size_t(x - relinkArea.x1)];
	}
};

class NodeLayer {
public:
	static constexpr uint32_t NodesPerPage = 32768;
	static constexpr uint32_t NumPages = 16;
	static constexpr uint32_t MaxNodes = NodesPerPage * NumPages;
	static constexpr std::size_t SquareBufferSize = 4096;
	/// Cache byte bit of an exit-only square; the low seven bits hold its speed bin.
	static constexpr uint8_t ExitOnlyCacheBit = 0x80;

	struct NodeSpeedBinCache {
		std::array<uint8_t, 256> bytes = {};
	};

	/// The map's speed bins and limits, logged once.
	static void InitStatic();

	NodeLayer() = default;
	NodeLayer(const NodeLayer&) = delete;
	NodeLayer& operator=(const NodeLayer&) = delete;
	NodeLayer(NodeLayer&&) = default;
	NodeLayer& operator=(NodeLayer&&) = default;

	void Init(uint32_t layerNum);
	void Clear();
	/// Evaluates every square of the record's update area; whether a cache byte changed
	/// (always true when `initial`).
	bool Update(UpdateThreadData& ud, bool initial);
	bool InitialUpdate(UpdateThreadData& ud) { return Update(ud, true); }
	bool IncrementalUpdate(UpdateThreadData& ud) { return Update(ud, false); }

	static uint8_t GetSpeedModBin(float absSpeedMod, float relSpeedMod);

	/// Every leaf overlapping r, into `out` (cleared first).
	void GetNodesInArea(const SRectangle& r, std::vector<INode*>& out);
	/// The open, non-exit-only leaf of r nearest to pos (squares); null when none.
	INode* GetNearestNodeInArea(const SRectangle& r, int2 pos, std::vector<INode*>& work) const;
	/// The smallest node containing r, or the leaf that contains it; null outside the roots.
	INode* GetNodeThatEncasesPowerOfTwoArea(const SRectangle& r);
	void ExecNodeNeighborCacheUpdates(const SRectangle& u, UpdateThreadData& ud);

	/// Takes the next free pool index (creating its page); false when none is left.
	bool AllocPoolIndex(uint32_t& outIndex);
	void FreePoolIndex(uint32_t index);
	std::size_t NumFreeIndices() const { return freeIndices.size(); }
	/// Logs once per layer that splits ran out of pool indices.
	void ReportPoolExhausted();

	INode& GetPoolNode(uint32_t i) { return nodePages[i >> 15][i & 0x7FFF]; }
	const INode& GetPoolNode(uint32_t i) const { return nodePages[i >> 15][i & 0x7FFF]; }
	INode& GetRootNode(int i) { return GetPoolNode(uint32_t(i)); }
	const INode& GetRootNode(int i) const { return GetPoolNode(uint32_t(i)); }
	bool HasPage(uint32_t i) const { return !nodePages[i >> 15].empty(); }
	/// The leaf containing square (x, z); null outside the roots.
	const INode* GetLeafAt(int x, int z) const;
	/// The root whose grid cell holds square (x, z) (clamped to the grid); null without roots.
	const INode* GetRootAt(int x, int z) const;

	/// Sizes the bin cache by the root grid, which may reach past the map's edge.
	void InitBinCache(int rootsPerRowArg, int rootRows, int rootSize);
	uint8_t GetBinCacheByte(int x, int z) const;
	int GetBinCacheBlocksPerRow() const { return binCacheBlocksPerRow; }

	uint32_t GetNodeIndexLimit() const { return nodeIndexLimit; }
	void RaiseNodeIndexLimit(uint32_t index) { nodeIndexLimit = std::max(nodeIndexLimit, index + 1); }
	void IncLeafCount(int n) { leafCount += n; }
	void CountLeaf(bool closed) { closed ? ++closedLeafCount : ++openLeafCount; }
	void UncountLeaf(bool closed);

	int GetNumLeafNodes() const { return leafCount; }
	int GetNumOpenNodes() const { return openLeafCount; }
	int GetNumClosedNodes() const { return closedLeafCount; }
	int GetRootCount() const { return rootCount; }
	int GetRootsPerRow() const { return rootsPerRow; }
	int GetRootNodeSize() const { return rootNodeSize; }
	uint32_t GetLayerNumber() const { return layerNumber; }
	int GetXSize() const { return xsize; }
	int GetZSize() const { return zsize; }
	bool PreferShortestPath() const { return preferShortestPath; }

	/// Writes the layer's history-made state (pool, free indices, bin cache, counters) for
	/// a saved game, or reads it into this layer, made for the purpose, checking it
	/// against `like`, the game's own layer of the same number.
	void SerializeState(creg::ISerializer* s, const NodeLayer& like);
	/// Takes over the state a layer read with SerializeState.
	void TakeLoadedState(NodeLayer& loaded);

	uint8_t SquareSpeedMod(std::size_t i) const { return squareSpeedMods[i]; }
	uint8_t SquareSpeedBin(std::size_t i) const { return squareSpeedBins[i]; }

	static int NUM_SPEEDMOD_BINS;
	static float MIN_SPEEDMOD_VALUE;
	static float MAX_SPEEDMOD_VALUE;

private:
	friend class PathManager;

	void PushOverlappingRoots(const SRectangle& r, std::vector<INode*>& stack) const;
	void EvaluateSquares(UpdateThreadData& ud, bool& changed);
	void FillRelinkGrid(const std::vector<INode*>& nodes, UpdateThreadData& ud) const;

	std::array<std::vector<INode>, NumPages> nodePages;
	std::vector<uint32_t> freeIndices;
	std::vector<INode*> selectedNodes;
	std::vector<INode*> nodeStack;
	std::vector<uint8_t> squareSpeedMods;
	std::vector<uint8_t> squareSpeedBins;
	std::vector<NodeSpeedBinCache> binCache;

	uint32_t layerNumber = 0;
	int leafCount = 0;
	int openLeafCount = 0;
	int closedLeafCount = 0;
	uint32_t nodeIndexLimit = 0;
	int rootCount = 0;
	int rootsPerRow = 0;
	int rootNodeSize = 0;
	int xsize = 0;
	int zsize = 0;
	bool preferShortestPath = false;

	int binCacheBlocksPerRow = 0;
	bool poolExhaustedLogged = false;

	friend class INode;
	/// Links gathered for one node before they are appended.
	std::vector<uint32_t> linkCandidates;
};
} // namespace QTPFS
