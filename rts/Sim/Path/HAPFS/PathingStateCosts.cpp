// The vertex costs of a pathing state: one bounded square search per block and
// direction, for the whole map while loading and for queued blocks afterwards.
#include "Sim/Path/HAPFS/PathingState.h"

#include "Map/ReadMap.h"
#include "Sim/ClientLink.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/HAPFS/IPathFinder.h"
#include "Sim/Path/HAPFS/PathCache.h"
#include "Sim/Path/HAPFS/PathConstants.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Rules/ModInfo.h"
#include "System/Threading/ThreadPool.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace HAPFS {
namespace {
	// Written where no passage exists; the cache reader accepts it, since it is neither NaN nor
	// negative.
	constexpr float VertexInfCost = std::numeric_limits<float>::infinity();
	constexpr unsigned VertexSearchNodes = 16384;

	// Registers the name and returns its hash; callers keep the result in a static local, so this
	// runs once per timer and not on each update.
	uint32_t PathTimer(const char* name)
	{
		CTimeProfiler::RegisterTimer(name);
		return TimerNameHash(name);
	}

	// Rows are mapDims.mapx squares wide; an index past the end of the height map gives 0 instead
	// of a bad read.
	float SquareCenterHeight(int x, int z)
	{
		const std::vector<float>& h = CReadMap::centerHeightMap;
		const std::size_t idx = std::size_t(x) + std::size_t(z) * std::size_t(mapDims.mapx);
		return idx < h.size() ? h[idx] : 0.0f;
	}
} // namespace

// Writes exactly one entry of vertexCosts on each path through it, so tasks working on different
// blocks, directions or move definitions never touch the same float. Needs the representative
// squares of both this block and the neighbour to be final.
void PathingState::CalcVertexPathCost(const MoveDef& md, int2 block, unsigned pathDir, int slot)
{
	const unsigned blockIdx = unsigned(block.x) + unsigned(block.y) * unsigned(blockGrid.x);
	// Path type is the outermost index, direction the innermost: with 4096 blocks, path type 2,
	// block 5 and direction 3 land at (2 * 4096 + 5) * 8 + 3 = 65579. VertexCost reads with the
	// same formula.
	const std::size_t v = (std::size_t(md.pathType) * numBlocks + blockIdx) * 8 + pathDir;
	const int2 nb(block.x + PE_DIRECTION_VECTORS[pathDir].x, block.y + PE_DIRECTION_VECTORS[pathDir].y);
	// A coordinate of -1 becomes a huge value when cast to unsigned, so one comparison per axis
	// catches both map edges.
	if (unsigned(nb.x) >= unsigned(blockGrid.x) || unsigned(nb.y) >= unsigned(blockGrid.y)) {
		vertexCosts[v] = VertexInfCost;
		return;
	}
	const unsigned nbIdx = unsigned(nb.x) + unsigned(nb.y) * unsigned(blockGrid.x);
	const auto s = nodeStates.nodeOffsets[std::size_t(md.pathType)][blockIdx];
	const auto t = nodeStates.nodeOffsets[std::size_t(md.pathType)][nbIdx];
	// Offsets are squares counted from the map's corner, not from the block's, so scaling by
	// SQUARE_SIZE is all that is needed to get a world position.
	const float3 startPos(float(s.x) * SQUARE_SIZE, SquareCenterHeight(s.x, s.y), float(s.y) * SQUARE_SIZE);
	const float3 goalPos(float(t.x) * SQUARE_SIZE, SquareCenterHeight(t.x, t.y), float(t.y) * SQUARE_SIZE);

	CRectangularSearchConstraint def(startPos, goalPos, 0.0f, BLOCK_SIZE);
	// An impassable start square, or a structure on the start or at the goal, settles the cost
	// without a search. Only the structure bit is tested, so other blockers do not make an edge
	// infinite.
	if (CMoveMath::GetPosSpeedMod(md, unsigned(s.x), unsigned(s.y)) == 0.0f ||
	    (CMoveMath::IsBlockedNoSpeedModCheck(md, s.x, s.y, nullptr, slot) & CMoveMath::BLOCKER_STRUCTURE) != 0 ||
	    def.IsGoalBlocked(md, CMoveMath::BLOCKER_STRUCTURE, nullptr, slot)) {
		vertexCosts[v] = VertexInfCost;
		return;
	}
	// Only path.cost is read afterwards, so no path is built, and mobile units are left out
	// because the cost outlives their positions.
	def.noSubSearches = true;
	def.considerMobiles = false;
	def.buildPath = false;
	def.exactGoalOnly = true;

	IPath::Path path;
	// Each slot has its own searcher; two tasks running with the same slot would share its scratch
	// data.
	const IPath::SearchResult r =
	    pathFinders[std::size_t(slot)]->GetPath(md, def, nullptr, startPos, path, VertexSearchNodes);
	vertexCosts[v] = (r == IPath::Found) ? path.cost : VertexInfCost;
}

// The block's stale mask picks the directions to recompute. Without directional pathing just
// directions 0 to 3 are handled: a mask of 0xFF becomes 0x0F, while 0x30 leaves nothing to do. The
// entries skipped keep their old values.
void PathingState::CalcVertexPathCosts(const MoveDef& md, int2 block, int slot)
{
	const unsigned blockIdx = unsigned(block.x) + unsigned(block.y) * unsigned(blockGrid.x);
	unsigned mask = nodeStates.obsoleteDirs[blockIdx];
	if (!md.allowDirectionalPathing)
		mask &= 0x0F;
	for (unsigned d = 0; d < PATH_DIRECTIONS; d++) {
		if ((mask & (1u << d)) != 0)
			CalcVertexPathCost(md, block, d, slot);
	}
}

void PathingState::EstimatePathCosts(unsigned blockIdx, int slot)
{
	// Limiting reports to slot 0 means one task alone touches nextCostReport, so it needs no lock.
	// With 4096 blocks, reports are at least 256 blocks apart.
	if (slot == 0 && blockIdx >= nextCostReport) {
		nextCostReport = blockIdx + numBlocks / 16;
		char text[128];
		std::snprintf(text, sizeof(text), "[%s] precached %d of %d blocks", "EstimatePathCosts", int(blockIdx),
		              int(numBlocks));
		// Packs the progress into one number: the block size with bit 0 set in the low byte, the
		// block index from bit 8 up. Size 16 at block 256 gives 16 + 65536 + 1 = 65553.
		if (link != nullptr)
			link->sendLoadProgress(float(BLOCK_SIZE | (blockIdx << 8) | 1));
		SetLoadMessage(text, blockIdx != 0);
	}
	// Undoes the row-major index: block 70 in a grid 64 wide is (6, 1).
	const int2 block(int(blockIdx % unsigned(blockGrid.x)), int(blockIdx / unsigned(blockGrid.x)));
	for (unsigned pt = 0; pt < moveDefHandler.GetNumMoveDefs(); pt++)
		CalcVertexPathCosts(*moveDefHandler.GetMoveDefByPathType(pt), block, slot);
}

void PathingState::CalcOffsetsAndPathCosts()
{
	// Two plain parallel loops; the join between them is the barrier (vertex costs read the
	// neighbours' representative squares). A barrier inside one loop would wait forever for
	// a task that a busy worker never starts.
	const int64_t n = int64_t(numBlocks) - 1;
	// At least one task, and no more tasks than there are blocks.
	const int numTasks = std::min<int>(NumSlots(), std::max<int>(1, int(numBlocks)));

	offsetCountdown.store(numBlocks);
	RunSlotTasks(numTasks, [&](int slot) {
		// Each fetch_sub claims one block. For 4096 blocks the first claim is i = 4095, which n -
		// i turns into block 0, so blocks are handed out in ascending order. Tasks that find
		// nothing left push the counter below zero, which is why it is signed.
		for (int64_t i; (i = offsetCountdown.fetch_sub(1, std::memory_order_acq_rel) - 1) >= 0;)
			CalculateBlockOffsets(unsigned(n - i), slot);
	});
	costCountdown.store(numBlocks);
	RunSlotTasks(numTasks, [&](int slot) {
		for (int64_t i; (i = costCountdown.fetch_sub(1, std::memory_order_acq_rel) - 1) >= 0;)
			EstimatePathCosts(unsigned(n - i), slot);
	});
}

void PathingState::Update()
{
	// The caches are updated before the early returns below, so entries expire even in frames with
	// no queued blocks.
	if (pathCaches[0] != nullptr)
		pathCaches[0]->Update();
	if (pathCaches[1] != nullptr)
		pathCaches[1]->Update();

	const unsigned m = moveDefHandler.GetNumMoveDefs();
	if (m == 0 || updatedBlocks.empty())
		return;
	// Half of a setting below 2 is zero, which leaves the budget no upper limit to work with; one
	// block, meaning m pairs, is done instead.
	if (BLOCKS_TO_UPDATE / 2 == 0) {
		UpdateVertexPathCosts(int(m));
		return;
	}
	const int blocks = UpdateBlockBudget(updatedBlocks.size(), BLOCKS_TO_UPDATE, modInfo.pathFinderUpdateRateScale);
	UpdateVertexPathCosts(blocks * int(m));
}

void PathingState::UpdateVertexPathCosts(int numUpdates)
{
	const unsigned m = moveDefHandler.GetNumMoveDefs();
	if (m == 0)
		return;
	// Blocks queued twice are counted twice here, so this is an upper bound; the loop below ends
	// when the queue is empty.
	if (numUpdates < 0)
		numUpdates = int(std::min<std::size_t>(std::size_t(m) * updatedBlocks.size(), INT32_MAX));

	consumedBlocks.clear();
	std::vector<unsigned> batchIdx;
	while (!updatedBlocks.empty()) {
		const int2 b = updatedBlocks.front();
		const std::size_t idx = std::size_t(b.x) + std::size_t(b.y) * std::size_t(blockGrid.x);
		// A cleared flag means the block was already taken through an earlier queue entry, so the
		// duplicate is dropped without using up budget.
		if ((nodeStates.nodeMask[idx] & PATHOPT_OBSOLETE) == 0) {
			updatedBlocks.pop_front();
			continue;
		}
		// Tested between blocks, so a block's move definitions are never split over two calls.
		// Update passes multiples of m: 3 blocks with m = 5 stop exactly at 15 pairs.
		if (consumedBlocks.size() >= std::size_t(numUpdates))
			break;
		for (unsigned pt = 0; pt < m; pt++)
			consumedBlocks.push_back({b, moveDefHandler.GetMoveDefByPathType(pt)});
		updatedBlocks.pop_front();
		// Clearing the flag now lets a later terrain change queue the block again. The direction
		// mask must stay until the costs are done, as CalcVertexPathCosts reads it.
		nodeStates.nodeMask[idx] &= uint8_t(~PATHOPT_OBSOLETE);
		batchIdx.push_back(unsigned(idx));
	}
	if (consumedBlocks.empty())
		return;

	const int numEntries = int(consumedBlocks.size());
	const int numTasks = std::min(NumSlots(), numEntries);
	{
		static const uint32_t timerHash = PathTimer("Sim::Path::Estimator::FindOffset");
		const ScopedTimer timer(timerHash);
		std::atomic<int> countdown{numEntries};
		// Every pair is in the batch once, so each task writes its own offset and the claiming
		// order does not affect the result.
		RunSlotTasks(numTasks, [&](int slot) {
			for (int k; (k = countdown.fetch_sub(1, std::memory_order_acq_rel) - 1) >= 0;) {
				const SConsumedBlock& e = consumedBlocks[std::size_t(k)];
				const unsigned blockIdx = unsigned(e.block.x) + unsigned(e.block.y) * unsigned(blockGrid.x);
				const int2 o = FindBlockPosOffset(*e.moveDef, unsigned(e.block.x), unsigned(e.block.y), slot);
				nodeStates.nodeOffsets[std::size_t(e.moveDef->pathType)][blockIdx] =
				    PathNodeStateBuffer::NodeOffset(int16_t(o.x), int16_t(o.y));
			}
		});
	}
	{
		static const uint32_t timerHash = PathTimer("Sim::Path::Estimator::CalcVertexPathCosts");
		const ScopedTimer timer(timerHash);
		std::atomic<int> countdown{numEntries};
		// Starts only after all offsets of the batch are in place, because a cost also reads the
		// neighbour's square, which this same batch may have moved.
		RunSlotTasks(numTasks, [&](int slot) {
			for (int k; (k = countdown.fetch_sub(1, std::memory_order_acq_rel) - 1) >= 0;) {
				const SConsumedBlock& e = consumedBlocks[std::size_t(k)];
				CalcVertexPathCosts(*e.moveDef, e.block, slot);
			}
		});
	}
	// Done after the join: all move definitions of a block share one mask, so clearing it inside
	// the loop would make the others skip their work.
	for (const unsigned idx : batchIdx)
		nodeStates.obsoleteDirs[idx] = 0;
}
} // namespace HAPFS
