/*
 * Holds the frame of a block-grid path search: GetPath places the start, asks the cache, and has
 * InitSearch reset the node states, seed the open queue and choose between raw and default search.
 * Init must come first, since it sizes the grid and the states. An instance borrows its state
 * buffer from a static list and returns it in Kill, so a later instance with the same index can
 * reuse it. The list of touched nodes lets a reset visit just the nodes noted by the last search
 * instead of the whole grid.
 */
#include "Sim/Path/HAPFS/IPathFinder.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <limits>

namespace HAPFS {
// A finder's position here is its `instanceIdx`, which also selects its entry in nodeStateBuffers.
// The pointers are not owned: clearing the list deletes no finder.
std::vector<IPathFinder*> pathFinderInstances;
// KillStatic leaves this list alone, so the buffers outlast the finders that used them.
std::vector<PathNodeStateBuffer> nodeStateBuffers;

namespace {
	constexpr float Infinity = std::numeric_limits<float>::infinity();

	// Coordinates must lie within 0 to 65535; larger ones would wrap.
	type2<std::uint16_t> NodePos(int2 p)
	{
		return {static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y)};
	}
} // namespace

void IPathFinder::InitStatic()
{
	pathFinderInstances.reserve(8);
}

void IPathFinder::KillStatic()
{
	pathFinderInstances.clear();
}

void IPathFinder::Init(unsigned blockSize)
{
	// The map refuses other sizes; block grids of every resolution rely on it.
	TARNEL_ASSERT_MSG((mapDims.mapx % 128) == 0 && (mapDims.mapy % 128) == 0,
	                  "map sides must be multiples of 128 squares");
	BLOCK_SIZE = blockSize;
	BLOCK_ELMO_SIZE = blockSize * SQUARE_SIZE;
	startBlockIdx = 0;
	bestBlockIdx = 0;
	bestHeuristic = 0.0f;
	nodeLimit = 0;
	testedNodes = 0;
	// A map of 1024 by 512 squares with blockSize 16 gives a grid of 64 by 32 blocks.
	blockGrid = int2(mapDims.mapx / static_cast<int>(blockSize), mapDims.mapy / static_cast<int>(blockSize));
	// Read before the push_back below, so it is the index this instance is about to get.
	instanceIdx = static_cast<unsigned>(pathFinderInstances.size());
	nodeBuffer.fill(PathNode{});
	nodeBufferIdx = 0;
	numTouched = 0;
	pathFinderInstances.push_back(this);

	AllocStateBuffer();
	ResetSearch();
}

// Afterwards the finder has no usable states until Init runs again.
void IPathFinder::Kill()
{
	if (instanceIdx < nodeStateBuffers.size())
		nodeStateBuffers[instanceIdx] = std::move(nodeStates);
}

void IPathFinder::AllocStateBuffer()
{
	// A new index lies just past the end; once KillStatic has restarted the numbering, existing
	// entries are found again.
	if (instanceIdx == nodeStateBuffers.size())
		nodeStateBuffers.emplace_back();
	TARNEL_ASSERT(instanceIdx < nodeStateBuffers.size());

	PathNodeStateBuffer& buffer = nodeStateBuffers[instanceIdx];
	// Cleared before the resize calls below, because resize writes its fill value only to elements
	// it adds; a reused buffer would otherwise keep old costs.
	buffer.fCost.clear();
	buffer.gCost.clear();
	buffer.nodeMask.clear();
	buffer.nodes.clear();
	buffer.obsoleteDirs.clear();
	buffer.nodeOffsets.clear();
	buffer.extraCosts[0].clear();
	buffer.extraCosts[1].clear();
	buffer.SetNodeExtraCosts(nullptr, 1, 1, false);
	buffer.SetNodeExtraCosts(nullptr, 1, 1, true);
	buffer.maxCosts = {0.0f, 0.0f};
	buffer.squaresPerNode = int2(mapDims.mapx / blockGrid.x, mapDims.mapy / blockGrid.y);
	buffer.nodeGrid = blockGrid;
	buffer.mapSize = int2(mapDims.mapx, mapDims.mapy);

	const std::size_t numNodes = static_cast<std::size_t>(blockGrid.x) * static_cast<std::size_t>(blockGrid.y);
	buffer.fCost.resize(numNodes, Infinity);
	buffer.gCost.resize(numNodes, Infinity);
	buffer.nodeMask.resize(numNodes, 0);
	buffer.obsoleteDirs.resize(numNodes, 0);

	nodeStates = std::move(buffer);
}

void IPathFinder::ResetSearch()
{
	if (nodeStates.IsPacked()) {
		// one record a node: a node listed twice is written twice, to the same values
		PathNodeState* const nodes = nodeStates.nodes.data();
		for (const unsigned idx : GetTouchedNodes()) {
			PathNodeState& n = nodes[idx];
			n.fCost = Infinity;
			n.gCost = Infinity;
			// The obsolete bit alone carries over to the next search.
			n.mask &= PATHOPT_OBSOLETE;
		}
	} else {
		for (std::size_t i = numTouched; i-- > 0;) {
			const unsigned idx = touchedNodes[i];
			nodeStates.fCost[idx] = Infinity;
			nodeStates.gCost[idx] = Infinity;
			nodeStates.ClearSquare(static_cast<int>(idx));
		}
	}
	// Zeroed only after the nodes are reset, since the count tells how much of `touchedNodes` is
	// valid; the list itself keeps its size.
	numTouched = 0;
	if (touchedNodes.size() < MinTouchedNodesCapacity)
		GrowTouchedNodes(MinTouchedNodesCapacity);
	openQueue.clear();
	testedNodes = 0;
}

void IPathFinder::GrowTouchedNodes(std::size_t room)
{
	// Doubling keeps repeated growth cheap: 1000 entries asked for room for 1001 become 2000, if
	// the minimum is no larger.
	touchedNodes.resize(std::max({room, touchedNodes.size() * 2, std::size_t{MinTouchedNodesCapacity}}));
}

bool IPathFinder::SetStartBlock(const MoveDef&, const CPathFinderDef&, const CSolidObject*, float3 startPos)
{
	const float elmos = static_cast<float>(BLOCK_ELMO_SIZE);
	// Clamped to the grid: a start on the map's far edge lies exactly on the grid's end.
	startBlock.x = std::clamp(static_cast<int>(startPos.x / elmos), 0, blockGrid.x - 1);
	// The grid's y runs along world z. With 128 elmos to a block, z = 300 falls in block 2.
	startBlock.y = std::clamp(static_cast<int>(startPos.z / elmos), 0, blockGrid.y - 1);
	startBlockIdx = static_cast<unsigned>(BlockPosToIdx(startBlock));
	// InitSearch takes an index still equal to the start as a sign that the search got no closer.
	bestBlockIdx = startBlockIdx;
	return true;
}

IPath::SearchResult IPathFinder::GetPath(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
                                         float3 startPos, IPath::Path& path, unsigned maxNodes)
{
	startPos.ClampInBounds();

	path.points.clear();
	path.squares.clear();
	// Returns before FinishSearch leave an empty path of infinite cost, except a cache hit, which
	// overwrites the path whole.
	path.cost = IPath::InfiniteCost;

	// A caller can lower the node limit but not raise it above the constant.
	nodeLimit = std::min(maxNodes, MAX_SEARCHED_NODES_LIMIT);

	if (!SetStartBlock(moveDef, pfDef, owner, startPos))
		return IPath::Failed;

	const int2 goalBlock(static_cast<int>(pfDef.goalSquare.x / BLOCK_SIZE),
	                     static_cast<int>(pfDef.goalSquare.y / BLOCK_SIZE));
	// The key holds blocks, not positions: with 16 squares to a block, goal squares 96 to 111 all
	// map to block 6 and can share one answer.
	const CPathCache::CacheItem& ci =
	    GetCache(startBlock, goalBlock, pfDef.goalRadiusSq, moveDef.pathType, pfDef.synced);
	// A pathType of -1 marks a miss.
	if (ci.pathType != -1) {
		path = ci.path;
		return ci.result;
	}

	// Outside parallel sections the answer would go to the cache, whose later readers take
	// it whole, so only there is the full search still owed.
	if (pfDef.foundPathOnly && ThreadPool::IsInMultiThreadedSection() && GoalOutOfReach(moveDef, pfDef, owner))
		return IPath::Partial;

	const IPath::SearchResult result = InitSearch(moveDef, pfDef, owner);
	// Neither result is cached, so the same request searches again next time.
	if (result == IPath::NoProgress || result == IPath::Failed)
		return result;

	FinishSearch(moveDef, pfDef, path);
	// Caches shape synced paths, so only single-threaded code may fill them.
	if (!ThreadPool::IsInMultiThreadedSection())
		AddCache(&path, result, startBlock, goalBlock, pfDef.goalRadiusSq, moveDef.pathType, pfDef.synced);
	return result;
}

IPath::SearchResult IPathFinder::InitSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                            const CSolidObject* owner)
{
	int2 square = startBlock;
	if (BLOCK_SIZE != 1) {
		// IsGoal works in squares, so a coarser finder tests the square stored for this path type
		// and start block. The offsets must be filled in beforehand; AllocStateBuffer leaves them
		// empty.
		const PathNodeStateBuffer& states = (sharedStates != nullptr) ? *sharedStates : nodeStates;
		const auto& offset = states.nodeOffsets[static_cast<std::size_t>(moveDef.pathType)][startBlockIdx];
		square = int2(offset.x, offset.y);
	}

	const bool isStartGoal = pfDef.IsGoal(static_cast<unsigned>(square.x), static_cast<unsigned>(square.y));
	const bool startInGoal = pfDef.startInsideGoal;
	const bool allowRawSearch = pfDef.tryRawPath;
	const bool allowDefSearch = pfDef.tryDefaultSearch;

	ResetSearch();

	if (isStartGoal && startInGoal)
		return allowRawSearch ? IPath::Found : IPath::NoProgress;

	nodeStates.OpenStartNode(startBlockIdx);
	nodeStates.maxCosts = {0.0f, 0.0f};
	// Without this note the next ResetSearch would miss the start node and its costs would leak
	// into that search.
	NoteTouched(startBlockIdx);

	nodeBufferIdx = 0;
	PathNode& ob = nodeBuffer[0];
	ob.fCost = 0.0f;
	ob.gCost = 0.0f;
	ob.nodeNum = static_cast<int>(startBlockIdx);
	ob.nodePos = NodePos(startBlock);
	ob.exitOnly = moveDef.IsInExitOnly(startBlock.x, startBlock.y);
	openQueue.push(0, ob);

	bestHeuristic = GetHeuristic(moveDef, pfDef, square);

	// Failed is kept for a start that meets the goal test while startInsideGoal is off.
	const auto noSearchResult = [&]() { return (startInGoal || !isStartGoal) ? IPath::NoProgress : IPath::Failed; };

	IPath::SearchResult result;
	if (allowRawSearch && HasRawSearch()) {
		result = DoRawSearch(moveDef, pfDef, owner);
		// Only an outright failure of the raw search leads to the default one; other results
		// stand.
		if (result == IPath::Failed && allowDefSearch)
			result = DoSearch(moveDef, pfDef, owner);
	} else if (allowRawSearch) {
		// This finder has no raw search, so a raw request is served by the default search or not
		// at all.
		if (!allowDefSearch)
			return IPath::Failed;
		result = DoSearch(moveDef, pfDef, owner);
	} else if (allowDefSearch) {
		result = DoSearch(moveDef, pfDef, owner);
	} else {
		return noSearchResult();
	}

	if (result == IPath::Found || bestBlockIdx != startBlockIdx || (allowRawSearch && !allowDefSearch))
		return result;
	// A Partial result that never left the start block, with the start outside the goal, becomes
	// NoProgress here, and GetPath then builds no path.
	return (startInGoal || !isStartGoal) ? IPath::NoProgress : result;
}

} // namespace HAPFS
