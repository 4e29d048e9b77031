#include "Sim/Path/HAPFS/PathFinder.h"

#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/MoveTypes/MoveMath/SquareSpeeds.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/HAPFS/PathFinderDef.h"
#include "Sim/Path/HAPFS/PathHeatMap.h"
#include "Sim/Path/HAPFS/SquareSpeedTables.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <typeinfo>

LOG_REGISTER_SECTION_GLOBAL("Path")

namespace HAPFS {
PathFinderMemPool pfMemPool;

namespace {
	/// Corner-cutting is accepted while the corner costs at most this much more than the kink.
	constexpr float CornerCostFactor = 1.39f;
	/// The blocked-start rule is asked while a search has made at most this many steps.
	constexpr unsigned BlockedStartSteps = 7;

	/// A hint that the terrain data of squares xmin to xmax of row z will be read soon; reads
	/// nothing. The blocking map needs no hint: its small per-cell occupancy bits answer for
	/// the empty squares.
	[[gnu::always_inline]] inline void PrefetchTerrainRow(int xmin, int xmax, int z)
	{
		const unsigned first = static_cast<unsigned>(xmin + z * mapDims.mapx);
		const unsigned last = static_cast<unsigned>(xmax + z * mapDims.mapx);
		const unsigned cellRow = static_cast<unsigned>((z >> 1) * mapDims.hmapx);
		const unsigned firstCell = static_cast<unsigned>(xmin >> 1) + cellRow;
		const unsigned lastCell = static_cast<unsigned>(xmax >> 1) + cellRow;
		const float* heights = readMap->GetMaxHeightMapSynced();
		const float* slopes = readMap->GetSlopeMapSynced();
		__builtin_prefetch(heights + first);
		__builtin_prefetch(heights + last);
		__builtin_prefetch(slopes + firstCell);
		__builtin_prefetch(slopes + lastCell);
		__builtin_prefetch(readMap->GetTypeMapSynced() + firstCell);
		const YardmapStatusEffectsMap& status = yardmapStatusEffectsMap;
		// only the exit-only test reads it
		if (status.HasExitOnly())
			__builtin_prefetch(&status.stateMap[static_cast<std::size_t>(xmin / 8 + (z / 8) * status.tileStride)]);
	}

	/// Marks an open node whose footprint was found free. The square finder never blocks a
	/// node (only the block searches do), so it takes that bit; every reset clears it.
	constexpr std::uint8_t FreeFootprintBit = PATHOPT_BLOCKED;

	/// The cardinal steps, then the diagonal ones.
	constexpr std::array<unsigned, PATH_DIRECTIONS> StepOrder = {
	    PATHDIR_POSX,      PATHDIR_NEGX,      PATHDIR_POSZ,      PATHDIR_NEGZ,
	    PATHDIR_POSX_POSZ, PATHDIR_NEGX_POSZ, PATHDIR_POSX_NEGZ, PATHDIR_NEGX_NEGZ,
	};
	static_assert(PATHDIR_CARDINALS[0] == PATHDIR_POSX && PATHDIR_CARDINALS[1] == PATHDIR_NEGX &&
	              PATHDIR_CARDINALS[2] == PATHDIR_POSZ && PATHDIR_CARDINALS[3] == PATHDIR_NEGZ);
	// The cardinal directions are the even ones, and the two a diagonal one passes lie on
	// either side of it (with the last one beside the first).
	static_assert(PATHDIR_POSX == 0 && PATHDIR_POSX_POSZ == 1 && PATHDIR_POSZ == 2 && PATHDIR_NEGX_POSZ == 3 &&
	              PATHDIR_NEGX == 4 && PATHDIR_NEGX_NEGZ == 5 && PATHDIR_NEGZ == 6 && PATHDIR_POSX_NEGZ == 7);
} // namespace

/// CPathFinder::FootprintFree for one class during a search, with the map's sizes looked
/// up once: the search asks it for nearly every neighbour of every node.
class CPathFinder::CFreeFootprints {
public:
	explicit CFreeFootprints(const MoveDef& md)
	    : blocking(groundBlockingObjectMap), xsizeh(md.xsizeh), zsizeh(md.zsizeh), mapX(mapDims.mapx),
	      lastX(mapDims.mapxm1), lastZ(mapDims.mapym1),
	      // a map without blocking cells has no objects on it
	      noCells(mapDims.mapx <= 0 || mapDims.mapy <= 0 ||
	              blocking.NumCells() <
	                  static_cast<std::size_t>(mapDims.mapx) * static_cast<std::size_t>(mapDims.mapy)),
	      oneSquare(md.xsizeh == 0 && md.zsizeh == 0)
	{
		// Where the footprint lies wholly on the map the samples sit at fixed offsets.
		if ((xsizeh + 1) * (zsizeh + 1) > static_cast<int>(innerOffsets.size()))
			return;
		for (int dz = -zsizeh; dz <= zsizeh; dz += 2) {
			for (int dx = -xsizeh; dx <= xsizeh; dx += 2)
				innerOffsets[numInnerOffsets++] = dx + dz * mapX;
		}
	}

	bool operator()(int2 sq) const
	{
		if (noCells)
			return true;
		// Most squares are free, and the occupancy bits answer them from a small array.
		if (oneSquare && sq.x >= 0 && sq.y >= 0 && sq.x <= lastX && sq.y <= lastZ)
			return !blocking.CellOccupied(static_cast<unsigned>(sq.x + sq.y * mapX));
		if (numInnerOffsets > 0 && sq.x >= xsizeh && sq.y >= zsizeh && sq.x <= lastX - xsizeh &&
		    sq.y <= lastZ - zsizeh) {
			const int center = sq.x + sq.y * mapX;
			for (int k = 0; k < numInnerOffsets; ++k) {
				if (blocking.CellOccupied(static_cast<unsigned>(center + innerOffsets[k])))
					return false;
			}
			return true;
		}
		const int xmin = static_cast<int>(std::max<std::int64_t>(std::int64_t(sq.x) - xsizeh, 0));
		const int xmax = static_cast<int>(std::min<std::int64_t>(std::int64_t(sq.x) + xsizeh, lastX));
		const int zmin = static_cast<int>(std::max<std::int64_t>(std::int64_t(sq.y) - zsizeh, 0));
		const int zmax = static_cast<int>(std::min<std::int64_t>(std::int64_t(sq.y) + zsizeh, lastZ));
		for (int z = zmin; z <= zmax; z += 2) {
			const unsigned row = static_cast<unsigned>(z) * static_cast<unsigned>(mapX);
			for (int x = xmin; x <= xmax; x += 2) {
				if (blocking.CellOccupied(row + static_cast<unsigned>(x)))
					return false;
			}
		}
		return true;
	}

private:
	const CGroundBlockingObjectMap& blocking;
	int xsizeh, zsizeh;
	int mapX, lastX, lastZ;
	bool noCells;
	bool oneSquare;
	/// The samples' offsets from the square's index, row after row; none for footprints
	/// with more samples than it holds.
	std::array<int, 25> innerOffsets{};
	int numInnerOffsets = 0;
};

void CPathFinder::PrefetchNeighbours(const PathNode& node, const float* speedTable, unsigned tableStride) const
{
	// The neighbours lie side by side in three rows of the node records, each row within a
	// line or two.
	const int x = node.nodePos.x;
	const int z = node.nodePos.y;
	const unsigned left = (x >= 2) ? 1u : 0u;
	const unsigned right = (x + 2 < blockGrid.x) ? 1u : 0u;
	const int xmin = x - static_cast<int>(left) * 2;
	const int xmax = x + static_cast<int>(right) * 2;
	for (int r = -1; r <= 1; ++r) {
		const int row = z + r * 2;
		if (static_cast<unsigned>(row) >= static_cast<unsigned>(blockGrid.y))
			continue;
		const unsigned mid = static_cast<unsigned>(node.nodeNum + r * static_cast<int>(classRowNodes));
		const unsigned first = mid - left;
		const unsigned last = mid + right;
		// written when a neighbour opens; a search through new ground would wait on them
		__builtin_prefetch(&Nodes()[first], 1);
		__builtin_prefetch(&Nodes()[last], 1);
		// A search with a speed table reads it instead of the terrain; its squares lie in
		// the node order.
		if (speedTable != nullptr) {
			__builtin_prefetch(speedTable + first * tableStride);
			__builtin_prefetch(speedTable + last * tableStride + tableStride - 1);
			continue;
		}
		PrefetchTerrainRow(xmin, xmax, row);
	}
}

class CPathFinder::CConstraint {
public:
	explicit CConstraint(const CPathFinderDef& def) : def(def)
	{
		if (def.ignoreConstraint) {
			kind = EKind::All;
		} else if (typeid(def) == typeid(CCircularSearchConstraint)) {
			const auto& circle = static_cast<const CCircularSearchConstraint&>(def);
			kind = EKind::Circle;
			centerX = circle.centerSquare.x;
			centerZ = circle.centerSquare.y;
			radiusSq = circle.radiusSq;
		}
	}

	/// pfDef.ignoreConstraint || pfDef.WithinConstraints(x, z)
	bool operator()(unsigned x, unsigned z) const
	{
		switch (kind) {
		case EKind::All:
			return true;
		case EKind::Circle: {
			// the disc's own test, wrap-around included
			const unsigned dx = centerX - x;
			const unsigned dz = centerZ - z;
			return (dx * dx + dz * dz) <= radiusSq;
		}
		case EKind::Other:
			break;
		}
		return def.WithinConstraints(x, z);
	}

private:
	enum class EKind { All, Circle, Other };
	const CPathFinderDef& def;
	EKind kind = EKind::Other;
	unsigned centerX = 0, centerZ = 0, radiusSq = 0;
};

struct CPathFinder::SSearchReads {
	const CSquareSpeeds& speeds;
	const CFreeFootprints& freeFootprints;
	const CConstraint& within;
	/// The move class's speed table; null where it has none.
	const float* speedTable;
	/// Its areas, where the search may stop before it runs out of nodes; else null.
	const CSquareSpeedTables::SAreas* areas;
};

struct CPathFinder::SSettling {
	const CSquareSpeedTables::SAreas* areas = nullptr;
	/// The areas of the start and its neighbours: every node the search can open is in one.
	std::array<std::uint32_t, PATH_DIRECTIONS + 1> startAreas{};
	unsigned numStartAreas = 0;
	/// Nothing left to search can change the answer.
	bool settled = false;
	/// Where the goal's areas were last looked through, a node of the start's areas lay this
	/// near it: until the best node is as near, looking again would find it again.
	float reachedHeuristic = std::numeric_limits<float>::infinity();
};

/// The node records and the running search's counters and bests, as its steps use them. The
/// node masks are bytes, which may alias anything: were the steps to read the finder's
/// members, every mask they store would oblige the compiler to read the members again. A
/// copy of its own lives in registers (each expansion takes one), and the finder's members
/// take its values back when the search ends.
struct CPathFinder::SExpansion {
	PathNodeState* nodes;
	/// The next entry of the nodes the search touches, and the end of its room
	/// (MakeTouchedRoom); the finder's touched list takes them when the search ends.
	unsigned* touched;
	unsigned* touchedEnd;
	unsigned testedNodes;
	unsigned nodeBufferIdx;
	unsigned bestBlockIdx;
	float bestHeuristic;
	type2<float> maxCosts;
	unsigned goalX, goalZ;
	/// The cost factors of a cardinal and of a diagonal step.
	float cardinalCost, diagonalCost;
	bool exactGoalOnly;
	bool mobileCosts;
};

CPathFinder::SExpansion CPathFinder::BeginExpansion(const CPathFinderDef& pfDef)
{
	return {Nodes(),
	        touchedNodes.data() + numTouched,
	        touchedNodes.data() + touchedNodes.size(),
	        testedNodes,
	        nodeBufferIdx,
	        bestBlockIdx,
	        bestHeuristic,
	        nodeStates.maxCosts,
	        pfDef.goalSquare.x,
	        pfDef.goalSquare.y,
	        PF_DIRECTION_COSTS[DIR2OPT[PATHDIR_POSX]],
	        PF_DIRECTION_COSTS[DIR2OPT[PATHDIR_POSX_POSZ]],
	        pfDef.exactGoalOnly,
	        stepRules.mobileCosts};
}

void CPathFinder::MakeTouchedRoom(SExpansion& e)
{
	// Each neighbour is closed or opened at most once, and the node itself closed.
	if (e.touchedEnd - e.touched >= static_cast<std::ptrdiff_t>(PATH_DIRECTIONS + 1))
		return;
	e.touched = GrowTouched(e.touched);
	e.touchedEnd = touchedNodes.data() + touchedNodes.size();
}

unsigned* CPathFinder::GrowTouched(const unsigned* touched)
{
	const std::size_t used = static_cast<std::size_t>(touched - touchedNodes.data());
	GrowTouchedNodes(used + MinTouchedNodesCapacity);
	return touchedNodes.data() + used;
}

void CPathFinder::EndExpansion(const SExpansion& e)
{
	numTouched = static_cast<std::size_t>(e.touched - touchedNodes.data());
	testedNodes = e.testedNodes;
	nodeBufferIdx = e.nodeBufferIdx;
	bestBlockIdx = e.bestBlockIdx;
	bestHeuristic = e.bestHeuristic;
	nodeStates.maxCosts = e.maxCosts;
}

bool CPathFinder::FootprintFree(const MoveDef& md, int2 sq)
{
	return CFreeFootprints(md)(sq);
}

void CPathFinder::Init(bool)
{
	IPathFinder::Init(1);
	// Map sides are even (multiples of 128), so the four classes have equal grids.
	classRowNodes = static_cast<unsigned>(blockGrid.x / 2);
	classNodes = classRowNodes * static_cast<unsigned>(blockGrid.y / 2);
	for (std::size_t opt = 0; opt < nodeSteps.size(); ++opt) {
		const int2 step = PF_DIRECTION_VECTORS_2D[opt];
		nodeSteps[opt] = step.x / 2 + (step.y / 2) * static_cast<int>(classRowNodes);
	}
	for (unsigned dir = 0; dir < PATH_DIRECTIONS; ++dir)
		dirNodeSteps[dir] = nodeSteps[DIR2OPT[dir]];
	// The packed records replace the base's arrays, which nothing reads for this finder.
	const std::size_t numNodes = nodeStates.nodeMask.size();
	nodeStates.nodes.assign(numNodes, PathNodeState{std::numeric_limits<float>::infinity(),
	                                                std::numeric_limits<float>::infinity(), 0.0f, 0, 0, false});
	nodeStates.fCost = {};
	nodeStates.gCost = {};
	nodeStates.nodeMask = {};
	missItem = CPathCache::MakeMissItem();
}

bool CPathFinder::SetStartBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
                                float3 startPos)
{
	if (!IPathFinder::SetStartBlock(moveDef, pfDef, owner, startPos))
		return false;
	startBlockIdx = NodeIndexOf(startBlock);
	bestBlockIdx = startBlockIdx;
	settledEarly = false;
	// InitSearch opens the start in the first record; DoSearch tells whether it is within
	// the constraint.
	Nodes()[startBlockIdx].record = 0;
	Nodes()[startBlockIdx].within = false;
	return true;
}

float CPathFinder::GetHeuristic(const MoveDef&, const CPathFinderDef& pfDef, const int2& square) const
{
	return pfDef.Heuristic(static_cast<unsigned>(square.x), static_cast<unsigned>(square.y), pfDef.goalSquare.x,
	                       pfDef.goalSquare.y, 1);
}

int CPathFinder::BlockingSlot() const
{
	return (blockingSlot >= 0) ? blockingSlot : ThreadPool::GetThreadNum();
}

IPath::SearchResult CPathFinder::DoRawSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject*)
{
	if (!moveDef.allowRawMovement)
		return IPath::Failed;
	const int2 square = startBlock;
	const float3 strtPos(static_cast<float>(square.x * SQUARE_SIZE), 0.0f, static_cast<float>(square.y * SQUARE_SIZE));
	const float3 goalPos(static_cast<float>(pfDef.goalSquare.x * SQUARE_SIZE), 0.0f,
	                     static_cast<float>(pfDef.goalSquare.y * SQUARE_SIZE));
	// The whole footprint, terrain and objects, with no goal radius.
	if (moveDef.DoRawSearch(nullptr, &moveDef, strtPos, goalPos, 0.0f, true, true, false, nullptr, nullptr, nullptr,
	                        BlockingSlot()))
		return IPath::Found;
	return IPath::Failed;
}

IPath::SearchResult CPathFinder::DoSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                          const CSolidObject* owner)
{
	const CSquareSpeeds speeds(moveDef);
	const CFreeFootprints freeFootprints(moveDef);
	const CConstraint within(pfDef);
	stepRules = StepRules(moveDef, pfDef, owner);
	if (within(static_cast<unsigned>(startBlock.x), static_cast<unsigned>(startBlock.y)))
		Nodes()[startBlockIdx].within = true;
	const float* const table = (speedTables != nullptr) ? speedTables->Find(moveDef) : nullptr;
	// The steps read a table at their nodes' indices.
	TARNEL_ASSERT(table == nullptr ||
	              CSquareSpeedTables::Index(static_cast<unsigned>(startBlock.x), static_cast<unsigned>(startBlock.y),
	                                        mapDims.mapx, mapDims.mapy) == startBlockIdx);
	const CSquareSpeedTables::SAreas* const areas =
	    (table != nullptr && pfDef.answerOnly) ? speedTables->FindAreas(moveDef) : nullptr;
	const SSearchReads reads{speeds, freeFootprints, within, table, areas};
	// Chosen once: the rules and the table hold for the whole search.
	if (IsPlainSearch())
		return (table != nullptr) ? ExpandNodes<true, true>(moveDef, pfDef, owner, reads)
		                          : ExpandNodes<true, false>(moveDef, pfDef, owner, reads);
	return (table != nullptr) ? ExpandNodes<false, true>(moveDef, pfDef, owner, reads)
	                          : ExpandNodes<false, false>(moveDef, pfDef, owner, reads);
}

template <bool Plain, bool Tabled>
IPath::SearchResult CPathFinder::ExpandNodes(const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                             const CSolidObject* owner, const SSearchReads& reads)
{
	const int threadNum = BlockingSlot();
	const unsigned tableStride = moveDef.allowDirectionalPathing ? CSquareSpeedTables::Directions : 1u;
	const PathNode* prefetched = nullptr;
	SExpansion e = BeginExpansion(pfDef);
	SSettling settling;
	BeginSettling(settling, pfDef, reads.areas);
	settledEarly = false;
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	// Checking builds search on and hold the whole search's answer to the early one.
	bool early = false;
	IPath::Path earlyPath;
	const auto checkEarly = [&](IPath::SearchResult result) {
		if (!early)
			return;
		TARNEL_ASSERT_MSG(result == IPath::Partial, "a search shown out of reach found its goal");
		IPath::Path whole;
		FinishSearch(moveDef, pfDef, whole);
		TARNEL_ASSERT_MSG(whole.points == earlyPath.points && whole.squares == earlyPath.squares &&
		                      std::bit_cast<std::uint32_t>(whole.cost) == std::bit_cast<std::uint32_t>(earlyPath.cost),
		                  "a search stopped early would answer otherwise than the whole search");
	};
#endif
	while (!openQueue.empty()) {
		if (nodeLimit <= e.nodeBufferIdx)
			break;
		if (settling.settled) {
			settledEarly = true;
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
			if (!early) {
				early = true;
				EndExpansion(e);
				FinishSearch(moveDef, pfDef, earlyPath);
			}
#else
			break;
#endif
		}
		const PathNode* square = &nodeBuffer[openQueue.topRecord()];
		openQueue.pop();
		const unsigned idx = static_cast<unsigned>(square->nodeNum);
		// A node re-opened with a lower cost leaves its older entry behind in the heap; it is
		// dropped before anything is asked of the memory for it.
		if (square->fCost != e.nodes[idx].fCost)
			continue;

		// Where the search jumps to another part of its front, the neighbours' data is
		// cold: asking for the next node's while this one is expanded hides most of the wait.
		if (square != prefetched)
			PrefetchNeighbours(*square, reads.speedTable, tableStride);
		prefetched = openQueue.empty() ? nullptr : &nodeBuffer[openQueue.topRecord()];
		if (prefetched != nullptr)
			PrefetchNeighbours(*prefetched, reads.speedTable, tableStride);

		if (pfDef.IsGoal(square->nodePos.x, square->nodePos.y)) {
			e.bestBlockIdx = idx;
			e.bestHeuristic = 0.0f;
			EndExpansion(e);
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
			checkEarly(IPath::Found);
#endif
			return IPath::Found;
		}
		MakeTouchedRoom(e);
		// Every queued node learnt whether it lies within the constraint when it was opened.
		if (!e.nodes[idx].within) {
			e.nodes[idx].mask |= PATHOPT_CLOSED;
			*e.touched++ = idx;
			continue;
		}
		// Away from the map's edges every neighbour lies on it, which most nodes' expansions
		// need not ask.
		const int x = square->nodePos.x;
		const int z = square->nodePos.y;
		if (x >= 2 && z >= 2 && x + 2 < blockGrid.x && z + 2 < blockGrid.y)
			TestNeighborSquares<Plain, true, Tabled>(e, moveDef, pfDef, square, owner, threadNum, reads);
		else
			TestNeighborSquares<Plain, false, Tabled>(e, moveDef, pfDef, square, owner, threadNum, reads);
		// The best node, closed now, keeps its costs and its way back from here on.
		if (settling.areas != nullptr && !settling.settled && idx == e.bestBlockIdx &&
		    e.bestHeuristic <= settling.reachedHeuristic)
			TrySettling(settling, e, pfDef);
	}
	EndExpansion(e);
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
	checkEarly(IPath::Partial);
#endif
	return IPath::Partial;
}

namespace {
	/// How far around the goal the areas are looked through, in squares: beyond it the look
	/// would cost about as much as the search it may save.
	constexpr int MaxSettlingReach = 160;
} // namespace

void CPathFinder::BeginSettling(SSettling& s, const CPathFinderDef& pfDef,
                                const CSquareSpeedTables::SAreas* areas) const
{
	s = SSettling{};
	if (areas == nullptr || pfDef.exactGoalOnly)
		return;
	// the goal disc must fit in the look
	if (std::sqrt(pfDef.goalRadiusSq) / static_cast<float>(SQUARE_SIZE) + 2.0f > static_cast<float>(MaxSettlingReach))
		return;
	const auto addArea = [&s, areas](unsigned node) {
		const std::uint32_t a = areas->Of(node);
		if (a == 0 || std::find(s.startAreas.begin(), s.startAreas.begin() + s.numStartAreas, a) !=
		                  s.startAreas.begin() + s.numStartAreas)
			return;
		s.startAreas[s.numStartAreas++] = a;
	};
	addArea(startBlockIdx);
	for (unsigned dir = 0; dir < PATH_DIRECTIONS; ++dir) {
		const int2 n = startBlock + PF_DIRECTION_VECTORS_2D[DIR2OPT[dir]];
		if (static_cast<unsigned>(n.x) < static_cast<unsigned>(blockGrid.x) &&
		    static_cast<unsigned>(n.y) < static_cast<unsigned>(blockGrid.y))
			addArea(NodeIndexOf(n));
	}
	// a start shut in on every side opens nothing
	if (s.numStartAreas > 0)
		s.areas = areas;
}

void CPathFinder::TrySettling(SSettling& s, const SExpansion& e, const CPathFinderDef& pfDef) const
{
	// Any node the search can still open nearer the goal than the best one, or any goal, lies
	// within this many squares of the goal square: the heuristic is at least half the larger
	// of the two distances, and a goal within the goal radius of the goal's position.
	const float bestH = e.bestHeuristic;
	const float goalReach = std::sqrt(pfDef.goalRadiusSq) / static_cast<float>(SQUARE_SIZE) + 2.0f;
	const float reachF = std::max(2.0f * bestH + 2.0f, goalReach);
	if (!(reachF <= static_cast<float>(MaxSettlingReach)))
		return;
	const int reach = static_cast<int>(reachF);
	const int gx = static_cast<int>(e.goalX), gz = static_cast<int>(e.goalZ);
	const int px = startBlock.x & 1, pz = startBlock.y & 1;
	const auto inStartAreas = [&s](std::uint32_t a) {
		return a != 0 && std::find(s.startAreas.begin(), s.startAreas.begin() + s.numStartAreas, a) !=
		                     s.startAreas.begin() + s.numStartAreas;
	};
	// One node of the search's parity: whether the search could still open it and so end elsewhere.
	const auto reachable = [&](int x, int z) {
		const unsigned ux = static_cast<unsigned>(x), uz = static_cast<unsigned>(z);
		const float h = pfDef.Heuristic(ux, uz, e.goalX, e.goalZ, 1);
		const bool goal = pfDef.IsGoal(ux, uz);
		if (!(h < bestH) && !goal)
			return false;
		if (!inStartAreas(s.areas->Of(NodeIndexOf(int2(x, z)))))
			return false;
		// a goal in the start's areas is there for every later look too
		s.reachedHeuristic = goal ? -std::numeric_limits<float>::infinity() : h;
		return true;
	};
	// Rings of growing distance from the goal: the nodes of the start's areas nearest the goal
	// are met first, so that a goal within reach is told after a few nodes.
	for (int r = 0; r <= reach; ++r) {
		const int z1 = std::max(gz - r, 0), z2 = std::min(gz + r, blockGrid.y - 1);
		const int x1 = std::max(gx - r, 0), x2 = std::min(gx + r, blockGrid.x - 1);
		for (int z = z1 + ((z1 & 1) != pz); z <= z2; z += 2) {
			const bool edgeRow = (z == gz - r || z == gz + r);
			if (edgeRow) {
				for (int x = x1 + ((x1 & 1) != px); x <= x2; x += 2) {
					if (reachable(x, z))
						return;
				}
				continue;
			}
			// (ring 0 is its one edge row)
			for (const int x : {gx - r, gx + r}) {
				if (x >= 0 && x < blockGrid.x && (x & 1) == px && reachable(x, z))
					return;
			}
		}
	}

	// The path back from the best node is closed and stays as it is. Its smoothing reads the
	// costs of the corners of its kinks: settled where no corner can still cross the limit
	// it is held to, as costs only ever fall. Such a corner is rare; its search runs on.
	const auto stepBack = [this](unsigned idx) {
		return static_cast<unsigned>(static_cast<int>(idx) - nodeSteps[Nodes()[idx].mask & PATHOPT_CARDINALS]);
	};
	int2 p1 = NodePosOf(e.bestBlockIdx), p2 = p1;
	unsigned count = 0;
	for (unsigned idx = e.bestBlockIdx;; idx = stepBack(idx)) {
		const int2 p3 = NodePosOf(idx);
		if (++count > 2) {
			int2 corner;
			if (SmoothedCorner(p1, p2, p3, corner)) {
				const unsigned cornerIdx = NodeIndexOf(corner);
				const PathNodeState& c = Nodes()[cornerIdx];
				const float limit = CornerCostFactor * Nodes()[NodeIndexOf(p2)].fCost;
				// A closed corner keeps its cost, a cheap one stays cheap, and one that no step
				// enters is never opened.
				if ((c.mask & PATHOPT_CLOSED) == 0 && !(c.fCost <= limit) && s.areas->nodeAreas[cornerIdx] != 0) {
					s.areas = nullptr;
					return;
				}
			}
		}
		p1 = p2;
		p2 = p3;
		if (idx == startBlockIdx)
			break;
	}
	s.settled = true;
}

CPathFinder::SStepRules CPathFinder::StepRules(const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                               const CSolidObject* owner) const
{
	SStepRules rules;
	rules.exitOnlyAreas = yardmapStatusEffectsMap.HasExitOnly();
	rules.mobileCosts = pfDef.considerMobiles && moveDef.avoidMobilesOnPath;
	// The heat map changes only between searches.
	rules.heat = pfDef.considerMobiles && !gPathHeatMap.NoHeatFor(moveDef);
	rules.heatOwner = (owner != nullptr) ? static_cast<unsigned>(owner->id) : static_cast<unsigned>(-1);
	// GetNodeExtraCost's own test, once per search: the layers change only between searches.
	rules.extraCosts =
	    nodeStates.extraCostOverlays[pfDef.synced] != nullptr || !nodeStates.extraCosts[pfDef.synced].empty();
	return rules;
}

bool CPathFinder::IsPlainSearch() const
{
	return !stepRules.exitOnlyAreas && !stepRules.heat && !stepRules.extraCosts;
}

template <bool Plain>
bool CPathFinder::TestStep(SExpansion& e, const MoveDef& moveDef, const CPathFinderDef& pfDef, const PathNode& parent,
                           unsigned dir, unsigned blockStatus, float speedMod)
{
	e.testedNodes += 1;

	const unsigned pathOptDir = DIR2OPT[dir];
	const int2 step = PF_DIRECTION_VECTORS_2D[pathOptDir];
	const type2<std::uint16_t> square(static_cast<std::uint16_t>(parent.nodePos.x + step.x),
	                                  static_cast<std::uint16_t>(parent.nodePos.y + step.y));
	const unsigned sqrIdx = static_cast<unsigned>(parent.nodeNum + dirNodeSteps[dir]);

	// A path may stay in or leave an exit-only area, never enter one.
	const bool exitOnly = !Plain && stepRules.exitOnlyAreas && moveDef.IsInExitOnly(square.x, square.y);
	if (exitOnly && !parent.exitOnly)
		return false;

	float heatFactor = 1.0f;
	// Most steps meet no unit; the three tests below would each fail for them.
	if (e.mobileCosts && blockStatus != CMoveMath::BLOCK_NONE) {
		if ((blockStatus & CMoveMath::BLOCKER_BUSY) != 0)
			speedMod *= moveDef.speedModMults[1];
		else if ((blockStatus & CMoveMath::BLOCKER_IDLE) != 0)
			speedMod *= moveDef.speedModMults[0];
		else if ((blockStatus & 7u) == CMoveMath::BLOCKER_MOVING)
			speedMod *= moveDef.speedModMults[2];
	}
	if (!Plain && stepRules.heat)
		heatFactor += gPathHeatMap.GetHeatCost(square.x, square.y, moveDef, stepRules.heatOwner);

	const float extraCost =
	    (!Plain && stepRules.extraCosts) ? nodeStates.GetNodeExtraCostSlow(square.x, square.y, pfDef.synced) : 0.0f;
	const float dirCost = ((dir & 1u) != 0) ? e.diagonalCost : e.cardinalCost;
	const float dirMoveCost = (heatFactor * dirCost) / speedMod;
	const float nodeCost = dirMoveCost + extraCost;

	const float gCost = parent.gCost + nodeCost;
	PathNodeState& node = e.nodes[sqrIdx];
	const std::uint8_t mask = node.mask;
	// An open node's fCost is its gCost plus the same heuristic, rounded, and rounding keeps
	// order: a step that does not lower the gCost cannot lower the fCost, and the heuristic
	// need not be known for it.
	if ((mask & PATHOPT_OPEN) != 0 && gCost >= node.gCost)
		return false;
	const float hCost = pfDef.Heuristic(square.x, square.y, e.goalX, e.goalZ, 1);
	const float fCost = gCost + hCost;

	const float oldFCost = node.fCost;
	if ((mask & PATHOPT_OPEN) != 0) {
		if (oldFCost <= fCost)
			return false;
		node.mask = static_cast<std::uint8_t>(mask & ~PATHOPT_CARDINALS);
	}

	if (!e.exactGoalOnly && hCost < e.bestHeuristic) {
		e.bestBlockIdx = sqrIdx;
		e.bestHeuristic = hCost;
	}

	// A queued node's entry moves up rather than leaving a stale one behind for the pops to
	// skip: the live entries pop in the same order. The blocked-start rule asks whether the
	// queue is empty, stale entries included, so the first steps still leave them; and an
	// fCost without order (NaN) could not be moved up.
	const bool queued = (mask & (PATHOPT_OPEN | PATHOPT_CLOSED)) == PATHOPT_OPEN;
	if (queued && e.testedNodes > BlockedStartSteps && oldFCost > fCost) {
		ReopenNode(e, sqrIdx, fCost, gCost, pathOptDir, exitOnly);
		return true;
	}
	PathNode& ob = nodeBuffer[++e.nodeBufferIdx];
	ob.fCost = fCost;
	ob.gCost = gCost;
	ob.nodeNum = static_cast<int>(sqrIdx);
	ob.nodePos = square;
	ob.exitOnly = exitOnly;
	openQueue.push(e.nodeBufferIdx, ob);
	e.maxCosts.x = std::max(e.maxCosts.x, fCost);
	e.maxCosts.y = std::max(e.maxCosts.y, gCost);
	node.fCost = fCost;
	node.gCost = gCost;
	node.mask |= static_cast<std::uint8_t>(pathOptDir | PATHOPT_OPEN);
	node.record = static_cast<std::uint16_t>(e.nodeBufferIdx);
	*e.touched++ = sqrIdx;
	return true;
}

void CPathFinder::ReopenNode(SExpansion& e, unsigned nodeIdx, float fCost, float gCost, unsigned dirBits, bool exitOnly)
{
	// The node limit counts every opening, as if this one took a record of its own.
	++e.nodeBufferIdx;
	PathNodeState& node = e.nodes[nodeIdx];
	const unsigned record = node.record;
	PathNode& ob = nodeBuffer[record];
	ob.fCost = fCost;
	ob.gCost = gCost;
	ob.exitOnly = exitOnly;
	openQueue.Raise(record, ob);
	e.maxCosts.x = std::max(e.maxCosts.x, fCost);
	e.maxCosts.y = std::max(e.maxCosts.y, gCost);
	node.fCost = fCost;
	node.gCost = gCost;
	node.mask |= static_cast<std::uint8_t>(dirBits | PATHOPT_OPEN);
	*e.touched++ = nodeIdx;
}

bool CPathFinder::TestBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const PathNode* parentSquare,
                            const CSolidObject* owner, unsigned pathOptDir, unsigned blockStatus, float speedMod)
{
	const unsigned dir = OPT2DIR[pathOptDir & 15u];
	TARNEL_ASSERT(DIR2OPT[dir] == pathOptDir);
	stepRules = StepRules(moveDef, pfDef, owner);
	SExpansion e = BeginExpansion(pfDef);
	MakeTouchedRoom(e);
	const bool opened = TestStep<false>(e, moveDef, pfDef, *parentSquare, dir, blockStatus, speedMod);
	EndExpansion(e);
	if (opened) {
		// what the expansion would have noted of the node
		const int2 step = PF_DIRECTION_VECTORS_2D[pathOptDir];
		const unsigned x = static_cast<unsigned>(parentSquare->nodePos.x + step.x);
		const unsigned z = static_cast<unsigned>(parentSquare->nodePos.y + step.y);
		PathNodeState& node = Nodes()[static_cast<unsigned>(parentSquare->nodeNum + nodeSteps[pathOptDir])];
		node.speed = speedMod;
		node.within = CConstraint(pfDef)(x, z);
	}
	return true;
}

template <bool Plain, bool Inner, bool Tabled>
void CPathFinder::TestNeighborSquares(SExpansion& search, const MoveDef& moveDef, const CPathFinderDef& pfDef,
                                      const PathNode* square, const CSolidObject* owner, int threadNum,
                                      const SSearchReads& reads)
{
	// A copy: read through the pointer, the record would be read again after each mask stored.
	const PathNode parent = *square;
	const int2 sq(parent.nodePos.x, parent.nodePos.y);
	const unsigned idx = static_cast<unsigned>(parent.nodeNum);

	// Lets a unit standing on a structure's square leave it diagonally.
	bool startBlocked = false;
	if (openQueue.empty() && search.testedNodes <= BlockedStartSteps) {
		startBlocked = (CMoveMath::IsBlockedNoSpeedModCheck(moveDef, sq.x, sq.y, owner, threadNum) &
		                CMoveMath::BLOCKER_STRUCTURE) != 0;
	}

	const bool validSlot = ThreadPool::IsThreadSlot(threadNum);
	const CFreeFootprints& freeFootprints = reads.freeFootprints;
	const PathNodeState* const nodeRecs = Nodes();

	// The neighbours are learnt in two passes, the calls to the move math first: no cost is
	// held across a call then, so the costs stay in registers (the calling convention keeps
	// none of them) and nothing is spilled to make room. The closings they decide are made
	// afterwards, in the directions' order as they would have been one by one.
	// By direction: neighbours on the map and not closed, those whose footprint is free,
	// and those to close.
	unsigned live = 0;
	unsigned freeBits = 0;
	unsigned closing = 0;
	std::array<unsigned, PATH_DIRECTIONS> blockStatus{};
#pragma GCC unroll 8
	for (unsigned dir = 0; dir < PATH_DIRECTIONS; ++dir) {
		const int2 ngb = sq + PF_DIRECTION_VECTORS_2D[DIR2OPT[dir]];
		if (!Inner && (static_cast<unsigned>(ngb.x) >= static_cast<unsigned>(blockGrid.x) ||
		               static_cast<unsigned>(ngb.y) >= static_cast<unsigned>(blockGrid.y)))
			continue;
		const std::uint8_t mask = nodeRecs[idx + static_cast<unsigned>(dirNodeSteps[dir])].mask;
		if ((mask & PATHOPT_CLOSED) != 0)
			continue;
		live |= 1u << dir;
		// A thread number outside the slots is left to the move math, which reports it.
		// A step onto a free footprint meets no object, whatever its parent; an open node
		// remembers that its footprint was found free, as nothing moves during a search.
		if ((mask & FreeFootprintBit) != 0 || (validSlot && freeFootprints(ngb))) {
			freeBits |= 1u << dir;
			continue;
		}
		blockStatus[dir] =
		    static_cast<unsigned>(CMoveMath::IsBlockedNoSpeedModCheckDiff(moveDef, sq, ngb, owner, threadNum));
		if ((blockStatus[dir] & CMoveMath::BLOCKER_STRUCTURE) != 0)
			closing |= 1u << dir;
	}

	const CSquareSpeeds& speeds = reads.speeds;
	const CConstraint& within = reads.within;
	const float* const speedTable = reads.speedTable;
	const unsigned candidates = live & ~closing;
	std::array<float, PATH_DIRECTIONS> speedMod{};
	// By direction, the neighbours that can be entered and those within the constraint.
	unsigned enterable = 0;
	unsigned inConstraint = 0;
	// Whether speeds have a direction, asked once a node rather than for each neighbour.
	const auto classify = [&](auto directional) __attribute__((always_inline))
	{
#pragma GCC unroll 8
		for (unsigned dir = 0; dir < PATH_DIRECTIONS; ++dir) {
			if ((candidates & (1u << dir)) == 0)
				continue;
			const unsigned optDir = DIR2OPT[dir];
			const int2 ngb = sq + PF_DIRECTION_VECTORS_2D[optDir];
			const unsigned ngbIdx = idx + static_cast<unsigned>(dirNodeSteps[dir]);
			const PathNodeState& ngbNode = nodeRecs[ngbIdx];
			const bool open = (ngbNode.mask & PATHOPT_OPEN) != 0;
			float speed;
			if constexpr (decltype(directional)::value) {
				speed = Tabled
				            ? speedTable[ngbIdx * CSquareSpeedTables::Directions + dir]
				            : CMoveMath::GetPosSpeedMod(moveDef, static_cast<unsigned>(ngb.x),
				                                        static_cast<unsigned>(ngb.y), PF_DIRECTION_VECTORS_3D[optDir]);
				// Impassable this way only: another direction may still enter it.
				if (speed == 0.0f)
					continue;
			} else {
				// An open node keeps the speed it was opened with: the map stands still meanwhile.
				speed = open     ? ngbNode.speed
				        : Tabled ? speedTable[ngbIdx]
				                 : speeds(static_cast<unsigned>(ngb.x), static_cast<unsigned>(ngb.y));
				if (speed == 0.0f) {
					closing |= 1u << dir;
					continue;
				}
			}
			const bool inside =
			    open ? ngbNode.within : within(static_cast<unsigned>(ngb.x), static_cast<unsigned>(ngb.y));
			speedMod[dir] = speed;
			// Here its speed is not 0.
			enterable |= 1u << dir;
			inConstraint |= static_cast<unsigned>(inside) << dir;
		}
	};
	if (moveDef.allowDirectionalPathing)
		classify(std::true_type{});
	else
		classify(std::false_type{});

	// By direction: the two cardinal neighbours beside each diagonal one (d - 1 and d + 1, the
	// directions' bits rotated), so that the diagonal steps' conditions are a few bit operations.
	const auto bothBeside = [](unsigned bits) {
		const unsigned prev = ((bits << 1) | (bits >> 7)) & 0xFFu;
		const unsigned next = ((bits >> 1) | (bits << 7)) & 0xFFu;
		return prev & next;
	};
	constexpr unsigned CardinalBits = 0x55u;
	constexpr unsigned DiagonalBits = 0xAAu;
	// No cutting past an impassable cardinal neighbour, unless leaving a blocked start; a
	// diagonal step outside the constraint only between two cardinals inside it.
	const unsigned diagonals = enterable & (startBlocked ? DiagonalBits : bothBeside(enterable)) &
	                           (inConstraint | bothBeside(inConstraint)) & DiagonalBits;
	const unsigned steps = (enterable & CardinalBits) | diagonals;

	// The caller made room in the touched list.
	SExpansion e = search;
	for (unsigned bits = closing; bits != 0; bits &= bits - 1) {
		const unsigned ngbIdx =
		    idx + static_cast<unsigned>(dirNodeSteps[static_cast<unsigned>(std::countr_zero(bits))]);
		e.nodes[ngbIdx].mask |= PATHOPT_CLOSED;
		*e.touched++ = ngbIdx;
	}
	// The cardinal steps, then the diagonal ones, whose conditions are on the cardinals.
	// Unrolled as well: each step then reads its neighbour's record from registers.
#pragma GCC unroll 8
	for (unsigned k = 0; k < PATH_DIRECTIONS; ++k) {
		const unsigned dir = StepOrder[k];
		if ((steps & (1u << dir)) == 0)
			continue;
		// A node left open as it was keeps what it learnt when it opened.
		if (!TestStep<Plain>(e, moveDef, pfDef, parent, dir, blockStatus[dir], speedMod[dir]))
			continue;
		const unsigned ngbIdx = idx + static_cast<unsigned>(dirNodeSteps[dir]);
		PathNodeState& node = e.nodes[ngbIdx];
		if ((freeBits & (1u << dir)) != 0)
			node.mask |= FreeFootprintBit;
		node.speed = speedMod[dir];
		node.within = ((inConstraint >> dir) & 1u) != 0;
	}

	e.nodes[idx].mask |= PATHOPT_CLOSED;
	*e.touched++ = idx;
	search = e;
}

void CPathFinder::FinishSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, IPath::Path& foundPath) const
{
	if (pfDef.buildPath) {
		const auto stepBack = [this](unsigned idx) {
			return static_cast<unsigned>(static_cast<int>(idx) - nodeSteps[Nodes()[idx].mask & PATHOPT_CARDINALS]);
		};

		unsigned numNodes = 0;
		for (unsigned idx = bestBlockIdx; idx != startBlockIdx; idx = stepBack(idx))
			++numNodes;
		foundPath.points.reserve(numNodes + 1);
		foundPath.squares.reserve(numNodes + 1);

		int2 prev0 = NodePosOf(bestBlockIdx);
		int2 prev1 = prev0;
		for (unsigned idx = bestBlockIdx;; idx = stepBack(idx)) {
			const int2 sq = NodePosOf(idx);
			foundPath.squares.push_back(sq);
			foundPath.points.emplace_back(static_cast<float>(sq.x * SQUARE_SIZE),
			                              CMoveMath::yLevel(moveDef, sq.x, sq.y),
			                              static_cast<float>(sq.y * SQUARE_SIZE));
			AdjustFoundPath(moveDef, foundPath, prev0, prev1, sq);
			prev0 = prev1;
			prev1 = sq;
			if (idx == startBlockIdx)
				break;
		}
		if (!foundPath.points.empty())
			foundPath.reachedGoal = foundPath.points.front();
	}
	foundPath.cost = Nodes()[bestBlockIdx].fCost;
}

bool CPathFinder::SmoothedCorner(const int2& p1, const int2& p2, const int2& p3, int2& corner) const
{
	const int2 a = (p2 - p3) / 2;
	const int2 b = (p1 - p2) / 2;
	unsigned j = PATH_DIRECTIONS;
	for (unsigned d = 0; d < PATH_DIRECTIONS; ++d) {
		if (PE_DIRECTION_VECTORS[d] == a)
			j = d;
	}
	if (j == PATH_DIRECTIONS)
		return false;
	if (b != PE_DIRECTION_VECTORS[(j + 7) % PATH_DIRECTIONS] && b != PE_DIRECTION_VECTORS[(j + 1) % PATH_DIRECTIONS])
		return false;
	corner = p3 + b * 2;
	return static_cast<unsigned>(corner.x) < static_cast<unsigned>(blockGrid.x) &&
	       static_cast<unsigned>(corner.y) < static_cast<unsigned>(blockGrid.y);
}

void CPathFinder::AdjustFoundPath(const MoveDef& moveDef, IPath::Path& foundPath, const int2& p1, const int2& p2,
                                  const int2& p3) const
{
	if (foundPath.points.size() <= 2)
		return;

	int2 corner;
	if (!SmoothedCorner(p1, p2, p3, corner))
		return;
	const unsigned cornerIdx = NodeIndexOf(corner);
	const unsigned kinkIdx = NodeIndexOf(p2);
	if (Nodes()[cornerIdx].fCost > CornerCostFactor * Nodes()[kinkIdx].fCost)
		return;

	std::vector<float3>& pts = foundPath.points;
	const std::size_t n = pts.size();
	float3& mid = pts[n - 2];
	mid.x = (pts[n - 3].x + pts[n - 1].x) * 0.5f;
	mid.z = (pts[n - 3].z + pts[n - 1].z) * 0.5f;
	mid.y = CMoveMath::yLevel(moveDef, mid);
}
} // namespace HAPFS
