// The block path estimator: A* over blocks of 16 or 32 squares, stepping between
// the representative squares of neighbour blocks at the vertex costs of its
// pathing state, with square-level sub-searches where a block decision near the
// start or the goal is doubtful. Finished paths go to the pathing state's path
// caches. The path manager owns one medium and one low estimator per scratch slot;
// each instance is used by one thread at a time. Synced.
#pragma once

#include "Sim/Path/HAPFS/IPathFinder.h"

namespace HAPFS {
class PathingState;

class CPathEstimator : public IPathFinder {
public:
	/// Square searches limited to the start and goal blocks take at most this many nodes.
	static constexpr unsigned SubSearchNodes = 8192;

	void Init(IPathFinder* parent, unsigned blockSize, PathingState* state);
	unsigned CalcHash(const char* caller) const;
	void Kill() {}
	void InitEstimator() {}

	IPathFinder* GetParent() override { return parent; }
	PathingState* GetPathingState() const { return pathingState; }

	/// A square search from start to goal confined to their two blocks of this resolution.
	IPath::SearchResult DoBlockSearch(const CSolidObject* owner, const MoveDef& moveDef, float3 startPos,
	                                  float3 goalPos);
	IPath::SearchResult DoBlockSearch(const CSolidObject* owner, const MoveDef& moveDef, int2 startSquare,
	                                  int2 goalSquare);
	bool TestBlockReachability(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                           unsigned blockIdx);

protected:
	IPath::SearchResult DoSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef,
	                             const CSolidObject* owner) override;
	bool TestBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const PathNode* parentOpenBlock,
	               const CSolidObject* owner, unsigned pathDir, unsigned blockStatus, float speedMod) override;
	void FinishSearch(const MoveDef& moveDef, const CPathFinderDef& pfDef, IPath::Path& path) const override;
	const CPathCache::CacheItem& GetCache(int2 strtBlock, int2 goalBlock, float goalRadius, int pathType,
	                                      bool synced) const override;
	void AddCache(const IPath::Path* path, IPath::SearchResult result, int2 strtBlock, int2 goalBlock, float goalRadius,
	              int pathType, bool synced) override;
	bool SetStartBlock(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                   float3 startPos) override;
	float GetHeuristic(const MoveDef& moveDef, const CPathFinderDef& pfDef, const int2& square) const override;

public:
	/// Whether no block the search could open from the start block would pass its goal test:
	/// a walk over every step of finite cost, with no costs, order or node limit, that asks
	/// the goal test of each block it meets. Reads the start block the last GetPath chose.
	bool GoalOutOfReach(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner) override;

private:
	/// Whether popping block idx could end a search as Found.
	bool MayHoldGoal(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner, unsigned idx,
	                 int2 goalOffset);

	/// Whether MayHoldGoal is false for every block of the grid, reachable or not; false
	/// also when that would take more than a few sub-searches.
	bool NoBlockHoldsGoal(const MoveDef& moveDef, const CPathFinderDef& pfDef, const CSolidObject* owner,
	                      int2 goalOffset);

	int2 RepSquare(const MoveDef& moveDef, unsigned blockIdx) const;
	float VertexCost(const MoveDef& moveDef, int2 block, unsigned pathDir) const;

	IPathFinder* parent = nullptr;
	PathingState* pathingState = nullptr;
	mutable CPathCache::CacheItem cacheCopy;
	/// The reach walk's visit marks (equal to reachStamp when visited) and its queue.
	std::vector<unsigned> reachMarks;
	std::vector<unsigned> reachQueue;
	unsigned reachStamp = 0;
};
} // namespace HAPFS
