// The block data one resolution of the hierarchical path finder searches on: for
// every move definition, the representative square of each block (the square
// block paths pass through) and the vertex costs from it to the representative
// squares of the eight neighbour blocks, measured by real square searches. Built
// once per game (read from its cache file, or computed on all pool threads and
// written to it), then kept current a few blocks per frame after terrain changes.
// Also owns the resolution's two path caches. Two instances exist for the whole
// process (medium blocks of 16 squares, low blocks of 32); the path manager
// initialises them while the game loads and terminates them when it goes.
// Synced: the data and the order of its updates are identical on every machine
// and for any number of pool threads. Loading runs on the loading thread; the
// rest on the simulation thread, with parallel loops that write disjoint entries.
#pragma once

#include "Sim/Path/HAPFS/IPath.h"
#include "Sim/Path/HAPFS/PathDataTypes.h"
#include "System/float3.h"
#include "System/type2.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct MoveDef;
struct SClientLink;
namespace creg {
class ISerializer;
}

namespace HAPFS {
class IPathFinder;
class CPathCache;

class PathingState {
public:
	/// One candidate position inside a block, with its squared distance from the block's centre.
	struct SOffsetBlock {
		float cost = 0.0f;
		int2 offset;
	};
	struct SConsumedBlock {
		int2 block;
		const MoveDef* moveDef = nullptr;
	};

	/// Raised to this version whenever the meaning of the computed data changes.
	static constexpr unsigned PATHESTIMATOR_VERSION = 109;
	/// Map sides must be whole numbers of the largest block many times over.
	static constexpr int MapSideMultiple = 128;

	PathingState();
	~PathingState();
	PathingState(const PathingState&) = delete;
	PathingState& operator=(const PathingState&) = delete;

	/// Resets the count of initialised states that hands out instanceIdx.
	static void KillStatic();

	/// Sets the state up for a game and reads or computes its data. pathFinders holds one
	/// searcher per scratch slot (the manager's per-thread searchers of the next finer level);
	/// the low state gets the medium state as parent and copies it the speed limits.
	void Init(std::vector<IPathFinder*> pathFinders, PathingState* parentState, unsigned blockSize,
	          const std::string& cacheTag, const std::string& mapName);
	/// Where the state's load texts go from now on (null: the log).
	void SetLoadTexts(bool (*sink)(const std::string& text, bool replaceLast)) { loadTexts = sink; }
	/// Where the state tells the server its checksum line and progress from now on (null: nobody).
	void SetClientLink(const SClientLink* to) { link = to; }
	/// Reads the cache file or computes and writes it; then the checksum and the path caches.
	void InitEstimator(const std::string& cacheTag, const std::string& mapName);
	void InitBlocks();
	/// Queues the blocks whose vertex costs a change of squares x1..x2, z1..z2 (inclusive) affects.
	void MapChanged(unsigned x1, unsigned z1, unsigned x2, unsigned z2);
	void Terminate();

	bool ReadFile(const std::string& cacheTag, const std::string& mapName);
	bool WriteFile(const std::string& cacheTag, const std::string& mapName);
	bool RemoveCacheFile(const std::string& cacheTag, const std::string& mapName);
	/// The real path of this state's cache file (in the writable data directory).
	std::string CacheFilePath(const std::string& cacheTag, const std::string& mapName) const;

	unsigned CalcHash(const char* caller) const;
	/// SHA-512 over the offsets and the vertex costs: the digest's first non-zero word;
	/// every word goes to the sync checker and the digest's text to the server.
	unsigned CalcChecksum() const;
	/// The same digest as words, with nothing sent anywhere.
	static std::vector<uint32_t> ChecksumWords(const std::vector<std::vector<PathNodeStateBuffer::NodeOffset>>& offsets,
	                                           const std::vector<float>& costs);

	/// The score of a candidate square: k / (speed + 0.001) plus its squared distance from the
	/// block's centre, k = blockSize² / 8; the lowest score wins.
	static float OffsetCost(float speedMod, float centreDistSq, unsigned blockSize)
	{
		return float((blockSize * blockSize) / 8) / (speedMod + 0.001f) + centreDistSq;
	}
	int2 FindBlockPosOffset(const MoveDef& md, unsigned bx, unsigned bz, int slot) const;
	void CalculateBlockOffsets(unsigned blockIdx, int slot);
	void CalcVertexPathCost(const MoveDef& md, int2 block, unsigned pathDir, int slot);
	void CalcVertexPathCosts(const MoveDef& md, int2 block, int slot);
	void EstimatePathCosts(unsigned blockIdx, int slot);
	/// The whole map: representative squares in one parallel loop, then (after it has joined,
	/// since costs read the neighbours' squares) vertex costs in a second one.
	void CalcOffsetsAndPathCosts();

	/// Per frame: expire cache entries and recompute a share of the queued blocks.
	void Update();
	/// Recomputes up to numUpdates (block, move definition) pairs; -1 empties the queue.
	void UpdateVertexPathCosts(int numUpdates);
	/// Blocks Update recomputes for a queue of that length: at least 1, at most blocksToUpdate / 2.
	static int UpdateBlockBudget(std::size_t queued, unsigned blocksToUpdate, float rateScale);
	/// The directions of block (bx, bz) whose costs a change of the blocks
	/// [cx1, cx2] x [cz1, cz2] makes stale: all of them inside, those pointing into the range
	/// around it, none elsewhere.
	static unsigned StaleDirections(int bx, int bz, int cx1, int cz1, int cx2, int cz2);

	void AddCache(const IPath::Path* path, IPath::SearchResult result, int2 startBlock, int2 goalBlock,
	              float goalRadius, int pathType, bool synced);
	void PromotePathForCurrentFrame(const IPath::Path* path, IPath::SearchResult result, float3 startPos,
	                                float3 goalPos, float goalRadius, int pathType, bool synced);

	/// The block costs and offsets, the queued block updates, the synced extra costs and the
	/// synced path cache, in a saved game.
	void SerializeSyncedState(creg::ISerializer* s);

	std::size_t GetNumQueuedUpdates() const { return updatedBlocks.size(); }
	float VertexCost(int pathType, unsigned blockIdx, unsigned dir) const
	{
		return vertexCosts[(std::size_t(pathType) * numBlocks + blockIdx) * 8 + dir];
	}

	unsigned BLOCK_SIZE = 0;
	unsigned BLOCK_ELMO_SIZE = 0;
	unsigned BLOCKS_TO_UPDATE = 0;
	unsigned costChecksum = 0;
	unsigned cacheHash = 0;
	std::mutex cacheLock;
	unsigned instanceIdx = 0;
	std::atomic<std::int64_t> offsetCountdown{0};
	std::atomic<std::int64_t> costCountdown{0};
	unsigned nextOffsetReport = 0;
	unsigned nextCostReport = 0;
	/// Index 0 unsynced, 1 synced.
	std::unique_ptr<CPathCache> pathCaches[2];
	unsigned numBlocks = 0;
	int2 blockGrid;
	std::vector<IPathFinder*> pathFinders;
	std::vector<float> invMaxSpeedMods;
	std::vector<float> vertexCosts;
	std::deque<int2> updatedBlocks;
	PathNodeStateBuffer nodeStates;
	std::vector<SConsumedBlock> consumedBlocks;
	std::vector<SOffsetBlock> offsetCandidates;

private:
	void AllocStateBuffer();
	/// Runs body(slot) once for each of numTasks slots on the pool, as one parallel loop.
	void RunSlotTasks(int numTasks, const std::function<void(int)>& body) const;
	int NumSlots() const;
	/// A loading-screen line, through the sink the manager handed (logged without one); `replace`
	/// marks one that supersedes the previous line.
	void SetLoadMessage(const std::string& text, bool replace) const;

	bool (*loadTexts)(const std::string& text, bool replaceLast) = nullptr;
	const SClientLink* link = nullptr;

	static unsigned numInitialized;
	static std::vector<PathNodeStateBuffer> stateBufferPool;
};

/// The directions a terrain change marks: bit d = direction index d.
inline constexpr unsigned ALL_PATH_DIRECTIONS = 0xFF;
} // namespace HAPFS
