// The square path finder, the finest resolution of the hierarchical path
// finder: A* over map squares for one move definition, two squares per step in
// eight directions, with costs from terrain speed, nearby mobile units, path
// heat and extra costs; structures and impassable squares close nodes. It can
// try a straight line first and smooths 45-degree kinks of the paths it builds.
// It never caches. Finders live in `pfMemPool`, one per thread, each used by
// one thread at a time. Synced.
//
// As a search steps two squares at a time, it only ever touches squares whose x
// and z have the parities of its start. The node records (and the speed tables)
// therefore hold the four parity classes one after the other, each a grid of every
// second square: a search's nodes lie side by side, so it reads half the cache
// lines and a quarter of the memory. Node indices (the touched nodes, the best and
// the start node, the node records, the speed tables) are indices of that layout;
// `NodeIndexOf` and `NodePosOf` convert. Within one class they order as the
// squares' map indices do, so the open queue's ties break as on the map.
#pragma once

#include "Sim/Path/HAPFS/IPathFinder.h"
#include "Sim/Path/HAPFS/SquareSpeedTables.h"
#include "System/MemPoolTypes.h"
#include "System/Threading/ThreadPool.h"

#include <array>
#include <cstdint>
#include <vector>

namespace HAPFS {
class CPathFinder : public IPathFinder {
public:
	CPathFinder() = default;

	/// The argument is not used.
	void Init(bool threadSafe);
	static void InitStatic() {}

	/// The per-thread scratch slot of the move math this finder's searches use. A finder
	/// owned by a task of the block-cost loops takes the task's slot, so that it never
	/// shares one with a direct query of another task running at the same time; by default
	/// (-1) it takes the calling thread's number.
	void SetBlockingSlot(int slot) { blockingSlot = slot; }
	/// Speed tables the searches read where they hold the move class's (null: none). The
	/// owner keeps them current whenever this finder searches. A search asked for its
	/// answer only (CPathFinderDef::answerOnly) that its class's areas show cannot reach
	/// the goal stops as soon as the rest of it could change neither the node it ends on,
	/// nor the path there, nor the costs that path is smoothed by.
	void SetSpeedTables(const CSquareSpeedTables* tables) { speedTables = tables; }

	/// Whether the last search's answer was settled before it ran out of nodes or queue, so
	/// that it stopped there (checking builds search on and hold the answer to the whole
	/// search's).
	bool SettledEarly() const { return settledEarly; }

	/// Whether no object stands on the squares that the move math's footprint tests sample
	/// around square sq for md: every second square from the footprint's corner clamped
	/// into the map. Then a step onto sq meets nothing, whichever square it comes from.
	static bool FootprintFree(const MoveDef& md, int2 sq);

	/// The node state index of square sq, and back.
	unsigned NodeIndexOf(int2 sq) const
	{
		const unsigned parityClass = static_cast<unsigned>((sq.x & 1) + (sq.y & 1) * 2);
		return parityClass * classNodes + static_cast<unsigned>(sq.x >> 1) +
		       static_cast<unsigned>(sq.y >> 1) * classRowNodes;
	}
	int2 NodePosOf(unsigned idx) const
	{
		const unsigned parityClass = idx / classNodes;
		const unsigned inClass = idx % classNodes;
		return {static_cast<int>((inClass % classRowNodes) * 2 + (parityClass & 1)),
		        static_cast<int>((inClass / classRowNodes) * 2 + (parityClass >> 1))};
	}

protected:
	IPath::SearchResult DoRawSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                                const CSolidObject* owner) override;
	bool HasRawSearch() const override { return true; }
	IPath::SearchResult DoSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                             const CSolidObject* owner) override;
	bool TestBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const PathNode* parentSquare,
	               const CSolidObject* owner, unsigned pathOptDir, unsigned blockStatus, float speedMod) final;
	void FinishSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, IPath::Path& path) const override;
	const CPathCache::CacheItem& GetCache(int2, int2, float, int, bool) const override { return missItem; }
	void AddCache(const IPath::Path*, IPath::SearchResult, int2, int2, float, int, bool) override {}
	float GetHeuristic(const MoveDef& moveDef, const CPathFinderDef& pfDef, const int2& square) const override;
	bool SetStartBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                   float3 startPos) override;

private:
	class CFreeFootprints;
	/// The readers of the map a search sets up once.
	struct SSearchReads;
	/// What a search's steps read and write, held apart from the finder while it runs.
	struct SExpansion;
	/// A search's progress towards showing that it may stop.
	struct SSettling;

	int BlockingSlot() const;
	/// The node state buffer's packed records.
	PathNodeState* Nodes() { return nodeStates.nodes.data(); }
	const PathNodeState* Nodes() const { return nodeStates.nodes.data(); }
	/// Asks for the search data and terrain (or speed table, numbers per square tableStride)
	/// of the neighbours of a node; reads nothing. Inline: out of line, g++ takes a function
	/// that only prefetches for one without effects and drops every call of it.
	[[gnu::always_inline]] inline void PrefetchNeighbours(const PathNode& node, const float* speedTable,
	                                                      unsigned tableStride) const;
	/// DoSearch's loop over the open queue; Plain and Tabled as for TestNeighborSquares.
	template <bool Plain, bool Tabled>
	IPath::SearchResult ExpandNodes(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                                const SSearchReads& reads);
	/// Plain: the search has no exit-only areas, heat or extra costs
	/// (IsPlainSearch), so every step skips those rules. Inner: every neighbour of the node
	/// lies on the map. Tabled: the speeds come from the search's speed table.
	template <bool Plain, bool Inner, bool Tabled>
	void TestNeighborSquares(SExpansion& search, const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                         const PathNode* square, const CSolidObject* owner, int threadNum,
	                         const SSearchReads& reads);
	/// The search definition's constraint, tested without a call for the kinds the manager
	/// sets up.
	class CConstraint;
	/// OpenNode for a node that is open and queued, at a lower fCost: its record and its queue
	/// entry take the new costs.
	[[gnu::always_inline]] inline void ReopenNode(SExpansion& e, unsigned nodeIdx, float fCost, float gCost,
	                                              unsigned dirBits, bool exitOnly);
	/// What every step of a search asks of the search and the map, looked up once.
	struct SStepRules {
		bool exitOnlyAreas = false;
		/// Mobile units make steps dearer.
		bool mobileCosts = false;
		bool heat = false;
		/// The search's sync layer has extra costs.
		bool extraCosts = false;
		unsigned heatOwner = 0;
	};
	SStepRules StepRules(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner) const;
	bool IsPlainSearch() const;

	[[gnu::always_inline]] inline SExpansion BeginExpansion(const CPathFinderDef& pfDef);
	/// Makes room for what one expansion adds to the touched list.
	[[gnu::always_inline]] inline void MakeTouchedRoom(SExpansion& e);
	/// The touched list with more room, the entries before `touched` kept; where `touched` is now.
	[[gnu::noinline]] unsigned* GrowTouched(const unsigned* touched);
	[[gnu::always_inline]] inline void EndExpansion(const SExpansion& e);
	/// TestBlock's work, inline in the expansion: a search makes several steps per node.
	/// Whether it opened the node (newly or at a lower cost).
	template <bool Plain>
	[[gnu::always_inline]] inline bool TestStep(SExpansion& e, const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                                            const PathNode& parent, unsigned dir, unsigned blockStatus,
	                                            float speedMod);
	/// Sets up s for a search; s.areas stays null where the search may not stop early.
	void BeginSettling(SSettling& s, const CPathFinderDef& pfDef, const CSquareSpeedTables::SAreas* areas) const;
	/// After the expansion of the best node: settles s where the search's areas hold no node
	/// nearer the goal, nor any goal, and no corner the path's smoothing reads can still
	/// change its mind.
	void TrySettling(SSettling& s, const SExpansion& e, const CPathFinderDef& pfDef) const;
	/// The corner whose cost decides whether the kink at p2 (between nodes p1, p2 and p3, p1
	/// the newest) is smoothed: the turn must be by 45 degrees and the corner on the grid.
	/// Both the smoothing and the early stop, which must know what the smoothing will read.
	bool SmoothedCorner(const int2& p1, const int2& p2, const int2& p3, int2& corner) const;
	/// Moves the middle one of the three newest waypoints onto the straight line between its
	/// neighbours when the path turns by 45 degrees there and the corner is about as cheap.
	void AdjustFoundPath(const MoveDef& moveDef, IPath::Path& path, const int2& p1, const int2& p2,
	                     const int2& p3) const;

	CPathCache::CacheItem missItem = CPathCache::MakeMissItem();

	int blockingSlot = -1;
	bool settledEarly = false;
	const CSquareSpeedTables* speedTables = nullptr;
	SStepRules stepRules;
	/// Nodes of one parity class, and of one of its rows.
	unsigned classNodes = 1;
	unsigned classRowNodes = 1;
	/// Per direction option, the node index step of a move.
	std::array<int, 16> nodeSteps{};
	/// The same by direction (PATHDIR_*).
	std::array<int, PATH_DIRECTIONS> dirNodeSteps{};
};

/// One square finder per page; the manager and the pathing states allocate theirs here.
using PathFinderMemPool =
    FixedDynMemPool<sizeof(CPathFinder), ThreadPool::POOL_THREAD_LIMIT * 2, 1, alignof(CPathFinder)>;
extern PathFinderMemPool pfMemPool;
} // namespace HAPFS
