// The A* frame shared by the three resolutions of the hierarchical path finder
// (squares, and blocks of 16 and 32 squares): a fixed node buffer, the node
// state arrays, the open queue, the search driver with its cache lookup and the
// result codes. A resolution supplies neighbour generation, step costs, path
// read-back and its cache through the virtual operations. Each finder is used
// by one thread at a time; the static registries change only while the path
// manager is created or destroyed, on the main thread. Synced.
#pragma once

#include "Sim/Path/HAPFS/IPath.h"
#include "Sim/Path/HAPFS/PathCache.h"
#include "Sim/Path/HAPFS/PathConstants.h"
#include "Sim/Path/HAPFS/PathDataTypes.h"
#include "System/float3.h"
#include "System/type2.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

class CSolidObject;
struct MoveDef;

namespace HAPFS {
class CPathFinderDef;
class IPathFinder;

/// Every initialised finder, in initialisation order.
extern std::vector<IPathFinder*> pathFinderInstances;
/// Node state arrays by finder instance index; their memory is kept between games.
extern std::vector<PathNodeStateBuffer> nodeStateBuffers;

class IPathFinder {
public:
	/// The touched-node list's storage never shrinks below this.
	static constexpr std::size_t MinTouchedNodesCapacity = 4096;

	IPathFinder() = default;
	virtual ~IPathFinder() = default;
	IPathFinder(const IPathFinder&) = delete;
	IPathFinder& operator=(const IPathFinder&) = delete;

	static void InitStatic();
	static void KillStatic();

	/// Sets up the node grid for the loaded map, registers the finder and resets its state.
	void Init(unsigned blockSize);
	/// Hands the node arrays back to the static pool.
	void Kill();
	void AllocStateBuffer();
	/// Restores the nodes the last search touched, and nothing else.
	void ResetSearch();

	/// The only entry point of a search: a cache lookup, else a search whose path fills `path`.
	IPath::SearchResult GetPath(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                            float3 startPos, IPath::Path& path, unsigned maxNodes);

	virtual IPathFinder* GetParent() { return nullptr; }

	unsigned GetBlockSize() const { return BLOCK_SIZE; }
	int2 GetNumBlocks() const { return blockGrid; }
	int2 BlockIdxToPos(unsigned idx) const
	{
		return {static_cast<int>(idx % static_cast<unsigned>(blockGrid.x)),
		        static_cast<int>(idx / static_cast<unsigned>(blockGrid.x))};
	}
	int BlockPosToIdx(int2 pos) const { return pos.y * blockGrid.x + pos.x; }

	PathNodeStateBuffer& GetNodeStateBuffer() { return nodeStates; }
	const PathNodeStateBuffer& GetNodeStateBuffer() const { return nodeStates; }
	/// Every node the last search opened or closed, in order, a node once for each time.
	std::span<const unsigned> GetTouchedNodes() const { return {touchedNodes.data(), numTouched}; }
	unsigned GetTestedNodes() const { return testedNodes; }
	/// The nodes the last search opened, [0, GetNumBufferedNodes()).
	const PathNode& GetBufferedNode(unsigned i) const { return nodeBuffer[i]; }
	unsigned GetNumBufferedNodes() const { return std::min<unsigned>(nodeBufferIdx, MAX_SEARCHED_NODES); }
	unsigned GetNodeLimit() const { return nodeLimit; }
	unsigned GetBestBlockIdx() const { return bestBlockIdx; }
	unsigned GetStartBlockIdx() const { return startBlockIdx; }

protected:
	IPath::SearchResult InitSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner);

	/// A straight-line search; Failed marks a finder without one.
	virtual IPath::SearchResult DoRawSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                                        const CSolidObject* owner)
	{
		(void)moveDef, (void)pfDef, (void)owner;
		return IPath::Failed;
	}
	/// Whether this resolution has a straight-line search of its own.
	virtual bool HasRawSearch() const { return false; }
	virtual IPath::SearchResult DoSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                                     const CSolidObject* owner) = 0;
	virtual bool TestBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const PathNode* parentOpenBlock,
	                       const CSolidObject* owner, unsigned pathOptDir, unsigned blockStatus, float speedMod) = 0;
	virtual void FinishSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, IPath::Path& path) const = 0;
	virtual const CPathCache::CacheItem& GetCache(int2 strtBlock, int2 goalBlock, float goalRadius, int pathType,
	                                              bool synced) const = 0;
	virtual void AddCache(const IPath::Path* path, IPath::SearchResult result, int2 strtBlock, int2 goalBlock,
	                      float goalRadius, int pathType, bool synced) = 0;
	virtual bool SetStartBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                           float3 startPos);
	virtual float GetHeuristic(const MoveDef& moveDef, const CPathFinderDef& pfDef, const int2& square) const = 0;
	/// Whether the search from the start block chosen cannot answer Found; false where that
	/// is not known. Asked only of searches whose answer is kept only if it is Found.
	virtual bool GoalOutOfReach(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner)
	{
		(void)moveDef, (void)pfDef, (void)owner;
		return false;
	}

	/// The common tail of TestBlock: records and queues a node with its costs and direction bits.
	/// Inline: a search opens several nodes for each one it expands.
	void OpenNode(unsigned nodeIdx, type2<std::uint16_t> nodePos, float fCost, float gCost, unsigned dirBits,
	              bool exitOnly)
	{
		PathNode& ob = nodeBuffer[++nodeBufferIdx];
		ob.fCost = fCost;
		ob.gCost = gCost;
		ob.nodeNum = static_cast<int>(nodeIdx);
		ob.nodePos = nodePos;
		ob.exitOnly = exitOnly;
		openQueue.push(nodeBufferIdx, ob);
		NoteOpenNode(nodeIdx, fCost, gCost, dirBits);
	}
	/// What a node's opening leaves in the search's per-node state.
	void NoteOpenNode(unsigned nodeIdx, float fCost, float gCost, unsigned dirBits)
	{
		nodeStates.maxCosts.x = std::max(nodeStates.maxCosts.x, fCost);
		nodeStates.maxCosts.y = std::max(nodeStates.maxCosts.y, gCost);
		nodeStates.fCost[nodeIdx] = fCost;
		nodeStates.gCost[nodeIdx] = gCost;
		nodeStates.nodeMask[nodeIdx] |= static_cast<std::uint8_t>(dirBits | PATHOPT_OPEN);
		NoteTouched(nodeIdx);
	}
	void CloseNode(unsigned nodeIdx)
	{
		nodeStates.nodeMask[nodeIdx] |= PATHOPT_CLOSED;
		NoteTouched(nodeIdx);
	}
	void NoteTouched(unsigned nodeIdx)
	{
		if (numTouched == touchedNodes.size())
			GrowTouchedNodes(numTouched + 1);
		touchedNodes[numTouched++] = nodeIdx;
	}
	/// Makes room for at least `room` touched nodes, keeping the listed ones.
	void GrowTouchedNodes(std::size_t room);

	unsigned BLOCK_SIZE = 0;
	unsigned BLOCK_ELMO_SIZE = 0;
	int2 blockGrid{0, 0};
	int2 startBlock{0, 0};
	unsigned startBlockIdx = 0;
	unsigned bestBlockIdx = 0;
	float bestHeuristic = 0.0f;
	unsigned nodeLimit = 0;
	unsigned testedNodes = 0;
	unsigned instanceIdx = 0;
	unsigned nodeBufferIdx = 0;

	std::array<PathNode, MAX_SEARCHED_NODES> nodeBuffer = {};
	PathNodeStateBuffer nodeStates;
	PathPriorityQueue openQueue;
	/// The touched nodes are its first numTouched entries; the rest is room a search writes
	/// without asking for it each time (the square finder's steps), kept between searches.
	std::vector<unsigned> touchedNodes;
	std::size_t numTouched = 0;
	/// The pathing state's buffer whose representative squares an estimator reads.
	PathNodeStateBuffer* sharedStates = nullptr;
};
} // namespace HAPFS
