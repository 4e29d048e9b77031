/*
 * Runs A* over the blocks of one resolution. SetStartBlock fixes the start block, DoSearch pops
 * blocks in cost order and hands their neighbours to TestBlock, and FinishSearch follows the
 * directions TestBlock stored back to the start. The blocks' representative squares, step costs
 * and extra costs are read from a PathingState, while the open flags and costs of the running
 * search stay in this object's own nodeStates, so Init must have linked the state before any
 * search. Where block data cannot settle a question, DoBlockSearch asks a finer finder.
 * GoalOutOfReach answers separately, by a walk without costs, whether a goal block can be met at
 * all.
 */
#include "Sim/Path/HAPFS/PathEstimator.h"

#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathingState.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#define LOG_SECTION_PATH_ESTIMATOR "Path"

namespace HAPFS {
namespace {
	/// Tries for the cache lock before a lookup sleeps on it: a few microseconds at most,
	/// several times the time the lock is held.
	constexpr int CacheLockSpins = 64;

	// The index is checked against the array's size alone: past the end the height is 0, but an x
	// beyond the row width would read a square of a later row.
	float RepSquareHeight(int x, int z)
	{
		const std::vector<float>& h = CReadMap::centerHeightMap;
		const std::size_t idx = std::size_t(x) + std::size_t(z) * std::size_t(mapDims.mapx);
		return idx < h.size() ? h[idx] : 0.0f;
	}
	// Gives the square's low corner, not its centre, with the height of its centre as y.
	float3 SquarePos(int2 s)
	{
		return {float(s.x) * SQUARE_SIZE, RepSquareHeight(s.x, s.y), float(s.y) * SQUARE_SIZE};
	}
	/// The square of a block at the goal's offset inside blocks.
	int2 OffsetSquare(unsigned blockSize, int2 block, int2 goalOffset)
	{
		// Example: block size 16, block (3, 2) and goal offset (5, 7) give square (16 * 3 + 5, 16
		// * 2 + 7) = (53, 39).
		return {int((blockSize * unsigned(block.x) + unsigned(goalOffset.x)) % 65536u),
		        int((blockSize * unsigned(block.y) + unsigned(goalOffset.y)) % 65536u)};
	}
} // namespace

// state is dereferenced here and must not be null. sharedStates points into it, so the state has
// to outlive this estimator. A null parent is accepted; block searches then fail.
void CPathEstimator::Init(IPathFinder* parentFinder, unsigned blockSize, PathingState* state)
{
	IPathFinder::Init(blockSize);
	// Called for its log lines; the returned hash is dropped.
	CalcHash("Init");
	parent = parentFinder;
	pathingState = state;
	sharedStates = &state->nodeStates;
}

// Adds the checksums of everything the block costs are built from to the block size and the format
// version. The unsigned sum wraps on overflow, and without a map both map checksums count as 0.
unsigned CPathEstimator::CalcHash(const char* caller) const
{
	const unsigned hmChecksum = (readMap != nullptr) ? unsigned(readMap->CalcHeightmapChecksum()) : 0u;
	const unsigned tmChecksum = (readMap != nullptr) ? unsigned(readMap->CalcTypemapChecksum()) : 0u;
	const unsigned mdChecksum = moveDefHandler.GetCheckSum();
	const unsigned bmChecksum = groundBlockingObjectMap.CalcChecksum();
	const unsigned version = PathingState::PATHESTIMATOR_VERSION;
	const unsigned sum = BLOCK_SIZE + hmChecksum + tmChecksum + mdChecksum + bmChecksum + version;
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] BLOCK_SIZE=%u", "CalcHash", caller,
	       BLOCK_SIZE);
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] PATHESTIMATOR_VERSION=%u", "CalcHash", caller,
	       version);
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] heightMapChecksum=%x", "CalcHash", caller,
	       hmChecksum);
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] typeMapChecksum=%x", "CalcHash", caller,
	       tmChecksum);
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] moveDefChecksum=%x", "CalcHash", caller,
	       mdChecksum);
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] blockMapChecksum=%x", "CalcHash", caller,
	       bmChecksum);
	LOG_SL(LOG_SECTION_PATH_ESTIMATOR, L_NOTICE, "[PathEstimator::%s][%s] estimatorHashCode=%x", "CalcHash", caller,
	       sum);
	return sum;
}

// Reads the offsets of the pathing state, not of this object's nodeStates. The path type and block
// index are not range checked.
int2 CPathEstimator::RepSquare(const MoveDef& moveDef, unsigned blockIdx) const
{
	const auto& o = sharedStates->nodeOffsets[std::size_t(moveDef.pathType)][blockIdx];
	return {o.x, o.y};
}

// The caller must have checked that the neighbour in pathDir is on the grid, since for directions
// 4 to 7 that neighbour's entry may be the one read. Infinity means the step cannot be taken.
float CPathEstimator::VertexCost(const MoveDef& moveDef, int2 block, unsigned pathDir) const
{
	// Non-directional classes store four directions; the other four are the neighbour's
	// opposite ones, so costs are equal both ways.
	if (!moveDef.allowDirectionalPathing && pathDir >= 4) {
		// Example: direction 6 out of block b is read as direction 2 of the block that direction 6
		// leads to, the same edge seen from its other end.
		block = int2(block.x + PE_DIRECTION_VECTORS[pathDir].x, block.y + PE_DIRECTION_VECTORS[pathDir].y);
		pathDir -= 4;
	}
	const unsigned idx = unsigned(block.x) + unsigned(block.y) * unsigned(blockGrid.x);
	return pathingState->VertexCost(moveDef.pathType, idx, pathDir);
}

// Uses the block size and scale that DoSearch and TestBlock use, so that its values compare with
// theirs.
float CPathEstimator::GetHeuristic(const MoveDef& moveDef, const CPathFinderDef& pfDef, const int2& square) const
{
	return pfDef.Heuristic(unsigned(square.x), unsigned(square.y), pfDef.goalSquare.x, pfDef.goalSquare.y, BLOCK_SIZE) *
	       pathingState->invMaxSpeedMods[std::size_t(moveDef.pathType)];
}

IPath::SearchResult CPathEstimator::DoBlockSearch(const CSolidObject* owner, const MoveDef& moveDef, float3 startPos,
                                                  float3 goalPos)
{
	// At 32 squares the parent is passed over for the parent's own parent; at other sizes the
	// parent itself searches.
	IPathFinder* finder = (BLOCK_SIZE == 32 && parent != nullptr) ? parent->GetParent() : parent;
	if (finder == nullptr)
		return IPath::Failed;
	// The flags ask for a bare verdict: mobile units are ignored, no points are built and the path
	// object is thrown away.
	CRectangularSearchConstraint def(startPos, goalPos, 8.0f, BLOCK_SIZE);
	def.considerMobiles = false;
	def.buildPath = false;
	def.exactGoalOnly = true;
	def.tryRawPath = true;
	IPath::Path path;
	return finder->GetPath(moveDef, def, owner, startPos, path, SubSearchNodes);
}

IPath::SearchResult CPathEstimator::DoBlockSearch(const CSolidObject* owner, const MoveDef& moveDef, int2 startSquare,
                                                  int2 goalSquare)
{
	// The height is passed as 0 here, while callers that go through SquarePos pass the terrain
	// height.
	return DoBlockSearch(owner, moveDef,
	                     float3(float(startSquare.x) * SQUARE_SIZE, 0.0f, float(startSquare.y) * SQUARE_SIZE),
	                     float3(float(goalSquare.x) * SQUARE_SIZE, 0.0f, float(goalSquare.y) * SQUARE_SIZE));
}

// The constraint test comes first because it is cheap and spares a sub-search. A Partial result
// counts as unreachable.
bool CPathEstimator::TestBlockReachability(const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                           const CSolidObject* owner, unsigned blockIdx)
{
	const int2 s = RepSquare(moveDef, blockIdx);
	if (!pfDef.WithinConstraints(s))
		return false;
	return DoBlockSearch(owner, moveDef, pfDef.startPos, SquarePos(s)) == IPath::Found;
}

// Picks the block the search starts from. On false no candidate could be reached and the start
// members keep their earlier values.
bool CPathEstimator::SetStartBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
                                   float3 startPos)
{
	// Clamped to the grid: a start on the map's far edge lies exactly on the grid's end.
	const int2 block(std::clamp(int(startPos.x / float(BLOCK_ELMO_SIZE)), 0, blockGrid.x - 1),
	                 std::clamp(int(startPos.z / float(BLOCK_ELMO_SIZE)), 0, blockGrid.y - 1));
	const auto useBlock = [&](int2 b) {
		startBlock = b;
		startBlockIdx = unsigned(BlockPosToIdx(b));
		// The start is also the first best block, so a search that opens nothing better still has
		// a valid end.
		bestBlockIdx = startBlockIdx;
	};
	// With no sub-searches, or none wanted for the start, the block under the start position is
	// taken unseen.
	if (pfDef.noSubSearches || !pfDef.verifyStartBlock) {
		useBlock(block);
		return true;
	}

	struct SCandidate {
		int2 block;
		float distSq;
	};
	std::vector<SCandidate> candidates;
	// The start's own block and at most eight neighbours.
	candidates.reserve(9);
	const auto addCandidate = [&](int2 b) {
		const float cx = float(b.x) * float(BLOCK_ELMO_SIZE) + float(BLOCK_ELMO_SIZE / 2);
		const float cz = float(b.y) * float(BLOCK_ELMO_SIZE) + float(BLOCK_ELMO_SIZE / 2);
		const float dx = startPos.x - cx, dz = startPos.z - cz;
		candidates.push_back({b, dx * dx + dz * dz});
	};
	addCandidate(block);
	for (unsigned d = 0; d < PATH_DIRECTIONS; d++) {
		const int2 b(block.x + PE_DIRECTION_VECTORS[d].x, block.y + PE_DIRECTION_VECTORS[d].y);
		if (unsigned(b.x) < unsigned(blockGrid.x) && unsigned(b.y) < unsigned(blockGrid.y))
			addCandidate(b);
	}
	// The sort must be stable: a start on a block corner is equally far from four centres, and
	// those ties have to fall the same way on every machine. The start's own block was added first
	// and so wins its ties.
	std::stable_sort(candidates.begin(), candidates.end(),
	                 [](const SCandidate& a, const SCandidate& b) { return a.distSq < b.distSq; });
	for (const SCandidate& c : candidates) {
		if (TestBlockReachability(moveDef, pfDef, owner, unsigned(BlockPosToIdx(c.block)))) {
			useBlock(c.block);
			return true;
		}
	}
	return false;
}

// Found means a popped block passed the goal test. Partial covers both an exhausted queue and a
// spent node limit, and leaves bestBlockIdx at the block of lowest heuristic met so far.
IPath::SearchResult CPathEstimator::DoSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                             const CSolidObject* owner)
{
	const int2 offset = pfDef.GoalSquareOffset(BLOCK_SIZE);
	const float scale = pathingState->invMaxSpeedMods[std::size_t(moveDef.pathType)];

	while (!openQueue.empty()) {
		if (nodeLimit <= nodeBufferIdx)
			break;
		const PathNode* n = &nodeBuffer[openQueue.topRecord()];
		openQueue.pop();
		const unsigned idx = unsigned(n->nodeNum);
		// A block whose cost was lowered while open may have an older entry left in the queue;
		// once the block is closed, that entry is dropped here.
		if ((nodeStates.nodeMask[idx] & (PATHOPT_CLOSED | PATHOPT_BLOCKED)) != 0)
			continue;

		if (MayHoldGoal(moveDef, pfDef, owner, idx, offset)) {
			bestBlockIdx = idx;
			// FinishSearch subtracts this from the fCost.
			bestHeuristic = 0.0f;
			return IPath::Found;
		}
		for (unsigned d = 0; d < PATH_DIRECTIONS; d++)
			TestBlock(moveDef, pfDef, n, owner, d, 16, scale);
		CloseNode(idx);
	}
	return IPath::Partial;
}

// The geometric tests run first, so a sub-search is paid for only when this block's square at the
// goal's offset is itself a goal square.
bool CPathEstimator::MayHoldGoal(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
                                 unsigned idx, int2 goalOffset)
{
	// A block holds the goal when its representative square is a goal square, or when the
	// goal's offset in this block is one that a sub-search reaches from there.
	const int2 s = RepSquare(moveDef, idx);
	if (pfDef.IsGoal(unsigned(s.x), unsigned(s.y)))
		return true;
	const int2 g = OffsetSquare(BLOCK_SIZE, BlockIdxToPos(idx), goalOffset);
	return pfDef.IsGoal(unsigned(g.x), unsigned(g.y)) && DoBlockSearch(owner, moveDef, s, g) == IPath::Found;
}

// True is a proof for the whole grid; false only means "not shown", and the caller must then walk.
bool CPathEstimator::NoBlockHoldsGoal(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
                                      int2 goalOffset)
{
	const auto& offsets = sharedStates->nodeOffsets[std::size_t(moveDef.pathType)];
	const std::size_t numBlocks = std::size_t(blockGrid.x) * std::size_t(blockGrid.y);
	// Without an offset for each block nothing can be proved.
	if (offsets.size() < numBlocks)
		return false;
	for (const PathNodeStateBuffer::NodeOffset& o : offsets) {
		if (pfDef.IsGoal(unsigned(int(o.x)), unsigned(int(o.y))))
			return false;
	}
	// The squares at the goal's offset are goal squares only in rows of blocks near the goal:
	// a row whose z distance alone exceeds the radius has none. More sub-searches than a few
	// (a huge goal radius) are left to the walk, which may meet a goal block early.
	constexpr int MaxSubSearches = 4;
	int subSearches = 0;
	for (int bz = 0; bz < blockGrid.y; bz++) {
		const int gz = OffsetSquare(BLOCK_SIZE, int2(0, bz), goalOffset).y;
		const float dz = static_cast<float>(unsigned(gz) * SQUARE_SIZE) - pfDef.goalPos.z;
		// Example: with a radius of 32, a row 40 away in z has 1600 > 1024 and is skipped whole.
		if (dz * dz > pfDef.goalRadiusSq)
			continue;
		for (int bx = 0; bx < blockGrid.x; bx++) {
			const int2 g = OffsetSquare(BLOCK_SIZE, int2(bx, bz), goalOffset);
			if (!pfDef.IsGoal(unsigned(g.x), unsigned(g.y)))
				continue;
			// The fifth candidate gives up before its search is run.
			if (++subSearches > MaxSubSearches)
				return false;
			const int2 s = RepSquare(moveDef, unsigned(BlockPosToIdx(int2(bx, bz))));
			if (DoBlockSearch(owner, moveDef, s, g) == IPath::Found)
				return false;
		}
	}
	return true;
}

bool CPathEstimator::GoalOutOfReach(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner)
{
	// Without start-block verification the first steps may take a step of infinite cost.
	if (!pfDef.verifyStartBlock && !pfDef.noSubSearches)
		return false;
	// A block counts as visited when its mark equals the current stamp, so a new walk needs only a
	// new stamp instead of clearing the grid. When the stamp wraps to 0, old marks could match
	// again, so they are wiped and counting restarts at 1.
	const std::size_t numBlocks = std::size_t(blockGrid.x) * std::size_t(blockGrid.y);
	if (reachMarks.size() != numBlocks) {
		reachMarks.assign(numBlocks, 0u);
		reachStamp = 0;
	}
	if (++reachStamp == 0) {
		std::fill(reachMarks.begin(), reachMarks.end(), 0u);
		reachStamp = 1;
	}
	const int2 goalOffset = pfDef.GoalSquareOffset(BLOCK_SIZE);
	// Most goals out of reach lie where no block of the map may hold them (on a cliff, in
	// water too deep): the goal test of every block answers them without the walk.
	if (NoBlockHoldsGoal(moveDef, pfDef, owner, goalOffset))
		return true;
	reachQueue.clear();
	reachQueue.push_back(startBlockIdx);
	reachMarks[startBlockIdx] = reachStamp;
	// Blocks are appended while the loop runs, which may reallocate the vector; hence an index and
	// a copied idx, not iterators. Marking on push queues each block at most once. The search's
	// constraint is not tested, so the walk may cover more blocks than the search would, and a
	// true answer still holds.
	for (std::size_t head = 0; head < reachQueue.size(); head++) {
		const unsigned idx = reachQueue[head];
		if (MayHoldGoal(moveDef, pfDef, owner, idx, goalOffset))
			return false;
		const int2 p = BlockIdxToPos(idx);
		for (unsigned d = 0; d < PATH_DIRECTIONS; d++) {
			const int2 c(p.x + PE_DIRECTION_VECTORS[d].x, p.y + PE_DIRECTION_VECTORS[d].y);
			if (unsigned(c.x) >= unsigned(blockGrid.x) || unsigned(c.y) >= unsigned(blockGrid.y))
				continue;
			const unsigned cIdx = unsigned(BlockPosToIdx(c));
			// The grid test above has to come before VertexCost, which may read the neighbour's
			// entry.
			if (reachMarks[cIdx] == reachStamp || std::isinf(VertexCost(moveDef, p, d)))
				continue;
			reachMarks[cIdx] = reachStamp;
			reachQueue.push_back(cIdx);
		}
	}
	return true;
}

bool CPathEstimator::TestBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const PathNode* parentOpenBlock,
                               const CSolidObject* owner, unsigned pathDir, unsigned, float speedMod)
{
	// Counted before the grid test, so the start block's neighbours off the map also use up their
	// share of the first eight tests, which get special treatment below.
	testedNodes += 1;
	const int2 p(parentOpenBlock->nodePos.x, parentOpenBlock->nodePos.y);
	const int2 c(p.x + PE_DIRECTION_VECTORS[pathDir].x, p.y + PE_DIRECTION_VECTORS[pathDir].y);
	if (unsigned(c.x) >= unsigned(blockGrid.x) || unsigned(c.y) >= unsigned(blockGrid.y))
		return false;
	const unsigned cIdx = unsigned(BlockPosToIdx(c));
	if ((nodeStates.nodeMask[cIdx] & (PATHOPT_CLOSED | PATHOPT_BLOCKED)) != 0)
		return false;

	const int2 s = RepSquare(moveDef, cIdx);
	float t = VertexCost(moveDef, p, pathDir);

	if (pfDef.verifyStartBlock) {
		if (std::isinf(t))
			return false;
	} else if (testedNodes <= 8) {
		if (pfDef.noSubSearches) {
			if (std::isinf(t))
				return false;
		} else {
			if (DoBlockSearch(owner, moveDef, pfDef.startPos, SquarePos(s)) != IPath::Found)
				return false;
			// The sub-search proved the way, so the infinite stored cost is replaced by a distance
			// from the start square; otherwise g and f would be infinite too.
			if (std::isinf(t))
				t = pfDef.Heuristic(unsigned(s.x), unsigned(s.y), pfDef.startSquare.x, pfDef.startSquare.y, 1);
		}
	} else if (std::isinf(t)) {
		// No mark is left on the block: another neighbour may still lead into it at a finite cost.
		return false;
	}

	if (!pfDef.WithinConstraints(s)) {
		// Whether the square is within the constraint does not depend on the parent block, so the
		// mark lets later tests of this block stop at the mask check.
		nodeStates.nodeMask[cIdx] |= PATHOPT_BLOCKED;
		NoteTouched(cIdx);
		return false;
	}

	// Example: goal square (53, 39) with blocks of 16 lies in block (3, 2).
	const int2 goalBlock(int(pfDef.goalSquare.x / BLOCK_SIZE), int(pfDef.goalSquare.y / BLOCK_SIZE));
	if (c == goalBlock && !pfDef.noSubSearches) {
		const float dx = float(s.x) * SQUARE_SIZE - pfDef.goalPos.x;
		const float dz = float(s.y) * SQUARE_SIZE - pfDef.goalPos.z;
		if (dx * dx + dz * dz > pfDef.goalRadiusSq &&
		    DoBlockSearch(owner, moveDef, SquarePos(s), pfDef.goalPos) != IPath::Found)
			return false;
	}

	// Extra costs come from the pathing state's buffer, where the manager writes them.
	const float e = sharedStates->GetNodeExtraCost(unsigned(s.x), unsigned(s.y), pfDef.synced);
	// Keep the grouping: float addition depends on its order, and synced results must match bit
	// for bit. With t = 4, e = 1 and a parent cost of 10, g is 15; a scaled heuristic of 10 makes
	// f 25.
	const float g = (t + e) + parentOpenBlock->gCost;
	const float h =
	    pfDef.Heuristic(unsigned(s.x), unsigned(s.y), pfDef.goalSquare.x, pfDef.goalSquare.y, BLOCK_SIZE) * speedMod;
	const float f = g + h;

	if ((nodeStates.nodeMask[cIdx] & PATHOPT_OPEN) != 0) {
		// An equal cost keeps the first parent: against a stored 25, another 25 changes nothing
		// and 24 replaces it.
		if (f >= nodeStates.fCost[cIdx])
			return true;
		// The old direction must go before the new one is stored, as FinishSearch looks up a
		// single direction from these bits.
		nodeStates.nodeMask[cIdx] &= uint8_t(~PATHOPT_CARDINALS);
	}
	// Strictly less, so among equal heuristics the block met first stays best.
	if (h < bestHeuristic) {
		bestBlockIdx = cIdx;
		bestHeuristic = h;
	}
	OpenNode(cIdx, type2<std::uint16_t>(std::uint16_t(c.x), std::uint16_t(c.y)), f, g, DIR2OPT[pathDir], false);
	return true;
}

// Points run from the best block back to the start block, so points[0] is the far end of the path.
void CPathEstimator::FinishSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, IPath::Path& path) const
{
	if (pfDef.buildPath) {
		const auto parentOf = [&](unsigned idx) {
			// The stored direction is the step from the parent into this block, so subtracting its
			// vector leads back to the parent.
			const unsigned dir = OPT2DIR[nodeStates.nodeMask[idx] & PATHOPT_CARDINALS];
			const int2 b(int(idx % unsigned(blockGrid.x)), int(idx / unsigned(blockGrid.x)));
			return unsigned(BlockPosToIdx(int2(b.x - PE_DIRECTION_VECTORS[dir].x, b.y - PE_DIRECTION_VECTORS[dir].y)));
		};
		// A walk longer than the grid would mean a broken chain; never loop on it.
		const unsigned maxSteps = unsigned(blockGrid.x * blockGrid.y);
		unsigned steps = 0;
		// A first pass only counts, so the points are reserved once: three steps make four points,
		// and a best block equal to the start makes one.
		for (unsigned idx = bestBlockIdx; idx != startBlockIdx && steps < maxSteps; idx = parentOf(idx))
			steps++;
		path.points.reserve(steps + 1);
		unsigned idx = bestBlockIdx;
		for (unsigned k = 0; k <= steps; k++) {
			const int2 s = RepSquare(moveDef, idx);
			path.points.emplace_back(float(s.x) * SQUARE_SIZE, CMoveMath::yLevel(moveDef, s.x, s.y),
			                         float(s.y) * SQUARE_SIZE);
			if (idx == startBlockIdx)
				break;
			idx = parentOf(idx);
		}
		if (!path.points.empty())
			path.reachedGoal = path.points[0];
	}
	// After Found the heuristic is 0 and the cost is the full fCost. For a Partial path ending at
	// an opened block it is f less h, which is g: 25 - 10 = 15.
	path.cost = nodeStates.fCost[bestBlockIdx] - bestHeuristic;
}

// The returned reference is to this object's own copy, so it stays readable after the lock is
// released, until the next lookup overwrites it.
const CPathCache::CacheItem& CPathEstimator::GetCache(int2 strtBlock, int2 goalBlock, float goalRadius, int pathType,
                                                      bool synced) const
{
	// Every worker's block searches look up here, and the lock is held for a lookup and a
	// copy: a short wait for it costs less than a sleep in the kernel and the wake-up.
	std::unique_lock<std::mutex> lock(pathingState->cacheLock, std::try_to_lock);
	for (int spin = 0; spin < CacheLockSpins && !lock.owns_lock(); ++spin) {
		__builtin_ia32_pause();
		lock.try_lock();
	}
	// Locking a mutex this lock already owns would throw, so ownership is tested here as in the
	// loop above.
	if (!lock.owns_lock())
		lock.lock();
	CPathCache* cache = pathingState->pathCaches[synced].get();
	cacheCopy = (cache != nullptr) ? cache->GetCachedPath(strtBlock, goalBlock, goalRadius, pathType)
	                               : CPathCache::MakeMissItem();
	return cacheCopy;
}

void CPathEstimator::AddCache(const IPath::Path* path, IPath::SearchResult result, int2 strtBlock, int2 goalBlock,
                              float goalRadius, int pathType, bool synced)
{
	pathingState->AddCache(path, result, strtBlock, goalBlock, goalRadius, pathType, synced);
}
} // namespace HAPFS
